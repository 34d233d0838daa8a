#pragma once
#include "data/Dataset.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QStringList>

class QAbstractItemView;

// Shows a dataset in a QTableView. Cells show fieldText (so get-text handlers apply) and edits go through
// setFieldText, never through SQL of their own.
//
// Rows come in packets: the model shows the rows the dataset has read and asks for more (canFetchMore /
// fetchMore) as the view scrolls down. A dataset without an update table shows no editable cell.
//
// Editing: typing into a cell moves the dataset to that row (posting the row left behind) and puts it in
// edit state. The row is posted by submit(), which Qt's views call when the user presses Enter in the cell
// editor and when their current row changes; a window may also call dataset().post(). Esc in the editor
// cancels the row (revert()). Errors are shown with ShowError; a silent stop shows nothing.
class DatasetModel : public QAbstractTableModel, private DatasetListener {
    Q_OBJECT
public:
    explicit DatasetModel(Dataset* dataset, QObject* parent = nullptr);
    ~DatasetModel() override;

    Dataset* dataset() const { return m_ds; }

    // Field names shown, in order; empty means every field of the dataset.
    void setColumns(const QStringList& fields);
    QStringList columns() const;
    void setColumnCaption(const QString& field, const QString& caption);
    QString fieldAt(int column) const;
    int columnOf(const QString& field) const; // -1 when not shown
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // Keeps the dataset's current row and the view's current row together; call after view->setModel().
    // When the row left behind cannot be posted, the view returns to it.
    void followView(QAbstractItemView* view);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

public slots:
    bool submit() override; // posts the edited row
    void revert() override; // cancels the edited row
    // Moves the dataset to row; false when the pending row could not be posted.
    bool moveToRow(int row);

signals:
    void currentRowChanged(int row);
    void stateChanged();

private:
    void datasetAboutToReset(Dataset&) override;
    void datasetReset(Dataset&) override;
    void datasetRowAboutToBeInserted(Dataset&, int row) override;
    void datasetRowInserted(Dataset&, int row) override;
    void datasetRowAboutToBeRemoved(Dataset&, int row) override;
    void datasetRowRemoved(Dataset&, int row) override;
    void datasetRowChanged(Dataset&, int row) override;
    void datasetRowsAboutToBeAppended(Dataset&, int first, int last) override;
    void datasetRowsAppended(Dataset&, int first, int last) override;
    void datasetCurrentChanged(Dataset&, int row) override;
    void datasetStateChanged(Dataset&) override;
    void datasetDestroyed(Dataset&) override;

    void resolveColumns();
    // Runs f; shows an error the user must see and returns false on any failure.
    template <typename F> bool guarded(F f);

    Dataset* m_ds;
    QStringList m_wanted;
    QStringList m_columns;
    QHash<QString, QString> m_captions; // lower-case field -> caption
    bool m_readOnly = false;
    bool m_inReset = false;
    bool m_returning = false;
    bool m_following = false;    // moving the view to the dataset's own current row
    bool m_rowsChanging = false; // between the dataset's news of a row coming or going and its end
    QPointer<QAbstractItemView> m_view;
};
