#include "ui/DatasetModel.h"

#include "common/AppError.h"
#include "common/AppMessages.h"
#include "ui/dialogs/uAppDialogs.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

DatasetModel::DatasetModel(Dataset* dataset, QObject* parent) : QAbstractTableModel(parent), m_ds(dataset) {
    if (m_ds)
        m_ds->addListener(this);
    resolveColumns();
}

DatasetModel::~DatasetModel() {
    if (m_ds)
        m_ds->removeListener(this);
}

template <typename F> bool DatasetModel::guarded(F f) {
    try {
        f();
        return true;
    } catch (const SilentStop&) {
    } catch (const std::exception& e) {
        HandleAppException(e);
    }
    return false;
}

void DatasetModel::setColumns(const QStringList& fields) {
    beginResetModel();
    m_wanted = fields;
    resolveColumns();
    endResetModel();
}

QStringList DatasetModel::columns() const {
    return m_columns;
}

void DatasetModel::setColumnCaption(const QString& field, const QString& caption) {
    m_captions.insert(field.toLower(), caption);
    const int c = columnOf(field);
    if (c >= 0)
        emit headerDataChanged(Qt::Horizontal, c, c);
}

QString DatasetModel::fieldAt(int column) const {
    return m_columns.value(column);
}

int DatasetModel::columnOf(const QString& field) const {
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void DatasetModel::resolveColumns() {
    if (!m_ds || !m_ds->isOpen()) {
        // A closed dataset (between a close and the open after it) keeps the columns it had: a header
        // that loses its sections forgets their widths and which of them are hidden.
        if (!m_ds || m_wanted.isEmpty())
            m_columns.clear();
        else if (m_columns.isEmpty())
            m_columns = m_wanted;
        return;
    }
    m_columns.clear();
    if (m_wanted.isEmpty()) {
        m_columns = m_ds->fieldNames();
        return;
    }
    // Fields missing from the current statement are simply not shown.
    for (const QString& f : m_wanted)
        if (m_ds->hasField(f))
            m_columns << f;
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_ds || !m_ds->isOpen() || m_inReset)
        return 0;
    return m_ds->fetchedCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !m_ds || m_inReset || index.row() >= m_ds->fetchedCount())
        return {};
    const int field = m_ds->fieldIndex(fieldAt(index.column()));
    if (field < 0)
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        try {
            return m_ds->textAt(index.row(), field);
        } catch (const std::exception&) {
            return {}; // painting must not throw; the value shows empty
        }
    }
    return {};
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !m_ds || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const QString field = fieldAt(index.column());
    const QString text = value.toString();
    // Nothing typed over an unchanged cell: do not start an edit.
    if (!m_ds->isEditing() && m_ds->textAt(index.row(), m_ds->fieldIndex(field)) == text)
        return false;
    return guarded([&] {
        if (m_ds->recNo() != index.row())
            m_ds->setRecNo(index.row());
        m_ds->edit();
        m_ds->setFieldText(field, text);
    });
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Vertical)
        return section + 1;
    const QString f = fieldAt(section);
    return m_captions.value(f.toLower(), f);
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid() || !m_ds || m_readOnly || m_ds->isReadOnly())
        return f;
    if (m_ds->fieldFlags(fieldAt(index.column())) & (Dataset::ReadOnly | Dataset::Calculated))
        return f;
    return f | Qt::ItemIsEditable;
}

bool DatasetModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && m_ds && m_ds->isOpen() && !m_inReset && m_ds->canFetchMore();
}

void DatasetModel::fetchMore(const QModelIndex& parent) {
    if (canFetchMore(parent))
        guarded([&] { m_ds->fetchMore(); });
}

bool DatasetModel::submit() {
    // While rows come or go the view moves its cursor and submits the row it leaves; the dataset is in
    // the middle of that change and knows its own current row.
    if (!m_ds || !m_ds->isEditing() || m_returning || m_following || m_rowsChanging)
        return true;
    if (!m_ds->isModified()) {
        m_ds->cancel(); // a new row with defaults only is not worth keeping
        return true;
    }
    bool posted = false;
    guarded([&] { posted = m_ds->post(); });
    return posted;
}

