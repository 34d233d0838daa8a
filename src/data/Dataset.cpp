/*
 * Runs an SQL query and holds its rows in memory as an editable table with a current row, a
 * filter, lookup and calculated fields. Rows are read in packets from a statement kept in
 * m_pending and stored in m_rows; m_view lists the rows that pass the filter, and cursor positions
 * are positions in m_view. Editing works on a copy of the row, m_buffer; post writes it to the
 * update table first and then into m_rows. Searches use hashes built on demand, which must follow
 * changes of m_rows. Listeners are told before and after the view changes, and handlers see the
 * row they run for through RowContext.
 */
#include "data/Dataset.h"

#include "common/AppError.h"
#include "common/Format.h"
#include "data/Sqlite.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {

// Field names are compared without case: m_config and m_fieldIndex are both keyed by this form, so
// a lookup that skips it would miss names in mixed case.
QString keyName(const QString& name) {
    return name.toLower();
}

// Gives one key for the spellings of a parameter: "Id", ":ID" and " :id " all become ":id", so
// setting it again replaces the value instead of adding a second one.
QString paramKey(const QString& name) {
    QString n = name.trimmed();
    if (!n.startsWith(QLatin1Char(':')))
        n.prepend(QLatin1Char(':'));
    return n.toLower();
}

// Quotes inside the name are doubled, so a"b becomes "a""b" and the name cannot end its own
// quoting in the SQL built for write-back.
QString quoteIdent(const QString& name) {
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// Applies SQLite's affinity tests by substring, and their order matters: a declaration holding
// both INT and CHAR is an Integer because INT is tried first. Expression columns have no declared
// type; they come out Unknown and are settled later by inferTypes.
Dataset::FieldType typeFromDecl(const QString& decl) {
    const QString d = decl.toUpper();
    if (d.isEmpty())
        return Dataset::FieldType::Unknown;
    if (d.contains(QLatin1String("INT")))
        return Dataset::FieldType::Integer;
    if (d.contains(QLatin1String("CHAR")) || d.contains(QLatin1String("CLOB")) ||
        d.contains(QLatin1String("TEXT")))
        return Dataset::FieldType::Text;
    if (d.contains(QLatin1String("BLOB")))
        return Dataset::FieldType::Blob;
    if (d.contains(QLatin1String("REAL")) || d.contains(QLatin1String("FLOA")) ||
        d.contains(QLatin1String("DOUB")))
        return Dataset::FieldType::Float;
    return Dataset::FieldType::Unknown; // NUMERIC affinity: judged by the values
}

// Meant for a value that is not null: anything other than an integer, a double or a byte array, a
// null included, would be taken as Text.
Dataset::FieldType typeFromValue(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return Dataset::FieldType::Integer;
    case QMetaType::Double:
        return Dataset::FieldType::Float;
    case QMetaType::QByteArray:
        return Dataset::FieldType::Blob;
    default:
        return Dataset::FieldType::Text;
    }
}

bool isNumber(const QVariant& v) {
    return Fmt::isNumeric(v);
}

