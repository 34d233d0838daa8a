/*
 * Keeps an ini file in memory as an ordered vector of sections, each with an ordered vector of
 * entries, and converts it from and to bytes. Reading decodes the bytes, splits them into lines
 * and lets parseLine classify each one; serialize goes the other way, and valueText asks parseLine
 * again whether a value needs quotes. Lookups are linear scans that ignore case and stop at the
 * first match. The write and delete methods touch memory only, so a change reaches the disk when
 * save is called. Comment lines and unrecognised lines are not kept, so a load followed by a save
 * drops them.
 */
#include "config/IniFile.h"

#include "common/AppError.h"
#include "config/uAppConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>

namespace {
// Files written by older versions may be in the ANSI code page instead of UTF-8.
QString decodeIniText(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end of the bytes an error too. One bad sequence
    // anywhere sends the whole file through the 1251 table, so a text never mixes the two
    // encodings.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(bytes);
    return utf8.hasError() ? Windows1251ToUnicode(bytes) : text;
}

// Like the Windows API: one pair of matching quotes around a value is not part of it.
QString unquote(const QString& value) {
    // The length test keeps a lone quote as it is, since its first and last characters are the
    // same one. `""` becomes empty, and `""a""` loses only the outer pair and becomes `"a"`.
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}
} // namespace

IniFile::IniFile(const QString& path) {
    load(path);
}

bool IniFile::load(const QString& path) {
    // Set before the file is opened, so that save() without a path works after a failed load and
    // creates the file there.
    m_path = path;
    m_sections.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    parse(f.readAll());
    return true;
}

void IniFile::parse(QByteArray bytes) {
    m_sections.clear();
    // Left in place, the mark would become three ordinary characters in the 1251 fallback, and a
    // header on the first line would no longer start with a bracket.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QString text = decodeIniText(bytes);
    // Case-folded names seen so far: a long file reads in linear time.
    QHash<QString, size_t> sectionIndex;
    QSet<QString> keysSeen;
    // Stays null until the first header, so entries above it belong to no section and are skipped.
    Section* current = nullptr;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const Line parsed = parseLine(line);
        if (parsed.kind == Line::IsSection) {
            const QString folded = parsed.name.toCaseFolded();
            // A header that comes up again, in whatever case, continues the section already stored
            // under its first spelling.
            const auto found = sectionIndex.constFind(folded);
            if (found == sectionIndex.cend()) {
                sectionIndex.insert(folded, m_sections.size());
                m_sections.push_back({parsed.name, {}});
            }
            // The map holds indexes because push_back may move the sections. The pointer is taken
            // afresh at each header and stays valid until the next one, as the vector does not
            // grow in between.
            current = &m_sections[sectionIndex.value(folded)];
            continue;
        }
        if (parsed.kind != Line::IsEntry || !current)
            continue;
        // The first occurrence wins, like the Windows API.
        const QString seen = current->name.toCaseFolded() + QLatin1Char('\n') + parsed.name.toCaseFolded();
        // The line feed is a separator that neither name can contain, so section "a" with key "bc"
        // and section "ab" with key "c" stay apart.
        if (!keysSeen.contains(seen)) {
            keysSeen.insert(seen);
            current->entries.push_back({parsed.name, parsed.value});
        }
    }
}

IniFile::Line IniFile::parseLine(const QString& line) {
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
        return {};
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return {Line::IsSection, t.mid(1, t.size() - 2).trimmed(), QString()};
    // Only the first equals sign splits: "Folder = a=b" gives key "Folder" and value "a=b". A sign
    // at position 0 leaves no key, and the line is ignored.
    const int eq = int(line.indexOf(QLatin1Char('=')));
    const QString key = eq > 0 ? line.left(eq).trimmed() : QString();
    if (key.isEmpty())
        return {};
    return {Line::IsEntry, key, unquote(line.mid(eq + 1).trimmed())};
}

