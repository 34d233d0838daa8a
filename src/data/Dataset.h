#pragma once
#include <QHash>
#include <QMultiHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace db {
class Connection;
class Statement;
} // namespace db

class Dataset;
class DbError;

// Removes the handler it was made for when it goes (or on reset()); outliving the event is harmless.
class EventSubscription {
public:
    EventSubscription() = default;
    explicit EventSubscription(std::function<void()> remove) : m_remove(std::move(remove)) {}
    EventSubscription(EventSubscription&& o) noexcept : m_remove(std::move(o.m_remove)) {
        o.m_remove = nullptr;
    }
    EventSubscription& operator=(EventSubscription&& o) noexcept {
        if (this != &o) {
            reset();
            m_remove = std::move(o.m_remove);
            o.m_remove = nullptr;
        }
        return *this;
    }
    EventSubscription(const EventSubscription&) = delete;
    EventSubscription& operator=(const EventSubscription&) = delete;
    ~EventSubscription() { reset(); }
    void reset() {
        if (m_remove) {
            auto f = std::move(m_remove);
            m_remove = nullptr;
            f();
        }
    }

private:
    std::function<void()> m_remove;
};

// An event with any number of handlers, run in the order they were added. Nobody can replace or clear the
// handlers of others: each one is removed only by its own token. An exception from a handler stops the
// handlers after it and goes on to whoever raised the event.
template <typename... Args> class Event {
public:
    using Function = std::function<void(Args...)>;
    using Token = quint64;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    Token add(Function f) {
        const Token t = m_state->next++;
        m_state->entries.push_back({t, std::make_shared<Function>(std::move(f))});
        return t;
    }
    // Returns false when the token is not (or no longer) registered.
    bool remove(Token t) { return removeFrom(*m_state, t); }
    // add() whose handler goes away with the returned subscription.
    [[nodiscard]] EventSubscription subscribe(Function f) {
        const Token t = add(std::move(f));
        std::weak_ptr<State> weak = m_state;
        return EventSubscription([weak, t] {
            if (auto s = weak.lock())
                removeFrom(*s, t);
        });
    }
    bool isEmpty() const { return m_state->entries.empty(); }
    int count() const { return int(m_state->entries.size()); }
    explicit operator bool() const { return !isEmpty(); }

    void operator()(Args... args) const {
        const std::shared_ptr<State> state = m_state;
        const auto snapshot = state->entries; // handlers may add or remove handlers
        for (const Entry& e : snapshot) {
            const bool stillThere = std::any_of(state->entries.begin(), state->entries.end(),
                                                [&](const Entry& x) { return x.token == e.token; });
            if (stillThere)
                (*e.fn)(args...);
        }
    }

private:
    struct Entry {
        Token token;
        std::shared_ptr<Function> fn;
    };
    struct State {
        std::vector<Entry> entries;
        Token next = 1;
    };
    static bool removeFrom(State& s, Token t) {
        const auto it =
            std::find_if(s.entries.begin(), s.entries.end(), [t](const Entry& e) { return e.token == t; });
        if (it == s.entries.end())
            return false;
        s.entries.erase(it);
        return true;
    }
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Views of a dataset (grid models) follow it through this interface. Bulk changes (open, close,
// refresh, filter, and everything done while the dataset is frozen) arrive as one reset.
class DatasetListener {
public:
    virtual ~DatasetListener() = default;
    virtual void datasetAboutToReset(Dataset&) {}
    virtual void datasetReset(Dataset&) {}
    virtual void datasetRowAboutToBeInserted(Dataset&, int /*row*/) {}
    virtual void datasetRowInserted(Dataset&, int /*row*/) {}
    virtual void datasetRowAboutToBeRemoved(Dataset&, int /*row*/) {}
    virtual void datasetRowRemoved(Dataset&, int /*row*/) {}
    virtual void datasetRowChanged(Dataset&, int /*row*/) {}
    // Rows first..last (shown positions) read from the database and added at the end.
    virtual void datasetRowsAboutToBeAppended(Dataset&, int /*first*/, int /*last*/) {}
    virtual void datasetRowsAppended(Dataset&, int /*first*/, int /*last*/) {}
    virtual void datasetCurrentChanged(Dataset&, int /*row*/) {}
    virtual void datasetStateChanged(Dataset&) {}
    // The dataset is going away; drop every pointer to it.
    virtual void datasetDestroyed(Dataset&) {}
};

// The rows of one SELECT on the shared connection with a current row, an edit buffer, field events and
// write-back of posted rows to one table by key. Rows are numbered from 0 in the (filtered) order shown.
//
// Rows are read in packets: open and refresh read the first packet and keep the statement open; the rest
// comes when something needs it (moving past the rows read, recordCount, last, locate, a lookup into this
// dataset, editing). A failed open or refresh leaves the dataset exactly as it was. A dataset without an
// update table is read-only.
class Dataset {
public:
    enum class State { Inactive, Browse, Edit, Insert };
    enum class FieldType { Unknown, Integer, Float, Text, Blob };
    enum FieldFlag {
        NoFlags = 0,
        ReadOnly = 1,   // the user cannot change it (the program still may, e.g. the generated ID)
        NoWrite = 2,    // never written back to the update table
        Calculated = 4, // filled by onCalcFields; never written
        Lookup = 8      // filled from another dataset by key; never written
    };

    using Handler = std::function<void(Dataset&)>;
    using DatasetEvent = Event<Dataset&>;
    using GetTextHandler = std::function<QString(Dataset&, const QString& field)>;
    using SetTextHandler = std::function<void(Dataset&, const QString& field, const QString& text)>;

    explicit Dataset(db::Connection& conn, const QString& sql = QString());
    ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    db::Connection& connection() const { return m_conn; }
    QString sql() const { return m_sql; }
    // Replaces the statement; an open dataset is reopened with it.
    void setSql(const QString& sql);
    // A parameter of the statement, ":ID" or "ID"; bound at every open.
    void setParam(const QString& name, const QVariant& value);
    QVariant param(const QString& name) const;

    // Posted rows go to this table; keyFields "ID" or "ProductID;IngredientID". With autoIncKey the single
    // key is generated by the database: left out of INSERT while NULL, read back after it, never updated.
    void setUpdateTable(const QString& table, const QString& keyFields, bool autoIncKey = false);
    QString updateTable() const { return m_updateTable; }
    QStringList keyFields() const { return m_keyFields; }
    // Without an update table nothing can be written back: edit, insert, append and delete refuse.
    bool isReadOnly() const { return m_updateTable.isEmpty(); }

    // The database refusing a write (a constraint) raises DbError with SQLite's words; this handler may
    // give the words for the user instead (empty keeps SQLite's). SQLite's text and code stay in the error.
    enum class WriteKind { Insert, Update, Delete };
    using WriteErrorText = std::function<QString(const Dataset&, WriteKind, const DbError&)>;
    void setWriteErrorText(WriteErrorText f) { m_writeErrorText = std::move(f); }

    // Rows read per packet; 0 reads every row at open and refresh. Takes effect at the next open/refresh.
    void setPacketSize(int rows) { m_packetSize = rows < 0 ? 0 : rows; }
    int packetSize() const { return m_packetSize; }
    static constexpr int kDefaultPacketSize = 200;

    // Extra fields, declared before or after open; they survive reopen.
    void addCalculatedField(const QString& name, FieldType type = FieldType::Unknown);
    // name := sourceResultField of the row of source whose sourceKeyField equals this row's keyField.
    void addLookupField(const QString& name, const QString& keyField, Dataset* source,
                        const QString& sourceKeyField, const QString& sourceResultField);

    // Per-field settings by name (case-insensitive); kept across reopen.
    void setFieldFlags(const QString& name, int flags);
    int fieldFlags(const QString& name) const;
    void setFieldType(const QString& name, FieldType type);
    FieldType fieldType(const QString& name) const;
    void setGetTextHandler(const QString& name, GetTextHandler h);
    void setSetTextHandler(const QString& name, SetTextHandler h);
    // Picture for numbers in fieldText ("0.##"); empty means the general format.
    void setDisplayFormat(const QString& name, const QString& picture);

    // Events, each with any number of handlers (ds.onAfterScroll.add(...)). An exception from a handler of a
    // before-event stops the operation and leaves the dataset as it was.
    DatasetEvent onBeforeOpen;
    DatasetEvent onAfterOpen;
    // Around refresh(): before the rows are read again (after a pending row was posted), and after.
    DatasetEvent onBeforeRefresh;
    DatasetEvent onAfterRefresh;
    DatasetEvent onAfterScroll;
    DatasetEvent onNewRecord;
    DatasetEvent onBeforeInsert;
    DatasetEvent onBeforePost;
    DatasetEvent onAfterPost;
    DatasetEvent onBeforeDelete;
    DatasetEvent onAfterDelete;
    DatasetEvent onCalcFields;

    void open();
    void close();
    bool isOpen() const { return m_state != State::Inactive; }
    // Rereads the rows and returns to the current row by its key (by position without a key). On failure
    // (the file locked by another program, …) rows, fields and the current row stay as they were.
    void refresh();

    // Packets: whether rows remain to be read, read the next packet, read every remaining row.
    bool canFetchMore() const;
    void fetchMore();
    void fetchAll();
    // Rows shown that have been read so far (recordCount reads them all first).
    int fetchedCount() const { return int(m_view.size()); }

    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }
    bool isModified() const { return m_modified; }

    int fieldCount() const { return int(m_fields.size()); }
    QString fieldName(int i) const { return m_fields.at(i).name; }
    int fieldIndex(const QString& name) const; // -1 when absent
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }
    QStringList fieldNames() const;

    // Navigation. In edit or insert state the pending row is posted first; when that post is stopped
    // silently the move does not happen and SilentStop goes on to the caller.
    int recordCount() const;
    bool isEmpty() const { return !hasRow(0); }
    int recNo() const { return m_cur; } // -1 when empty
    void setRecNo(int row);
    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return m_eof || !hasRow(0); }
    bool bof() const { return m_bof || !hasRow(0); }
    bool locate(const QString& field, const QVariant& value, bool caseInsensitive = false);
    bool locate(const QStringList& fields, const QVariantList& values, bool caseInsensitive = false);
    // Shown row whose field equals value (the first one in shown order), -1 when none; the current row
    // stays. Uses a hash of the field kept until the rows are reread.
    int findRow(const QString& field, const QVariant& value, bool caseInsensitive = false) const;
    // resultField of the first row (in query order, filter ignored) whose keyField equals key; NULL when
    // none.
    QVariant lookupValue(const QString& keyField, const QVariant& key, const QString& resultField) const;

    // Editing needs an update table (AppError otherwise) and reads the remaining rows first.
    void edit();   // on an empty dataset this starts an insert
    void insert(); // new row before the current one
    void append(); // new row at the end
    // Writes the pending row. Returns false when before-post stopped it with SilentStop (the state is then
    // whatever the handler left, normally still edit/insert). Any other failure is thrown and the row stays
    // in edit/insert state with its values.
    bool post();
    void cancel();
    void deleteRecord();

    // Values of the current row (or of the row a calc/get-text handler is running for).
    QVariant fieldValue(const QString& name) const;
    bool isNull(const QString& name) const;
    QString fieldString(const QString& name) const { return fieldValue(name).toString(); }
    // Needs edit/insert state (except inside onCalcFields or a get-text handler, where it only changes
    // the row in memory). An empty text becomes NULL.
    void setFieldValue(const QString& name, const QVariant& value);
    void setNull(const QString& name) { setFieldValue(name, QVariant()); }
    // Value when editing began; NULL for a new row.
    QVariant oldValue(const QString& name) const;
    QString fieldText(const QString& name) const;
    void setFieldText(const QString& name, const QString& text);
    // Without a handler: the text as the field shows/accepts it by its type.
    QString defaultFieldText(const QString& name) const;
    void setDefaultFieldText(const QString& name, const QString& text);

    // Access by row for views, without moving the current row.
    QVariant valueAt(int row, int field) const;
    QString textAt(int row, int field) const;

    // Local filter: field LIKE pattern (% any run, _ one character), nothing else is special.
    void setFilter(const QString& field, const QString& pattern, bool caseSensitive);
    // Local filter on typed text: rows whose field contains text; no character of it is special.
    void setContainsFilter(const QString& field, const QString& text, bool caseSensitive);
    // The same over several fields: rows where any of them contains the text.
    void setContainsFilter(const QStringList& fields, const QString& text, bool caseSensitive);
    void clearFilter();
    bool isFiltered() const { return !m_filterFields.isEmpty(); }

    // Freezes the views: between the outermost begin and end they see nothing, then one reset.
    void beginUpdate();
    void endUpdate();
    bool isUpdating() const { return m_updateCount > 0; }

    void addListener(DatasetListener* l);
    void removeListener(DatasetListener* l);

