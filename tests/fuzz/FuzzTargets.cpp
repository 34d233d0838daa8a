#include "FuzzTargets.h"

#include "common/AppError.h"
#include "common/Format.h"
#include "config/IniFile.h"
#include "config/uAppConfig.h"
#include "data/Dataset.h"
#include "documents/DocShared.h"
#include "documents/PickerFilter.h"
#include "platform/Environment.h"
#include "platform/Paths.h"

#include <QSet>
#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <sqlite3.h>

namespace {

void require(bool ok, const char* rule) {
    if (!ok)
        throw FuzzFailure(rule);
}

QString text(const uint8_t* data, size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

// SQLite's own LIKE, letter case significant (the matcher's reference), without an escape character.
bool sqliteLike(const QString& value, const QString& pattern) {
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        sqlite3_open(":memory:", &d);
        sqlite3_exec(d, "pragma case_sensitive_like = on", nullptr, nullptr, nullptr);
        return d;
    }();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "select ?1 like ?2", -1, &st, nullptr);
    const QByteArray v = value.toUtf8(), p = pattern.toUtf8();
    sqlite3_bind_text(st, 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, p.constData(), int(p.size()), SQLITE_TRANSIENT);
    const bool match = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 1;
    sqlite3_finalize(st);
    return match;
}

} // namespace

// A typed number: whatever it reads as, the program can keep it to the kopeck, show it and read back what
// it shows in an editing cell.
void FuzzDecimal(const uint8_t* data, size_t size) {
    const QString typed = text(data, size);
    double value = 0;
    const bool ok = TryParseDecimal(typed, value);
    const std::optional<double> other = TryParseDecimal(typed);
    require(ok == other.has_value() && (!ok || *other == value), "the two forms of the reader disagree");
    if (!ok)
        return;
    require(std::isfinite(value), "a number that is not finite was read");
    require(std::isfinite(RoundMoney(value)), "the amount read does not round to kopecks");
    for (const QChar separator : {QLatin1Char(','), QLatin1Char('.')}) {
        Fmt::setDecimalSeparator(separator);
        double back = 0;
        require(TryParseDecimal(EditNumberText(value), back),
                "the editing text of a number does not read back");
        require(std::fabs(back - value) <= std::fabs(value) * 1e-14,
                "the editing text reads back another number");
        require(TryParseDecimal(DisplayNumber(value), back), "the shown text of a number does not read back");
        require(std::fabs(back - value) <= 0.005 + std::fabs(value) * 1e-14,
                "the shown text is more than half a kopeck off");
    }
    Fmt::setDecimalSeparator(QLatin1Char(','));
}

// A settings file: what is read is written back so that it reads the same, and a value the program
// writes reads back as written without touching any other key.
void FuzzIniFile(const uint8_t* data, size_t size) {
    IniFile ini;
    ini.parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const auto same = [](const IniFile& a, const IniFile& b) {
        if (a.sections() != b.sections())
            return false;
        for (const QString& s : a.sections()) {
            if (a.keys(s) != b.keys(s))
                return false;
            for (const QString& k : a.keys(s))
                if (a.readString(s, k) != b.readString(s, k) || !b.hasKey(s, k))
                    return false;
        }
        return true;
    };
    IniFile again;
    again.parse(ini.serialize());
    require(same(ini, again), "a settings file does not read back as it was read");

    // The input's first line as a value the program writes (a receiver's name, a folder).
    QString value = text(data, size);
    value = value.left(value.indexOf(QLatin1Char('\n')));
    IniFile written = ini;
    written.writeString(QStringLiteral("PurchaseDocs"), QStringLiteral("ReceiverName"), value);
    IniFile reread;
    reread.parse(written.serialize());
    require(reread.readString(QStringLiteral("PurchaseDocs"), QStringLiteral("ReceiverName")) == value,
            "a written value reads back as another");
    written.deleteKey(QStringLiteral("PurchaseDocs"), QStringLiteral("ReceiverName"));
    reread.deleteKey(QStringLiteral("PurchaseDocs"), QStringLiteral("ReceiverName"));
    require(same(written, reread), "writing a value changed another key");
}

// A filter pattern (first line) and a text (the rest): with letter case significant the matcher agrees
// with SQLite's LIKE; without it, a text always matches itself and anything around it.
void FuzzLikeMatch(const uint8_t* data, size_t size) {
    const QString input = text(data, size);
    const qsizetype cut = input.indexOf(QLatin1Char('\n'));
    const QString pattern = cut < 0 ? input : input.left(cut);
    const QString value = cut < 0 ? QString() : input.mid(cut + 1);
    if (!pattern.contains(QChar(0)) && !value.contains(QChar(0)))
        require(LikeMatch(value, pattern, true) == sqliteLike(value, pattern),
                "the matcher and SQLite's LIKE disagree");
    QString literal = value;
    literal.remove(QLatin1Char('%')).remove(QLatin1Char('_'));
    require(LikeMatch(literal, literal, false), "a text does not match itself");
    require(LikeMatch(QStringLiteral("ab") + literal + QStringLiteral("cd"),
                      QStringLiteral("%") + literal + QStringLiteral("%"), false),
            "a text is not found inside another");
    require(LikeMatch(value, QStringLiteral("%"), false), "% does not match everything");
}