bool isInteger(const QVariant& v) {
    return isNumber(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

// Null equals null and nothing else. Two integers are compared as 64-bit numbers, because doubles
// merge neighbours above 2^53; an integer and a double meet as doubles, so 1 equals 1.0. A number
// and a text are compared by text, so 5 equals "5". Any change here has to be matched in
// valueKeys, or the hashes will miss rows that are equal.
bool sameValue(const QVariant& a, const QVariant& b, bool caseInsensitive) {
    const bool an = a.isNull(), bn = b.isNull();
    if (an || bn)
        return an && bn;
    if (isNumber(a) && isNumber(b)) {
        if (isInteger(a) && isInteger(b))
            return a.toLongLong() == b.toLongLong();
        return a.toDouble() == b.toDouble();
    }
    if (a.typeId() == QMetaType::QByteArray && b.typeId() == QMetaType::QByteArray)
        return a.toByteArray() == b.toByteArray();
    return a.toString().compare(b.toString(), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

// An empty text counts as null, both when a field is set and when a value is searched for, so
// clearing a field stores NULL and searching for "" finds the nulls.
QVariant normalized(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::QString && v.toString().isEmpty())
        return {};
    return v;
}

} // namespace

// Points fieldValue/setFieldValue at one row while a calc or get-text handler runs for it.
class Dataset::RowContext {
public:
    // Keeps the previous pointers so that contexts nest: a handler that calls textAt for another
    // row has its own row back when that call returns, also when it throws.
    RowContext(const Dataset& ds, const Row* read, Row* write)
        : m_ds(ds), m_read(ds.m_ctxRead), m_write(ds.m_ctxWrite) {
        ds.m_ctxRead = read;
        ds.m_ctxWrite = write;
    }
    ~RowContext() {
        m_ds.m_ctxRead = m_read;
        m_ds.m_ctxWrite = m_write;
    }

private:
    const Dataset& m_ds;
    const Row* m_read;
    Row* m_write;
};

namespace {
// Keeps beginUpdate/endUpdate paired when an operation throws.
struct UpdateGuard {
    explicit UpdateGuard(Dataset& d) : ds(d) { ds.beginUpdate(); }
    ~UpdateGuard() { ds.endUpdate(); }
    Dataset& ds;
};
} // namespace

Dataset::Dataset(db::Connection& conn, const QString& sql) : m_conn(conn), m_sql(sql) {}

Dataset::~Dataset() {
    // A listener may call removeListener from its callback, which would change m_listeners under
    // the loop; hence the copy.
    const auto copy = m_listeners;
    for (DatasetListener* l : copy)
        l->datasetDestroyed(*this);
}

void Dataset::setSql(const QString& sql) {
    if (!isOpen()) {
        m_sql = sql;
        return;
    }
    // The guard makes closing and reopening one reset for the listeners. If the new query fails to
    // open, the dataset stays closed and keeps the new text.
    UpdateGuard g(*this);
    close();
    m_sql = sql;
    open();
}

// The value is stored under the lower-case key and the caller's spelling beside it; both are used
// by prepareStatement, so a change shows after the next open or refresh.
void Dataset::setParam(const QString& name, const QVariant& value) {
    QString n = name.trimmed();
    if (!n.startsWith(QLatin1Char(':')))
        n.prepend(QLatin1Char(':'));
    m_params.insert(paramKey(n), value);
    m_paramNames.insert(paramKey(n), n);
}

QVariant Dataset::param(const QString& name) const {
    return m_params.value(paramKey(name));
}

// Key names are separated by semicolons. "A;B" gives two key fields and switches autoIncKey off,
// since the row id SQLite returns after an insert can fill one column only.
void Dataset::setUpdateTable(const QString& table, const QString& keyFields, bool autoIncKey) {
    m_updateTable = table;
    m_keyFields.clear();
    for (const QString& k : keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        m_keyFields << k.trimmed();
    m_autoInc = autoIncKey && m_keyFields.size() == 1;
}

// To be called while the dataset is closed: prepareStatement is what gives the field its place in
// the rows, and fillExtras and recalcEditBuffer index the row by that place without a test.
void Dataset::addCalculatedField(const QString& name, FieldType type) {
    ExtraField f;
    f.name = name;
    f.type = type;
    m_extras.push_back(f);
    m_config[keyName(name)].flags |= Calculated;
}

// The value is found by taking keyField of this row, searching sourceKeyField in source and
// returning sourceResultField. A null or closed source gives null, and rows already read do not
// follow later changes in the source.
void Dataset::addLookupField(const QString& name, const QString& keyField, Dataset* source,
                             const QString& sourceKeyField, const QString& sourceResultField) {
    ExtraField f;
    f.name = name;
    f.lookup = true;
    f.keyField = keyField;
    f.source = source;
    f.sourceKey = sourceKeyField;
    f.sourceResult = sourceResultField;
    m_extras.push_back(f);
    m_config[keyName(name)].flags |= Lookup;
}

void Dataset::setFieldFlags(const QString& name, int flags) {
    FieldConfig& c = m_config[keyName(name)];
    // The Calculated and Lookup bits are kept whatever the caller passes, because writeInsert and
    // writeUpdate rely on them to leave those fields out of the SQL.
    c.flags = flags | (c.flags & (Calculated | Lookup));
}

int Dataset::fieldFlags(const QString& name) const {
    const FieldConfig* c = config(name);
    return c ? c->flags : NoFlags;
}

// typeSet makes the choice outlast reopening: prepareStatement applies it over the declared type
// and inferTypes leaves the field alone. On an open dataset the field changes at once, but values
// already read are not converted.
void Dataset::setFieldType(const QString& name, FieldType type) {
    FieldConfig& c = m_config[keyName(name)];
    c.type = type;
    c.typeSet = true;
    const int i = fieldIndex(name);
    if (i >= 0)
        m_fields[size_t(i)].type = type;
}

Dataset::FieldType Dataset::fieldType(const QString& name) const {
    return m_fields.at(size_t(requireField(name))).type;
}

void Dataset::setGetTextHandler(const QString& name, GetTextHandler h) {
    m_config[keyName(name)].getText = std::move(h);
}

void Dataset::setSetTextHandler(const QString& name, SetTextHandler h) {
    m_config[keyName(name)].setText = std::move(h);
}

void Dataset::setDisplayFormat(const QString& name, const QString& picture) {
    m_config[keyName(name)].displayFormat = picture;
}

// Returns nullptr for a field nothing was configured for. The pointer leads into m_config, so it
// must not be kept across a call that adds an entry there.
const Dataset::FieldConfig* Dataset::config(const QString& name) const {
    auto it = m_config.constFind(keyName(name));
    return it == m_config.constEnd() ? nullptr : &it.value();
}

int Dataset::flagsOf(int field) const {
    return fieldFlags(m_fields.at(size_t(field)).name);
}

// Returns -1 for an unknown name. When the query returns two columns of one name, the first one is
// found.
int Dataset::fieldIndex(const QString& name) const {
    return m_fieldIndex.value(keyName(name), -1);
}

int Dataset::requireField(const QString& name) const {
    const int i = fieldIndex(name);
    if (i < 0)
        throw AppError(QStringLiteral("Поле «%1» не найдено.").arg(name));
    return i;
}

QStringList Dataset::fieldNames() const {
    QStringList r;
    for (const Field& f : m_fields)
        r << f.name;
    return r;
}

// --- open / close ---------------------------------------------------------------------------------

struct Dataset::Content {
    // These members describe one reading of the query and are held together so that open and
    // refresh can set the old reading aside whole. The edit buffer is not among them, because
    // neither method swaps while a row is being edited.
    std::vector<Field> fields;
    QHash<QString, int> fieldIndex;
    std::vector<Row> rows;
    std::vector<int> view;
    std::unique_ptr<db::Statement> pending;
    std::vector<KeyIndex> indexes;
    int cur = -1;
    bool eof = true;
    bool bof = true;
    State state = State::Inactive;
};

// The exchange is its own reverse: a second call with the same object puts everything back.
// viewChanged is needed because the row positions cached by viewPosOf belong to the view just
// swapped out.
void Dataset::swapContent(Content& c) {
    std::swap(m_fields, c.fields);
    std::swap(m_fieldIndex, c.fieldIndex);
    std::swap(m_rows, c.rows);
    std::swap(m_view, c.view);
    std::swap(m_pending, c.pending);
    std::swap(m_indexes, c.indexes);
    std::swap(m_cur, c.cur);
    std::swap(m_eof, c.eof);
    std::swap(m_bof, c.bof);
    std::swap(m_state, c.state);
    viewChanged();
}

// Reads just the first packet. The old content is set aside before the statement is prepared, so a
// failure leaves the dataset as it was. The after-handlers run once the guard has ended the
// update, when listeners have already been reset.
void Dataset::open() {
    if (isOpen())
        return;
    onBeforeOpen(*this);
    {
        UpdateGuard g(*this);
        Content before;
        swapContent(before);
        try {
            prepareStatement();
            fetchRows(m_packetSize, false);
            m_state = State::Browse;
            // With a filter set, the first packet may hold no visible row; hasRow then reads on
            // until one passes or the query ends.
            m_cur = hasRow(0) ? 0 : -1;
            m_bof = true;
            m_eof = m_cur < 0;
        } catch (...) {
            swapContent(before); // the half-read statement and rows go with `before`
            throw;
        }
    }
    onAfterOpen(*this);
    onAfterScroll(*this);
}

// Prepares the statement, binds the parameters and builds the field list, but reads no row;
// fetchRows has to follow.
void Dataset::prepareStatement() {
    m_rows.clear();
    m_view.clear();
    m_fields.clear();
    m_fieldIndex.clear();
    m_indexes.clear();
    viewChanged();

    auto st = std::make_unique<db::Statement>(m_conn, m_sql);
    for (auto it = m_params.cbegin(); it != m_params.cend(); ++it) {
        // SQLite matches parameter names exactly; take the spelling the statement uses.
        QString name = m_paramNames.value(it.key());
        // The look-ahead keeps a name from matching the start of a longer one. With ":Id" set and
        // SQL holding ":ID2" and then ":ID", the first is passed over because a 2 follows, and
        // ":ID" is the name bound.
        const QRegularExpression re(QRegularExpression::escape(name) + QStringLiteral("(?![\\w$])"),
                                    QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = re.match(m_sql);
        if (m.hasMatch())
            name = m.captured(0);
        const QByteArray n = name.toUtf8();
        // Parameters the statement does not use are skipped, so values set for an earlier query
        // may stay in m_params after setSql.
        if (st->hasParameter(n.constData()))
            st->bind(n.constData(), it.value());
    }
    const int cols = st->columnCount();
    for (int i = 0; i < cols; ++i) {
        Field f;
        f.name = st->columnName(i);
        f.type = typeFromDecl(st->declType(i));
        m_fields.push_back(f);
    }
    // Extra fields go after the query's columns, so column i of the statement is field i of the
    // row; fetchRows copies values by that number.
    for (const ExtraField& e : m_extras) {
        Field f;
        f.name = e.name;
        f.type = e.type;
        f.fromQuery = false;
        m_fields.push_back(f);
    }
    for (int i = 0; i < int(m_fields.size()); ++i) {
        Field& f = m_fields[size_t(i)];
        const FieldConfig* c = config(f.name);
        if (c && c->typeSet)
            f.type = c->type;
        const QString k = keyName(f.name);
        // Keeps the first of several equal names, which is the one fieldIndex then returns.
        if (!m_fieldIndex.contains(k))
            m_fieldIndex.insert(k, i);
    }
    m_pending = std::move(st);
}

// Zero or less for maxRows reads to the end. The result tells whether rows were read, not whether
// any is visible. Rows gather in a local list first, so an error half-way through a packet adds
// none of them, and it also drops the statement, so reading cannot go on from there.
bool Dataset::fetchRows(int maxRows, bool notifyViews) {
    if (!m_pending)
        return false;
    if (!m_pending->onCurrentConnection()) {
        m_pending.reset(); // the connection was closed under it: nothing more to read
        return false;
    }
    const int cols = m_pending->columnCount();
    const int total = int(m_fields.size());
    std::vector<Row> fresh;
    try {
        while (maxRows <= 0 || int(fresh.size()) < maxRows) {
            if (!m_pending->next()) {
                m_pending.reset(); // every row read: the statement and its read lock go
                break;
            }
            Row row(total);
            for (int i = 0; i < cols; ++i)
                row[i] = m_pending->value(i);
            fresh.push_back(std::move(row));
        }
    } catch (...) {
        m_pending.reset();
        throw;
    }
    if (fresh.empty())
        return false;
    const size_t firstNew = m_rows.size();
    for (Row& r : fresh)
        m_rows.push_back(std::move(r));
    inferTypes(firstNew);
    // Extras have to be filled before the filter is tested, because the filter may name a lookup
    // or calculated field.
    for (size_t i = firstNew; i < m_rows.size(); ++i)
        fillExtras(m_rows[i]);
    std::vector<int> shown;
    const bool filtered = filterActive();
    for (size_t i = firstNew; i < m_rows.size(); ++i)
        if (!filtered || rowMatchesFilter(m_rows[i]))
            shown.push_back(int(i));
    if (shown.empty())
        return true;
    // The range is in view positions with both ends included: with 10 rows shown and 3 new ones it
    // is 10 to 12. Listeners hear of it once before m_view grows and once after.
    const int first = int(m_view.size());
    const int last = first + int(shown.size()) - 1;
    if (notifyViews)
        notify(
            [this, first, last](DatasetListener& l) { l.datasetRowsAboutToBeAppended(*this, first, last); });
    m_view.insert(m_view.end(), shown.begin(), shown.end());
    viewChanged();
    if (notifyViews)
        notify([this, first, last](DatasetListener& l) { l.datasetRowsAppended(*this, first, last); });
    return true;
}

// Settles fields whose declaration told nothing by the first value that is not null among the new
// rows. A packet holding nothing but nulls leaves the field Unknown, and the next packet tries
// again.
void Dataset::inferTypes(size_t fromRow) {
    for (Field& f : m_fields) {
        if (f.type != FieldType::Unknown || !f.fromQuery)
            continue;
        const FieldConfig* c = config(f.name);
        if (c && c->typeSet)
            continue;
        const int i = fieldIndex(f.name);
        for (size_t r = fromRow; r < m_rows.size(); ++r)
            if (!m_rows[r][i].isNull()) {
                f.type = typeFromValue(m_rows[r][i]);
                break;
            }
    }
}

bool Dataset::canFetchMore() const {
    return m_pending != nullptr;
}

void Dataset::fetchMore() {
    fetchRows(m_packetSize, true);
}

void Dataset::fetchAll() {
    fetchRows(0, true);
}

// Reads packets until the position exists or the query ends, so even const readers can bring rows
// in. With 100 rows shown, a packet of 100 and no filter, asking for row 250 reads two packets.
// The loop ends because each fetch either adds rows or drops m_pending.
bool Dataset::hasRow(int row) const {
    if (row < 0)
        return false;
    auto* self = const_cast<Dataset*>(this);
    while (row >= int(m_view.size()) && m_pending)
        self->fetchRows(m_packetSize, true);
    return row < int(m_view.size());
}

void Dataset::readAll() const {
    if (m_pending)
        const_cast<Dataset*>(this)->fetchRows(0, true);
}

// Counts the rows that pass the filter, and has to read the rest of the query to do so, which can
// be slow on a large table.
int Dataset::recordCount() const {
    readAll();
    return int(m_view.size());
}

// Fills lookups first and calculated fields second, so the onCalcFields handler can use the lookup
// values of the row.
void Dataset::fillExtras(Row& row) {
    if (m_extras.empty())
        return;
    for (const ExtraField& e : m_extras) {
        if (!e.lookup)
            continue;
        const int target = fieldIndex(e.name);
        const int key = fieldIndex(e.keyField);
        if (target < 0 || key < 0 || row[key].isNull())
            continue; // no key: keep what was typed
        row[target] = e.source && e.source->isOpen()
                          ? e.source->lookupValue(e.sourceKey, row[key], e.sourceResult)
                          : QVariant();
    }
    if (onCalcFields.isEmpty())
        return;
    // Calculated fields are cleared before the handler runs; otherwise one it chooses not to set
    // would keep the value of the previous calculation.
    for (const ExtraField& e : m_extras)
        if (!e.lookup)
            row[fieldIndex(e.name)] = QVariant();
    // Within this context fieldValue and setFieldValue go to the given row instead of the current
    // one, and setting a field needs no edit mode and sends no notice.
    RowContext ctx(*this, &row, &row);
    onCalcFields(*this);
}

// A row being edited is dropped, not posted. The SQL, parameters, filter and field settings stay
// for the next open.
void Dataset::close() {
    if (!isOpen())
        return;
    UpdateGuard g(*this);
    m_pending.reset();
    m_rows.clear();
    m_view.clear();
    m_fields.clear();
    m_fieldIndex.clear();
    m_indexes.clear();
    viewChanged();
    m_buffer.clear();
    m_old.clear();
    m_insertRow = -1;
    m_modified = false;
    m_cur = -1;
    m_eof = m_bof = true;
    m_state = State::Inactive;
}

// Posts or cancels a pending edit first, runs the query again and returns to the same record. The
// key is taken before the swap, while the old rows are still in place; if reading fails the old
// rows and cursor come back.
void Dataset::refresh() {
    if (!isOpen())
        return;
    checkBrowseMode();
    onBeforeRefresh(*this);
    QVariantList key;
    const bool byKey = m_cur >= 0 && !m_keyFields.isEmpty() && keyOf(currentRow(), key);
    const int oldPos = m_cur;
    {
        UpdateGuard g(*this);
        Content before;
        swapContent(before);
        try {
            prepareStatement();
            fetchRows(m_packetSize, false);
            m_state = State::Browse;
            m_cur = -1;
            if (byKey) {
                QVector<int> idx;
                for (const QString& k : m_keyFields)
                    idx << fieldIndex(k);
                // Reads on only as far as the row is.
                for (int p = 0; m_cur < 0 && hasRow(p); ++p) {
                    const Row& r = m_rows[size_t(m_view[size_t(p)])];
                    bool ok = true;
                    for (int j = 0; j < idx.size() && ok; ++j)
                        ok = idx[j] >= 0 && sameValue(r[idx[j]], key[j], false);
                    if (ok)
                        m_cur = p;
                }
            }
            // The record is gone or has no key: keep the old position, or take the last row if
            // there are fewer now. Position 7 with 5 rows left becomes 4; with no rows it becomes
            // -1.
            if (m_cur < 0 && oldPos >= 0)
                m_cur = hasRow(oldPos) ? oldPos : int(m_view.size()) - 1;
            if (m_cur < 0 && hasRow(0))
                m_cur = 0;
            m_bof = m_eof = m_cur < 0;
        } catch (...) {
            swapContent(before);
            throw;
        }
    }
    onAfterScroll(*this);
    onAfterRefresh(*this);
}

// --- rows and navigation --------------------------------------------------------------------------

const Dataset::Row& Dataset::currentRow() const {
    // The order of the tests matters: a handler's row comes before the edit buffer, so a handler
    // run for another row during an edit does not read the edited one. The reference is good until
    // m_rows or the buffer changes.
    if (m_ctxRead)
        return *m_ctxRead;
    if (isEditing())
        return m_buffer;
    if (m_cur < 0 || m_cur >= int(m_view.size()))
        throw AppError(QStringLiteral("Нет текущей записи."));
    return m_rows[size_t(m_view[size_t(m_cur)])];
}

// Filters the rows already in memory without running the query again; later packets are filtered
// in fetchRows. The caller has to set m_cur afterwards, as old positions mean nothing in the new
// view.
void Dataset::rebuildView() {
    m_view.clear();
    viewChanged();
    const bool filtered = filterActive();
    for (int i = 0; i < int(m_rows.size()); ++i)
        if (!filtered || rowMatchesFilter(m_rows[size_t(i)]))
            m_view.push_back(i);
}

// A filter whose fields are all absent from the query counts as none. This can happen when it was
// set while the dataset was closed, as names are not checked then.
bool Dataset::filterActive() const {
    for (const QString& name : m_filterFields)
        if (fieldIndex(name) >= 0)
            return true;
    return false;
}

// One matching field is enough. A null matches nothing, not even the pattern "%". In literal mode
// the text is searched as it stands, so a percent sign there means itself.
bool Dataset::rowMatchesFilter(const Row& row) const {
    bool anyField = false;
    for (const QString& name : m_filterFields) {
        const int f = fieldIndex(name);
        if (f < 0)
            continue;
        anyField = true;
        const QVariant& v = row[f];
        if (v.isNull())
            continue;
        if (m_filterLiteral ? v.toString().contains(m_filterPattern, m_filterCaseSensitive ? Qt::CaseSensitive
                                                                                          : Qt::CaseInsensitive)
                            : LikeMatch(v.toString(), m_filterPattern, m_filterCaseSensitive))
            return true;
    }
    return !anyField;
}

// Returns false when the row cannot be told apart by key: no key fields are set, one is absent
// from the query, or its value is null, as in a row not yet given its number.
bool Dataset::keyOf(const Row& row, QVariantList& out) const {
    out.clear();
    for (const QString& k : m_keyFields) {
        const int i = fieldIndex(k);
        if (i < 0 || row[i].isNull())
            return false;
        out << row[i];
    }
    return !out.isEmpty();
}

// Ends an edit before the cursor moves or the rows change. An untouched row is cancelled, which
// makes an untouched insert disappear; a changed one is posted. If the post is refused, SilentStop
// carries control out of the caller, so it does not go on and leave the row.
void Dataset::checkBrowseMode() {
    if (!isOpen())
        throw AppError(QStringLiteral("Набор данных закрыт."));
    if (!isEditing())
        return;
    if (!m_modified) {
        cancel();
        return;
    }
    if (!post())
        throw SilentStop();
}

void Dataset::notifyCurrent() {
    const int row = m_cur;
    notify([this, row](DatasetListener& l) { l.datasetCurrentChanged(*this, row); });
}

// Staying on the same row is silent: neither the listeners nor onAfterScroll are called.
void Dataset::moveTo(int row) {
    if (row == m_cur)
        return;
    m_cur = row;
    notifyCurrent();
    onAfterScroll(*this);
}

// The row is a position in the filtered view, counted from 0. One out of range is ignored, but a
// pending edit has been ended by then.
void Dataset::setRecNo(int row) {
    checkBrowseMode();
    if (!hasRow(row))
        return;
    m_bof = m_eof = false;
    moveTo(row);
}

void Dataset::first() {
    checkBrowseMode();
    const bool any = hasRow(0);
    moveTo(any ? 0 : -1);
    m_bof = true;
    m_eof = !any;
}

void Dataset::last() {
    checkBrowseMode();
    readAll();
    moveTo(int(m_view.size()) - 1);
    m_eof = true;
    m_bof = m_view.empty();
}

// m_eof is raised by the attempt to go past the last row, not by reaching it. With three rows, the
// step from 1 to 2 leaves it false and the following call sets it, so a loop that runs until the
// end flag still handles the last row.
void Dataset::next() {
    checkBrowseMode();
    if (hasRow(m_cur + 1)) {
        m_bof = m_eof = false;
        moveTo(m_cur + 1);
    } else {
        m_eof = true;
    }
}

void Dataset::prior() {
    checkBrowseMode();
    if (m_cur > 0) {
        m_bof = m_eof = false;
        moveTo(m_cur - 1);
    } else {
        m_bof = true;
    }
}

// --- hashes by field ------------------------------------------------------------------------------

namespace {
// Keys under which a value is hashed: two values sameValue() calls equal share at least one key.
// Numbers meet numbers by value and texts by their text; a number also meets the text it prints as.
int valueKeys(const QVariant& v, bool caseInsensitive, QString (&out)[2]) {
    // Integer 5 gives the keys "n5" and "s5", double 5.0 gives "n5" among its keys, and text "5"
    // gives "s5", so all three meet as sameValue requires. The leading letter keeps numbers and
    // texts apart. A null has no key.
    if (v.isNull())
        return 0;
    auto text = [caseInsensitive](const QString& s) {
        return QLatin1Char('s') + (caseInsensitive ? s.toCaseFolded() : s);
    };
    if (!isNumber(v)) {
        out[0] = text(v.toString());
        return 1;
    }
    const double d = v.toDouble();
    constexpr double exact = 9007199254740992.0; // 2^53: integers below it are exact doubles
    // Beyond the exact range different integers can share a key: 9007199254740992 and
    // 9007199254740993 become the same double. The keys therefore yield candidates only, and the
    // searches confirm each with sameValue.
    if (std::abs(d) < exact && d == std::floor(d))
        out[0] = QLatin1Char('n') + QString::number(qint64(d));
    else
        out[0] = QLatin1Char('n') + QString::number(d, 'g', 17);
    out[1] = text(v.toString());
    return 2;
}
} // namespace

const Dataset::KeyIndex& Dataset::keyIndex(int field, bool caseInsensitive) const {
    // Everything is read before a hash is built, because fetchRows does not add its rows to
    // existing ones. The hash covers rows hidden by the filter too. The returned reference points
    // into a vector, so building another hash may invalidate it.
    readAll();
    for (const KeyIndex& k : m_indexes)
        if (k.field == field && k.caseInsensitive == caseInsensitive)
            return k;
    KeyIndex k;
    k.field = field;
    k.caseInsensitive = caseInsensitive;
    k.rows.reserve(qsizetype(m_rows.size()) * 2);
    QString keys[2];
    for (int r = 0; r < int(m_rows.size()); ++r) {
        const int n = valueKeys(m_rows[size_t(r)][field], caseInsensitive, keys);
        for (int j = 0; j < n; ++j)
            k.rows.insert(keys[j], r);
    }
    m_indexes.push_back(std::move(k));
    return m_indexes.back();
}

// Adds or removes one row of m_rows in every hash built so far.
void Dataset::indexRow(int rowIndex, bool add) {
    QString keys[2];
    // The keys are computed from what the row holds now. To change a row, remove it while it still
    // has its old values and add it again after the new ones are in; in any other order the old
    // keys stay behind.
    for (KeyIndex& k : m_indexes) {
        const int n = valueKeys(m_rows[size_t(rowIndex)][k.field], k.caseInsensitive, keys);
        for (int j = 0; j < n; ++j) {
            if (add)
                k.rows.insert(keys[j], rowIndex);
            else
                k.rows.remove(keys[j], rowIndex);
        }
    }
}

void Dataset::dropIndexes() {
    m_indexes.clear();
}

int Dataset::viewPosOf(int rowIndex) const {
    // The view lists a row once at most, so a row found at its own number needs no table.
    // Otherwise the reverse table is built once per view: for a view of 0, 2, 5, row 2 is at
    // position 1 and row 1 gives -1, hidden.
    if (rowIndex < int(m_view.size()) && m_view[size_t(rowIndex)] == rowIndex)
        return rowIndex; // no filter and no row inserted in the middle: the usual case
    if (!m_viewPosValid) {
        m_viewPos.assign(m_rows.size(), -1);
        for (int p = 0; p < int(m_view.size()); ++p)
            m_viewPos[size_t(m_view[size_t(p)])] = p;
        m_viewPosValid = true;
    }
    return rowIndex < int(m_viewPos.size()) ? m_viewPos[size_t(rowIndex)] : -1;
}

// Returns the lowest view position that matches, or -1, without moving the cursor. It searches the
// stored rows, so changes still in the edit buffer are not seen, and rows hidden by the filter are
// left out.
int Dataset::findRow(const QString& field, const QVariant& value, bool caseInsensitive) const {
    const int f = requireField(field);
    if (!isOpen())
        return -1;
    const QVariant v = normalized(value);
    if (v.isNull()) { // NULL is not hashed
        readAll();
        for (int p = 0; p < int(m_view.size()); ++p)
            if (m_rows[size_t(m_view[size_t(p)])][f].isNull())
                return p;
        return -1;
    }
    const KeyIndex& index = keyIndex(f, caseInsensitive);
    QString keys[2];
    const int n = valueKeys(v, caseInsensitive, keys);
    int best = -1;
    for (int j = 0; j < n; ++j)
        for (auto it = index.rows.constFind(keys[j]); it != index.rows.cend() && it.key() == keys[j]; ++it) {
            const int r = it.value();
            if (!sameValue(m_rows[size_t(r)][f], v, caseInsensitive))
                continue;
            const int p = viewPosOf(r);
            if (p >= 0 && (best < 0 || p < best))
                best = p;
        }
    return best;
}

// Unlike findRow, this ignores the filter and takes the first match in the order the rows are
// stored, so narrowing what a source shows does not empty the lookups based on it. Unknown fields,
// a closed dataset and a null key give null instead of an error.
QVariant Dataset::lookupValue(const QString& keyField, const QVariant& key,
                              const QString& resultField) const {
    const int k = fieldIndex(keyField);
    const int res = fieldIndex(resultField);
    const QVariant v = normalized(key);
    if (!isOpen() || k < 0 || res < 0 || v.isNull())
        return {};
    const KeyIndex& index = keyIndex(k, false);
    QString keys[2];
    const int n = valueKeys(v, false, keys);
    int best = -1;
    for (int j = 0; j < n; ++j)
        for (auto it = index.rows.constFind(keys[j]); it != index.rows.cend() && it.key() == keys[j]; ++it)
            if ((best < 0 || it.value() < best) && sameValue(m_rows[size_t(it.value())][k], v, false))
                best = it.value();
    return best < 0 ? QVariant() : m_rows[size_t(best)][res];
}

bool Dataset::locate(const QString& field, const QVariant& value, bool caseInsensitive) {
    return locate(QStringList{field}, QVariantList{value}, caseInsensitive);
}

// Ends a pending edit, then looks for the first visible row where every field matches. A value
// missing from the list counts as null. The cursor moves only when a row is found.
bool Dataset::locate(const QStringList& fields, const QVariantList& values, bool caseInsensitive) {
    checkBrowseMode();
    QVector<int> idx;
    for (const QString& f : fields)
        idx << requireField(f);
    if (idx.isEmpty())
        return false;
    auto matches = [&](const Row& r) {
        for (int j = 0; j < idx.size(); ++j)
            if (!sameValue(r[idx[j]], normalized(values.value(j)), caseInsensitive))
                return false;
        return true;
    };
    int found = -1;
    const QVariant first = normalized(values.value(0));
    // Nulls are not in the hashes, so a search that starts with one goes through the view in
    // order.
    if (first.isNull()) {
        readAll();
        for (int p = 0; p < int(m_view.size()) && found < 0; ++p)
            if (matches(m_rows[size_t(m_view[size_t(p)])]))
                found = p;
    } else {
        // Candidates by the first field's hash, checked on every field.
        const KeyIndex& index = keyIndex(idx[0], caseInsensitive);
        QString keys[2];
        const int n = valueKeys(first, caseInsensitive, keys);
        for (int j = 0; j < n; ++j)
            for (auto it = index.rows.constFind(keys[j]); it != index.rows.cend() && it.key() == keys[j];
                 ++it) {
                const int p = viewPosOf(it.value());
                if (p >= 0 && (found < 0 || p < found) && matches(m_rows[size_t(it.value())]))
                    found = p;
            }
    }
    if (found < 0)
        return false;
    m_bof = m_eof = false;
    moveTo(found);
    return true;
}

// --- editing --------------------------------------------------------------------------------------

void Dataset::checkWritable() const {
    if (isReadOnly())
        throw AppError(QStringLiteral("Эти данные открыты только для просмотра и не могут быть изменены."));
}

void Dataset::setState(State s) {
    if (m_state == s)
        return;
    // The state is changed before the notice goes out, so a listener that asks for it in the
    // callback sees the new one.
    m_state = s;
    notify([this](DatasetListener& l) { l.datasetStateChanged(*this); });
}

void Dataset::edit() {
    if (!isOpen())
        throw AppError(QStringLiteral("Набор данных закрыт."));
    checkWritable();
    if (isEditing())
        return;
    // A write while the statement is still open could come back to it as a row of its own.
    fetchAll();
    // There is no row to edit in an empty view, so editing starts a new one.
    if (m_view.empty()) {
        insert();
        return;
    }
    // The stored row stays untouched until post. m_old keeps the starting values, which
    // writeUpdate needs to find the changed fields and to address the row by its former key.
    m_buffer = m_rows[size_t(m_view[size_t(m_cur)])];
    m_old = m_buffer;
    m_modified = false;
    setState(State::Edit);
    const int row = m_cur;
    notify([this, row](DatasetListener& l) { l.datasetRowChanged(*this, row); });
}

void Dataset::insert() {
    startInsert(-1);
}

void Dataset::append() {
    startInsert(-2);
}

// position: -1 before the current row, -2 at the end.
void Dataset::startInsert(int position) {
    checkWritable();
    checkBrowseMode();
    onBeforeInsert(*this);
    fetchAll();
    // Before the current row means that the new row takes its position and pushes it down; without
    // a current row it goes to position 0.
    if (position == -2)
        position = int(m_view.size());
    else if (position < 0)
        position = m_cur < 0 ? 0 : m_cur;
    position = std::clamp(position, 0, int(m_view.size()));
    // The new row goes to the end of m_rows wherever it is shown, and m_view alone decides its
    // place. No stored row number shifts, and cancel can remove the row without renumbering the
    // view.
    m_rows.push_back(Row(fieldCount()));
    m_insertRow = int(m_rows.size()) - 1;
    notify([this, position](DatasetListener& l) { l.datasetRowAboutToBeInserted(*this, position); });
    m_view.insert(m_view.begin() + position, m_insertRow);
    viewChanged();
    m_buffer = Row(fieldCount());
    m_old = Row(fieldCount());
    m_cur = position;
    m_bof = m_eof = false;
    setState(State::Insert);
    notify([this, position](DatasetListener& l) { l.datasetRowInserted(*this, position); });
    notifyCurrent();
    try {
        // The handler sets defaults through setFieldValue, which works here because the state is
        // already Insert. If it throws, the half-made row is taken out again before the error goes
        // on.
        onNewRecord(*this);
        recalcEditBuffer();
    } catch (...) {
        cancel();
        throw;
    }
    // Defaults alone do not make the row worth posting.
    m_modified = false;
    onAfterScroll(*this);
}

// Writes to the database first and to memory second. If the write throws, the buffer and the edit
// state are still there, so the values can be corrected and posted again. False means that a
// handler refused or cancelled the row. The filter is not applied again, so a posted row stays
// visible even if it no longer matches.
bool Dataset::post() {
    if (!isEditing())
        return true;
    try {
        onBeforePost(*this);
    } catch (const SilentStop&) {
        return false;
    }
    if (!isEditing())
        return false; // the handler cancelled the row itself
    if (!m_updateTable.isEmpty()) {
        if (m_state == State::Insert)
            runWrite(WriteKind::Insert, [this] { writeInsert(); });
        else
            runWrite(WriteKind::Update, [this] { writeUpdate(); });
    }
    const int rowIndex = m_state == State::Insert ? m_insertRow : m_view[size_t(m_cur)];
    // Has to run while the row still holds its old values, since the hash keys to remove are
    // computed from them. An inserted row is still empty here and has none.
    indexRow(rowIndex, false);
    Row& target = m_rows[size_t(rowIndex)];
    target = m_buffer;
    fillExtras(target);
    indexRow(rowIndex, true);
    m_buffer.clear();
    m_old.clear();
    m_insertRow = -1;
    m_modified = false;
    setState(State::Browse);
    const int row = m_cur;
    notify([this, row](DatasetListener& l) { l.datasetRowChanged(*this, row); });
    onAfterPost(*this);
    return true;
}

void Dataset::cancel() {
    // Editing never touched the stored row, so dropping the buffer is enough to restore it.
    if (m_state == State::Edit) {
        m_buffer.clear();
        m_old.clear();
        m_modified = false;
        setState(State::Browse);
        const int row = m_cur;
        notify([this, row](DatasetListener& l) { l.datasetRowChanged(*this, row); });
        return;
    }
    if (m_state != State::Insert)
        return;
    // Views told that the row is leaving move their cursor and submit or cancel the row they leave, all
    // before it is gone: by then the dataset browses, so those calls find nothing to post or cancel.
    const int pos = m_cur;
    const int insertRow = m_insertRow; // the row being inserted is always the last one
    m_insertRow = -1;
    m_buffer.clear();
    m_old.clear();
    m_modified = false;
    // Set directly, not through setState, because that would notify at once; the state notice
    // waits until the row is gone and the cursor is valid.
    m_state = State::Browse;
    notify([this, pos](DatasetListener& l) { l.datasetRowAboutToBeRemoved(*this, pos); });
    m_view.erase(m_view.begin() + pos);
    viewChanged();
    indexRow(insertRow, false);
    m_rows.erase(m_rows.begin() + insertRow);
    notify([this, pos](DatasetListener& l) { l.datasetRowRemoved(*this, pos); });
    // The cursor goes to the row that moved into the gap, or to the last one when the removed row
    // stood at the end.
    m_cur = m_view.empty() ? -1 : std::min(pos, int(m_view.size()) - 1);
    notify([this](DatasetListener& l) { l.datasetStateChanged(*this); });
    notifyCurrent();
}

void Dataset::deleteRecord() {
    if (!isOpen())
        throw AppError(QStringLiteral("Набор данных закрыт."));
    checkWritable();
    // A row being inserted is not in the table yet, so deleting it is the same as cancelling it.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_state == State::Edit)
        cancel();
    if (m_cur < 0)
        return;
    onBeforeDelete(*this);
    fetchAll();
    const int pos = m_cur;
    const int rowIndex = m_view[size_t(pos)];
    // The database goes first: if the delete fails, the error leaves rows, view and cursor
    // unchanged.
    runWrite(WriteKind::Delete, [&] { writeDelete(m_rows[size_t(rowIndex)]); });
    notify([this, pos](DatasetListener& l) { l.datasetRowAboutToBeRemoved(*this, pos); });
    m_view.erase(m_view.begin() + pos);
    m_rows.erase(m_rows.begin() + rowIndex);
    // Rows after the removed one moved down by one in m_rows, so the view has to follow. With a
    // view of 4, 1, 3 and row 1 deleted, 4 and 3 remain and become 3 and 2.
    for (int& v : m_view)
        if (v > rowIndex)
            --v;
    viewChanged();
    dropIndexes(); // row numbers after it moved
    notify([this, pos](DatasetListener& l) { l.datasetRowRemoved(*this, pos); });
    m_cur = m_view.empty() ? -1 : std::min(pos, int(m_view.size()) - 1);
    m_bof = m_eof = m_view.empty();
    notifyCurrent();
    onAfterDelete(*this);
    onAfterScroll(*this);
}

// --- write-back -----------------------------------------------------------------------------------

void Dataset::runWrite(WriteKind kind, const std::function<void()>& write) {
    // Lets m_writeErrorText put a database error into words for the user. An empty answer, or no
    // such function, passes the original error on.
    try {
        write();
    } catch (const db::BusyError&) {
        throw; // already says what to do
    } catch (const DbError& e) {
        const QString text = m_writeErrorText ? m_writeErrorText(*this, kind, e) : QString();
        if (text.isEmpty())
            throw;
        // The new error keeps the SQLite code and the original text, so the cause is still known
        // behind the friendlier message.
        throw DbError(text, e.sqliteCode(), e.sqliteText().isEmpty() ? e.message() : e.sqliteText());
    }
}

// Builds the insert from the query's own columns without NoWrite, Calculated or Lookup fields.
// Fields left empty are written as explicit nulls, so a column default of the table does not take
// effect for them.
void Dataset::writeInsert() {
    QStringList cols, params;
    std::vector<int> fields;
    const int autoKey = m_autoInc ? fieldIndex(m_keyFields.first()) : -1;
    for (int i = 0; i < fieldCount(); ++i) {
        if (!m_fields[size_t(i)].fromQuery || (flagsOf(i) & (NoWrite | Calculated | Lookup)))
            continue;
        // An empty automatic key is left out so that SQLite assigns it; a key that was filled in
        // is written as given.
        if (i == autoKey && m_buffer[i].isNull())
            continue;
        cols << quoteIdent(m_fields[size_t(i)].name);
        // The number is the size of the list before the field is added, so :p0 belongs to
        // fields[0]; the binding loop below relies on this.
        params << QStringLiteral(":p%1").arg(fields.size());
        fields.push_back(i);
    }
    QString sql = QStringLiteral("insert into %1").arg(quoteIdent(m_updateTable));
    if (cols.isEmpty())
        sql += QStringLiteral(" default values");
    else
        sql += QStringLiteral(" (%1) values (%2)")
                   .arg(cols.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
    db::Statement st(m_conn, sql);
    for (size_t j = 0; j < fields.size(); ++j)
        st.bind(QStringLiteral(":p%1").arg(j).toUtf8().constData(), m_buffer[fields[j]]);
    st.exec();
    // Puts the assigned number into the buffer, from where post stores it in the row; later
    // updates and deletes address the row by it. It must be read before another insert runs on
    // this connection.
    if (autoKey >= 0 && m_buffer[autoKey].isNull())
        m_buffer[autoKey] = QVariant(qint64(m_conn.lastInsertRowId()));
}

// Writes only the fields that changed, and runs no SQL when none did. For a changed Name and key
// Id the text is: update "T" set "Name" = :p0 where "Id" = :k0. The automatic key is never among
// the fields set.
void Dataset::writeUpdate() {
    if (m_keyFields.isEmpty())
        throw AppError(QStringLiteral("Для таблицы %1 не заданы ключевые поля.").arg(m_updateTable));
    const int autoKey = m_autoInc ? fieldIndex(m_keyFields.first()) : -1;
    QStringList sets;
    std::vector<int> fields;
    for (int i = 0; i < fieldCount(); ++i) {
        if (!m_fields[size_t(i)].fromQuery || (flagsOf(i) & (NoWrite | Calculated | Lookup)) || i == autoKey)
            continue;
        // The type is compared as well, because sameValue calls the number 1 and the text "1"
        // equal although SQLite may store them differently.
        if (sameValue(m_buffer[i], m_old[i], false) && m_buffer[i].typeId() == m_old[i].typeId())
            continue;
        sets << QStringLiteral("%1 = :p%2").arg(quoteIdent(m_fields[size_t(i)].name)).arg(fields.size());
        fields.push_back(i);
    }
    if (sets.isEmpty())
        return;
    QStringList where;
    std::vector<int> keys;
    for (int k = 0; k < m_keyFields.size(); ++k) {
        keys.push_back(requireField(m_keyFields[k]));
        where << QStringLiteral("%1 = :k%2").arg(quoteIdent(m_keyFields[k])).arg(k);
    }
    db::Statement st(m_conn, QStringLiteral("update %1 set %2 where %3")
                                 .arg(quoteIdent(m_updateTable), sets.join(QStringLiteral(", ")),
                                      where.join(QStringLiteral(" and "))));
    for (size_t j = 0; j < fields.size(); ++j)
        st.bind(QStringLiteral(":p%1").arg(j).toUtf8().constData(), m_buffer[fields[j]]);
    // The old values are bound, so a row whose key field was itself edited is still found.
    for (size_t k = 0; k < keys.size(); ++k)
        st.bind(QStringLiteral(":k%1").arg(k).toUtf8().constData(), m_old[keys[k]]);
    st.exec();
}

void Dataset::writeDelete(const Row& row) {
    // Without key fields the condition would be empty, so the method stops here before any SQL is
    // built.
    if (m_keyFields.isEmpty())
        throw AppError(QStringLiteral("Для таблицы %1 не заданы ключевые поля.").arg(m_updateTable));
    QStringList where;
    std::vector<int> keys;
    for (int k = 0; k < m_keyFields.size(); ++k) {
        keys.push_back(requireField(m_keyFields[k]));
        where << QStringLiteral("%1 = :k%2").arg(quoteIdent(m_keyFields[k])).arg(k);
    }
    db::Statement st(m_conn, QStringLiteral("delete from %1 where %2")
                                 .arg(quoteIdent(m_updateTable), where.join(QStringLiteral(" and "))));
    for (size_t k = 0; k < keys.size(); ++k)
        st.bind(QStringLiteral(":k%1").arg(k).toUtf8().constData(), row[keys[k]]);
    st.exec();
}

// --- field values ---------------------------------------------------------------------------------

QVariant Dataset::fieldValue(const QString& name) const {
    // An unknown name is an error, while a known field without a current row gives null.
    const int i = requireField(name);
    if (!m_ctxRead && !isEditing() && m_cur < 0)
        return {};
    return currentRow()[i];
}

bool Dataset::isNull(const QString& name) const {
    return fieldValue(name).isNull();
}

// Does for the edit buffer what fillExtras does for a stored row, but leaves the lookups alone,
// since they may hold text typed by the user.
void Dataset::recalcEditBuffer() {
    if (onCalcFields.isEmpty())
        return;
    for (const ExtraField& e : m_extras)
        if (!e.lookup)
            m_buffer[fieldIndex(e.name)] = QVariant();
    RowContext ctx(*this, &m_buffer, &m_buffer);
    onCalcFields(*this);
}

// Outside a handler's row context this is the path by which an edit changes the buffer. ReadOnly
// is not tested here but in setFieldText, so program code can still fill a field closed to typing.
void Dataset::setFieldValue(const QString& name, const QVariant& value) {
    const int i = requireField(name);
    const QVariant v = normalized(value);
    // Handlers write straight into their row. Returning here also keeps the onCalcFields handler
    // from starting another calculation with each field it sets.
    if (m_ctxWrite) {
        (*m_ctxWrite)[i] = v;
        return;
    }
    if (!isEditing())
        throw AppError(QStringLiteral("Набор данных не в режиме редактирования."));
    if (flagsOf(i) & Calculated)
        throw AppError(
            QStringLiteral("Поле «%1» вычисляется и не может быть изменено.").arg(m_fields[size_t(i)].name));
    m_buffer[i] = v;
    m_modified = true;
    bool lookupsTouched = false;
    for (const ExtraField& e : m_extras)
        if (e.lookup && keyName(e.keyField) == keyName(name))
            lookupsTouched = true;
    if (lookupsTouched) {
        // Only the lookups keyed by this field follow it; a text typed into a lookup stays.
        for (const ExtraField& e : m_extras) {
            if (!e.lookup || keyName(e.keyField) != keyName(name))
                continue;
            const int target = fieldIndex(e.name);
            m_buffer[target] = e.source && e.source->isOpen()
                                   ? e.source->lookupValue(e.sourceKey, v, e.sourceResult)
                                   : QVariant();
        }
    }
    // Runs after the lookups have followed their key, so calculated fields see the new lookup
    // values.
    recalcEditBuffer();
    const int row = m_cur;
    notify([this, row](DatasetListener& l) { l.datasetRowChanged(*this, row); });
}

// While inserting there is no old value, so the answer is null; while editing it is the value
// before the edit; otherwise it is the current one.
QVariant Dataset::oldValue(const QString& name) const {
    const int i = requireField(name);
    if (m_state == State::Insert)
        return {};
    if (m_state == State::Edit)
        return m_old[i];
    return fieldValue(name);
}

QString Dataset::fieldText(const QString& name) const {
    const int i = requireField(name);
    const FieldConfig* c = config(name);
    if (!c || !c->getText)
        return defaultFieldText(name);
    // A row context is already set, by textAt or another handler, and the text must come from that
    // row, not from the current one.
    if (m_ctxRead)
        return c->getText(const_cast<Dataset&>(*this), m_fields[size_t(i)].name);
    if (!isEditing() && m_cur < 0)
        return {};
    // Handlers may fill a display-only field of the row they show.
    Row* row =
        isEditing() ? const_cast<Row*>(&m_buffer) : const_cast<Row*>(&m_rows[size_t(m_view[size_t(m_cur)])]);
    RowContext ctx(*this, row, row);
    return c->getText(const_cast<Dataset&>(*this), m_fields[size_t(i)].name);
}

// Does not call the getText handler, so such a handler can use it for the ordinary text without
// calling itself. A display format applies to integers too, and a blob shows as empty text.
QString Dataset::defaultFieldText(const QString& name) const {
    const QVariant v = fieldValue(name);
    if (v.isNull())
        return {};
    if (isNumber(v)) {
        const FieldConfig* c = config(name);
        if (c && !c->displayFormat.isEmpty())
            return Fmt::formatFloat(v.toDouble(), c->displayFormat);
        if (isInteger(v))
            return QString::number(v.toLongLong());
        return Fmt::formatGeneralShown(v.toDouble());
    }
    if (v.typeId() == QMetaType::QByteArray)
        return {};
    return v.toString();
}

void Dataset::setFieldText(const QString& name, const QString& text) {
    const int i = requireField(name);
    if (flagsOf(i) & (ReadOnly | Calculated))
        throw AppError(QStringLiteral("Поле «%1» нельзя изменить.").arg(m_fields[size_t(i)].name));
    const FieldConfig* c = config(name);
    // A setText handler takes over completely: it has to convert the text and store the value
    // itself. The edit state is tested beforehand so that it is not run for nothing.
    if (c && c->setText) {
        if (!isEditing())
            throw AppError(QStringLiteral("Набор данных не в режиме редактирования."));
        c->setText(*this, m_fields[size_t(i)].name, text);
        return;
    }
    setDefaultFieldText(name, text);
}

void Dataset::setDefaultFieldText(const QString& name, const QString& text) {
    setFieldValue(name, toFieldValue(requireField(name), text));
}

// Blank input becomes null in number fields, and input that is no number throws. In text fields
// only a truly empty text becomes null; spaces are kept. Fields still Unknown are treated as text.
QVariant Dataset::toFieldValue(int field, const QString& text) const {
    switch (m_fields[size_t(field)].type) {
    case FieldType::Integer:
        return text.trimmed().isEmpty() ? QVariant() : QVariant(TextToInteger(text));
    case FieldType::Float:
        return text.trimmed().isEmpty() ? QVariant() : QVariant(TextToFloat(text));
    case FieldType::Blob:
        throw AppError(QStringLiteral("Поле «%1» нельзя изменить.").arg(m_fields[size_t(field)].name));
    default:
        return normalized(text);
    }
}

// Out of range gives null instead of an error. Asking for a row not read yet makes hasRow fetch
// it, and the row under edit shows its buffer.
QVariant Dataset::valueAt(int row, int field) const {
    if (field < 0 || field >= fieldCount() || !hasRow(row))
        return {};
    if (isEditing() && row == m_cur)
        return m_buffer[field];
    return m_rows[size_t(m_view[size_t(row)])][field];
}

QString Dataset::textAt(int row, int field) const {
    if (field < 0 || field >= fieldCount() || !hasRow(row))
        return {};
    // The pointer is taken after hasRow, because fetching can move the rows in memory.
    Row* r = (isEditing() && row == m_cur) ? const_cast<Row*>(&m_buffer)
                                           : const_cast<Row*>(&m_rows[size_t(m_view[size_t(row)])]);
    RowContext ctx(*this, r, r);
    return fieldText(m_fields[size_t(field)].name);
}

// --- filter ---------------------------------------------------------------------------------------

void Dataset::setFilter(const QString& field, const QString& pattern, bool caseSensitive) {
    // On a closed dataset the filter is just remembered and takes effect at the next open, without
    // a check of the field name.
    if (isOpen()) {
        checkBrowseMode();
        requireField(field);
    }
    applyFilter(QStringList{field}, pattern, caseSensitive);
}

void Dataset::setContainsFilter(const QString& field, const QString& text, bool caseSensitive) {
    setContainsFilter(QStringList{field}, text, caseSensitive);
}

void Dataset::setContainsFilter(const QStringList& fields, const QString& text, bool caseSensitive) {
    if (isOpen()) {
        checkBrowseMode();
        for (const QString& field : fields)
            requireField(field);
    }
    applyFilter(fields, text, caseSensitive, true);
}

void Dataset::applyFilter(const QStringList& fields, const QString& pattern, bool caseSensitive,
                          bool literal) {
    {
        // The inner block ends the update before onAfterScroll, so that handler runs when the
        // listeners already know the new view. The cursor always goes to the first visible row,
        // not back to the former one.
        UpdateGuard g(*this);
        m_filterFields = fields;
        m_filterPattern = pattern;
        m_filterCaseSensitive = caseSensitive;
        m_filterLiteral = literal;
        if (!isOpen())
            return;
        rebuildView();
        m_cur = hasRow(0) ? 0 : -1;
        m_bof = true;
        m_eof = m_cur < 0;
    }
    onAfterScroll(*this);
}

void Dataset::clearFilter() {
    if (isOpen())
        checkBrowseMode();
    // An empty field list is what filterActive takes as no filter, so every row is shown again.
    applyFilter(QStringList(), QString(), false);
}

// --- views ----------------------------------------------------------------------------------------

void Dataset::beginUpdate() {
    // Updates nest: only the outermost call tells the listeners that a reset is coming, and only
    // the matching endUpdate tells them that it is over.
    if (m_updateCount == 0) {
        const auto copy = m_listeners;
        for (DatasetListener* l : copy)
            l->datasetAboutToReset(*this);
    }
    ++m_updateCount;
}

void Dataset::endUpdate() {
    if (m_updateCount == 0)
        return;
    if (--m_updateCount > 0)
        return;
    const auto copy = m_listeners;
    for (DatasetListener* l : copy)
        l->datasetReset(*this);
    // A second loop, so that every listener has dropped its old rows before the first one is told
    // the new state and cursor.
    for (DatasetListener* l : copy) {
        l->datasetStateChanged(*this);
        l->datasetCurrentChanged(*this, m_cur);
    }
}

void Dataset::addListener(DatasetListener* l) {
    // Null and repeated registrations are ignored, so a listener gets each notice once. It is not
    // owned here.
    if (l && std::find(m_listeners.begin(), m_listeners.end(), l) == m_listeners.end())
        m_listeners.push_back(l);
}

void Dataset::removeListener(DatasetListener* l) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), l), m_listeners.end());
}

// --- helpers --------------------------------------------------------------------------------------

bool LikeMatch(const QString& text, const QString& pattern, bool caseSensitive) {
    // Matches % for any run and _ for one character, with no escape character. On a mismatch it
    // goes back to the last % and lets it take one character more: for "abcbd" and "a%bd" the
    // first b fails at c, the % grows to "bc", and "bd" fits. Lower-casing covers letters outside
    // ASCII, which SQLite's own LIKE does not fold by default.
    const QString t = caseSensitive ? text : text.toLower();
    const QString p = caseSensitive ? pattern : pattern.toLower();
    const QChar any = QLatin1Char('%'), one = QLatin1Char('_');
    qsizetype ti = 0, pi = 0, star = -1, mark = 0;
    while (ti < t.size()) {
        if (pi < p.size() && p[pi] != any && (p[pi] == one || p[pi] == t[ti])) {
            ++ti;
            ++pi;
        } else if (pi < p.size() && p[pi] == any) {
            star = pi++;
            mark = ti;
        } else if (star >= 0) {
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    // Signs of % left at the end match nothing at all, so "ab" fits "ab%".
    while (pi < p.size() && p[pi] == any)
        ++pi;
    return pi == p.size();
}

double TextToFloat(const QString& text) {
    QString t = text.trimmed();
    const QChar sep = Fmt::decimalSeparator();
    bool ok = !t.isEmpty();
    // With a comma as separator "1,5" is read as 1.5 and "1.5" is refused, so a point cannot slip
    // in as a second way to write decimals.
    if (ok && sep != QLatin1Char('.')) {
        ok = !t.contains(QLatin1Char('.'));
        t.replace(sep, QLatin1Char('.'));
    }
    double v = 0;
    if (ok)
        v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw AppError(QStringLiteral("«%1» не является числом.").arg(text));
    return v;
}

qint64 TextToInteger(const QString& text) {
    bool ok = false;
    // The fixed base 10 reads "010" as ten. Blank text, decimals such as "1.0" and numbers beyond
    // 64 bits all fail and throw.
    const qint64 v = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        throw AppError(QStringLiteral("«%1» не является целым числом.").arg(text));
    return v;
}