private:
    using Row = QVector<QVariant>;
    struct FieldConfig {
        int flags = NoFlags;
        FieldType type = FieldType::Unknown;
        bool typeSet = false;
        GetTextHandler getText;
        SetTextHandler setText;
        QString displayFormat;
    };
    struct Field {
        QString name;
        FieldType type = FieldType::Unknown;
        bool fromQuery = true;
    };
    struct ExtraField {
        QString name;
        FieldType type = FieldType::Unknown;
        bool lookup = false;
        QString keyField;
        Dataset* source = nullptr;
        QString sourceKey;
        QString sourceResult;
    };
    class RowContext;
    // Hash of one field's values over every row read: canonical text -> index in m_rows.
    struct KeyIndex {
        int field = -1;
        bool caseInsensitive = false;
        QMultiHash<QString, int> rows;
    };
    // Everything a read replaces; swapped out before a read and back in when the read fails.
    struct Content;
    void swapContent(Content& c);

    int requireField(const QString& name) const;
    const FieldConfig* config(const QString& name) const;
    int flagsOf(int field) const;
    const Row& currentRow() const;
    void prepareStatement();
    // Reads up to maxRows rows (0: all) of the open statement; false when none were left.
    bool fetchRows(int maxRows, bool notifyViews);
    // Reads packets until the shown row exists; false when there is no such row.
    bool hasRow(int row) const;
    void readAll() const;
    void inferTypes(size_t fromRow);
    void fillExtras(Row& row);
    void recalcEditBuffer();
    void checkBrowseMode();
    void checkWritable() const;
    void moveTo(int row);
    void rebuildView();
    void applyFilter(const QStringList& fields, const QString& pattern, bool caseSensitive,
                     bool literal = false);
    bool filterActive() const;
    bool rowMatchesFilter(const Row& row) const;
    bool keyOf(const Row& row, QVariantList& out) const;
    const KeyIndex& keyIndex(int field, bool caseInsensitive) const;
    void indexRow(int rowIndex, bool add);
    void dropIndexes();
    int viewPosOf(int rowIndex) const;
    void viewChanged() { m_viewPosValid = false; }
    void writeInsert();
    void writeUpdate();
    void writeDelete(const Row& row);
    // Runs one write; a database refusal comes out in the words m_writeErrorText gives for it.
    void runWrite(WriteKind kind, const std::function<void()>& write);
    void setState(State s);
    void startInsert(int position);
    QVariant toFieldValue(int field, const QString& text) const;

    template <typename F> void notify(F f) {
        if (m_updateCount > 0)
            return;
        const auto copy = m_listeners;
        for (DatasetListener* l : copy)
            f(*l);
    }
    void notifyCurrent();

    db::Connection& m_conn;
    QString m_sql;
    QHash<QString, QVariant> m_params; // key ":name" lower-case
    QHash<QString, QString> m_paramNames;
    QString m_updateTable;
    QStringList m_keyFields;
    bool m_autoInc = false;
    int m_packetSize = kDefaultPacketSize;
    WriteErrorText m_writeErrorText;

    QHash<QString, FieldConfig> m_config; // key lower-case
    std::vector<ExtraField> m_extras;
    std::vector<Field> m_fields;
    QHash<QString, int> m_fieldIndex; // lower-case name -> index

    std::vector<Row> m_rows;                  // every row read (and posted), in query order
    std::vector<int> m_view;                  // rows shown, as indexes into m_rows
    std::unique_ptr<db::Statement> m_pending; // the open statement while rows remain to be read
    int m_cur = -1;
    bool m_eof = true;
    bool m_bof = true;

    // Built on demand over all rows; empty while rows remain to be read.
    mutable std::vector<KeyIndex> m_indexes;
    mutable std::vector<int> m_viewPos; // index in m_rows -> shown position or -1
    mutable bool m_viewPosValid = false;

    State m_state = State::Inactive;
    Row m_buffer; // edit/insert buffer
    Row m_old;    // values when editing began
    bool m_modified = false;
    int m_insertRow = -1; // index in m_rows of the row being inserted

    QStringList m_filterFields; // a row is shown when any of them matches
    QString m_filterPattern;
    bool m_filterCaseSensitive = false;
    bool m_filterLiteral = false; // pattern is plain text to find, not a LIKE pattern

    int m_updateCount = 0;
    std::vector<DatasetListener*> m_listeners;

    mutable const Row* m_ctxRead = nullptr; // row a calc/get-text handler is running for
    mutable Row* m_ctxWrite = nullptr;
};

// SQL LIKE without an escape character: % matches any run, _ one character, everything else itself.
// Case-insensitive matching folds every letter (Cyrillic too).
bool LikeMatch(const QString& text, const QString& pattern, bool caseSensitive);

// Number typed in a field with the program's decimal separator; throws AppError when it is not one.
double TextToFloat(const QString& text);
qint64 TextToInteger(const QString& text);