// A database folder as typed or stored (first byte: 0 a Windows machine, 1 a Posix one): refused with an
// AppError, or an absolute folder that normalises to itself again.
void FuzzDatabaseFolder(const uint8_t* data, size_t size) {
    if (size == 0)
        return;
    static QTemporaryDir root;
    const platform::PathFlavour flavour =
        data[0] % 2 ? platform::PathFlavour::Posix : platform::PathFlavour::Windows;
    platform::FakeEnvironment machine(flavour, root.path());
    if (flavour == platform::PathFlavour::Windows) {
        machine.setVariable(QStringLiteral("PUBLIC"), QStringLiteral("C:\\Users\\Public"));
        machine.setVariable(QStringLiteral("ProgramData"), QStringLiteral("C:\\ProgramData"));
        machine.setVariable(QStringLiteral("LOCALAPPDATA"), QStringLiteral("C:\\Users\\u\\AppData\\Local"));
        machine.setProgramFolder(QStringLiteral("C:\\Program Files\\Crumbel\\"));
        machine.setDocumentsFolder(QStringLiteral("C:\\Users\\u\\Documents"));
        machine.setCurrentFolder(QStringLiteral("C:\\Users\\u"));
    } else {
        machine.setVariable(QStringLiteral("HOME"), QStringLiteral("/home/u"));
        machine.setProgramFolder(QStringLiteral("/opt/crumbel"));
        machine.setDocumentsFolder(QStringLiteral("/home/u/Documents"));
        machine.setCurrentFolder(QStringLiteral("/home/u"));
    }
    const platform::ScopedEnvironment scope(&machine);
    const QString typed = text(data + 1, size - 1);
    QString folder;
    try {
        folder = NormalizeDatabaseFolder(typed);
    } catch (const AppError&) {
        return;
    }
    require(!folder.isEmpty() && platform::isRooted(folder), "a database folder that is not absolute");
    require(!platform::drivePart(folder).isEmpty() || flavour == platform::PathFlavour::Posix,
            "a Windows database folder without a drive");
    QString again;
    try {
        again = NormalizeDatabaseFolder(folder);
    } catch (const AppError&) {
        require(false, "a normalised database folder is refused");
    }
    require(platform::samePath(again, folder), "a normalised database folder normalises to another");
    require(DatabaseFileOf(typed) == DatabaseFileOf(folder),
            "the database file depends on how the folder was written");
}

// A stored document date: a valid date always (the default when unreadable); a date the program stores
// reads back as itself, and a text that starts with one is that date unless it is a whole ISO date-time.
void FuzzStoredDate(const uint8_t* data, size_t size) {
    const QDate fallback(2000, 1, 1);
    const QString stored = text(data, size);
    const QDate read = ParseStoredDate(stored, fallback);
    require(read.isValid(), "an invalid date was read");
    if (size >= 4) {
        const QDate made(1 + (data[0] | data[1] << 8) % 9999, 1 + data[2] % 12, 1 + data[3] % 31);
        if (made.isValid())
            require(ParseStoredDate(StoredDateText(made), fallback) == made,
                    "a stored date reads back as another");
    }
    const QString t = stored.trimmed();
    if (t.size() >= 10 && !QDateTime::fromString(t, Qt::ISODate).isValid()) {
        bool plain = t[4] == QLatin1Char('-') && t[7] == QLatin1Char('-');
        for (const int i : {0, 1, 2, 3, 5, 6, 8, 9})
            plain = plain && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9');
        const QDate lead(t.left(4).toInt(), t.mid(5, 2).toInt(), t.mid(8, 2).toInt());
        if (plain && lead.isValid())
            require(read == lead, "a text starting with a date reads as another date");
    }
}

// A typed text (first line) over a catalog (one entry a line): the whole catalog for a blank text;
// otherwise exactly the entries that contain the text, each once, the equal ones first, then those that
// start with it, then the rest, each group in catalog order.
void FuzzPickerFilter(const uint8_t* data, size_t size) {
    const QStringList lines = text(data, size).split(QLatin1Char('\n'));
    QList<TPickerItem> catalog;
    for (qsizetype i = 1; i < lines.size(); ++i)
        catalog.push_back({qint64(i), lines[i]});
    const QString typed = lines.front();
    const QList<TPickerItem> shown = FilterPickerItems(catalog, typed);
    const QString t = typed.trimmed();
    if (t.isEmpty()) {
        require(shown == catalog, "a blank text does not show the whole catalog");
        return;
    }
    const auto rank = [&t](const TPickerItem& item) {
        return item.Text.compare(t, Qt::CaseInsensitive) == 0 ? 0
               : item.Text.startsWith(t, Qt::CaseInsensitive) ? 1
                                                              : 2;
    };
    QSet<qint64> seen;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        require(shown[i].ID >= 1 && shown[i].ID <= catalog.size() && shown[i] == catalog[shown[i].ID - 1],
                "an entry that is not in the catalog");
        require(!seen.contains(shown[i].ID), "an entry shown twice");
        seen.insert(shown[i].ID);
        require(shown[i].Text.contains(t, Qt::CaseInsensitive), "an entry without the typed text");
        if (i > 0)
            require(rank(shown[i - 1]) < rank(shown[i]) ||
                        (rank(shown[i - 1]) == rank(shown[i]) && shown[i - 1].ID < shown[i].ID),
                    "entries out of order");
    }
    for (const TPickerItem& item : catalog)
        require(seen.contains(item.ID) || !item.Text.contains(t, Qt::CaseInsensitive),
                "an entry with the typed text is missing");
}

const std::vector<FuzzTarget>& FuzzTargets() {
    static const std::vector<FuzzTarget> targets = {
        {"decimal", FuzzDecimal},       {"ini", FuzzIniFile},           {"like", FuzzLikeMatch},
        {"folder", FuzzDatabaseFolder}, {"storeddate", FuzzStoredDate}, {"picker", FuzzPickerFilter},
    };
    return targets;
}