QString IniFile::valueText(const QString& key, QString value) {
    // One line per value: a line feed would end it and start another key or section.
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Written raw when it reads back as itself; otherwise (blanks at an end, quotes around it, a line that
    // would read as a section) in one pair of quotes, which a reader takes off again, as the Windows API
    // does.
    const Line raw = parseLine(key + QLatin1Char('=') + value);
    // For the value " x" the trial line reads back as "x", so it is written as `" x"`. With key
    // "[a" and value "b]" the trial line would be a header; the closing quote prevents that.
    if (raw.kind == Line::IsEntry && raw.value == value)
        return value;
    return QLatin1Char('"') + value + QLatin1Char('"');
}

QByteArray IniFile::serialize() const {
    QString text;
    for (const Section& s : m_sections) {
        text += QLatin1Char('[') + s.name + QStringLiteral("]\r\n");
        for (const Entry& e : s.entries)
            text += e.key + QLatin1Char('=') + valueText(e.key, e.value) + QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    // Always UTF-8 without a mark, so a file read through the 1251 fallback changes its encoding
    // at the next save. parse skips the blank line after each section.
    return text.toUtf8();
}

void IniFile::save(const QString& path) const {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target in commit, so a failed save
    // leaves the former settings intact. A folder that could not be created shows up here as a
    // failed open.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(serialize()) < 0 || !f.commit())
        throw AppError(
            QStringLiteral("Не удалось записать файл настроек:\r\n%1\r\n%2").arg(path, f.errorString()));
}

IniFile::Section* IniFile::findSection(const QString& name) {
    for (Section& s : m_sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

const IniFile::Section* IniFile::findSection(const QString& name) const {
    // The cast only shares the search; the non-const overload changes nothing itself.
    return const_cast<IniFile*>(this)->findSection(name);
}

bool IniFile::hasSection(const QString& section) const {
    return findSection(section) != nullptr;
}

bool IniFile::hasKey(const QString& section, const QString& key) const {
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

// The default stands for a missing key only: a key with nothing after the equals sign returns an
// empty string.
QString IniFile::readString(const QString& section, const QString& key, const QString& def) const {
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return e.value;
    return def;
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const {
    // "$1F" and "0x1F" both give 31. Empty text, trailing letters as in "12abc" and numbers
    // outside the int range give the default.
    QString v = readString(section, key, QString()).trimmed();
    bool ok = false;
    int n = 0;
    if (v.startsWith(QLatin1Char('$')))
        n = v.mid(1).toInt(&ok, 16);
    else if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        n = v.mid(2).toInt(&ok, 16);
    else
        n = v.toInt(&ok);
    return ok ? n : def;
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const {
    // Any number but 0 is true; a word such as "true" is no number and yields the default.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    Section* s = findSection(section);
    if (!s) {
        m_sections.push_back({section, {}});
        s = &m_sections.back();
    }
    // An existing entry keeps its place and the spelling of its key. New keys go to the end of the
    // section, new sections to the end of the file.
    for (Entry& e : s->entries)
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = value;
            return;
        }
    s->entries.push_back({key, value});
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::eraseSection(const QString& section) {
    for (auto it = m_sections.begin(); it != m_sections.end(); ++it)
        if (it->name.compare(section, Qt::CaseInsensitive) == 0) {
            m_sections.erase(it);
            // Leaving at once matters, as erase has invalidated the iterator. One removal is
            // enough because parse and writeString never store a section name twice.
            return;
        }
}

void IniFile::deleteKey(const QString& section, const QString& key) {
    if (Section* s = findSection(section))
        std::erase_if(s->entries,
                      [&](const Entry& e) { return e.key.compare(key, Qt::CaseInsensitive) == 0; });
}

QStringList IniFile::keys(const QString& section) const {
    QStringList l;
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            l << e.key;
    return l;
}

QStringList IniFile::sections() const {
    QStringList l;
    for (const Section& s : m_sections)
        l << s.name;
    return l;
}