void DatasetModel::revert() {
    if (m_ds && m_ds->isEditing())
        m_ds->cancel();
}

bool DatasetModel::moveToRow(int row) {
    if (!m_ds || !m_ds->isOpen() || row == m_ds->recNo())
        return true;
    return guarded([&] { m_ds->setRecNo(row); });
}

void DatasetModel::followView(QAbstractItemView* view) {
    m_view = view;
    if (!view || !view->selectionModel())
        return;
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                if (!current.isValid() || !m_ds || m_rowsChanging)
                    return;
                // The view has already asked submit() to post the row left behind; a row still being
                // edited means that post failed and the user goes back to it, once the view has finished
                // its own move (changing the current index inside this signal confuses it).
                if (!m_ds->isEditing() || m_ds->recNo() == current.row()) {
                    moveToRow(current.row());
                    return;
                }
                const int column = current.column();
                QMetaObject::invokeMethod(
                    this,
                    [this, column] {
                        if (!m_view || !m_ds || m_ds->recNo() < 0)
                            return;
                        m_returning = true;
                        m_view->selectionModel()->setCurrentIndex(index(m_ds->recNo(), column),
                                                                  QItemSelectionModel::ClearAndSelect |
                                                                      QItemSelectionModel::Rows);
                        m_returning = false;
                    },
                    Qt::QueuedConnection);
            });
    connect(this, &DatasetModel::currentRowChanged, view, [this](int row) {
        if (!m_view || row < 0 || !m_view->selectionModel())
            return;
        const QModelIndex cur = m_view->selectionModel()->currentIndex();
        if (cur.isValid() && cur.row() == row)
            return;
        // The view submits the row it leaves; here the dataset moved itself (an append, a locate),
        // so there is nothing to post and cancelling would drop the row just started.
        const bool wasFollowing = m_following;
        m_following = true;
        m_view->selectionModel()->setCurrentIndex(index(row, cur.isValid() ? cur.column() : 0),
                                                  QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
        m_following = wasFollowing;
    });
}

void DatasetModel::datasetAboutToReset(Dataset&) {
    beginResetModel();
    m_inReset = true;
}

void DatasetModel::datasetReset(Dataset&) {
    m_inReset = false;
    resolveColumns();
    endResetModel();
}

void DatasetModel::datasetRowAboutToBeInserted(Dataset&, int row) {
    m_rowsChanging = true;
    beginInsertRows(QModelIndex(), row, row);
}
void DatasetModel::datasetRowInserted(Dataset&, int) {
    endInsertRows();
    m_rowsChanging = false;
}
void DatasetModel::datasetRowAboutToBeRemoved(Dataset&, int row) {
    m_rowsChanging = true;
    beginRemoveRows(QModelIndex(), row, row);
}
void DatasetModel::datasetRowRemoved(Dataset&, int) {
    endRemoveRows();
    m_rowsChanging = false;
}

void DatasetModel::datasetRowsAboutToBeAppended(Dataset&, int first, int last) {
    beginInsertRows(QModelIndex(), first, last);
}
void DatasetModel::datasetRowsAppended(Dataset&, int, int) {
    endInsertRows();
}

void DatasetModel::datasetRowChanged(Dataset&, int row) {
    if (row >= 0 && !m_columns.isEmpty())
        emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
    if (row >= 0)
        emit headerDataChanged(Qt::Vertical, row, row);
}

void DatasetModel::datasetCurrentChanged(Dataset&, int row) {
    emit currentRowChanged(row);
}
void DatasetModel::datasetStateChanged(Dataset&) {
    emit stateChanged();
}

void DatasetModel::datasetDestroyed(Dataset&) {
    beginResetModel();
    m_ds = nullptr;
    m_columns.clear();
    endResetModel();
}
