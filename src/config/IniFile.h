#pragma once
#include <QString>
#include <QStringList>
#include <vector>

// Classic Windows ini semantics: [Section], Key=Value taken raw to the end of the line (no escaping),
// case-insensitive section and key lookup, booleans as 1/0, UTF-8; existing sections and keys keep their
// order on rewrite. QSettings cannot do this (it escapes backslashes and non-ASCII keys, splits at commas).
class IniFile {
public:
    IniFile() = default;
    explicit IniFile(const QString& path); // loads when the file exists

    bool load(const QString& path);       // false when the file cannot be read (the content is then empty)
    void parse(QByteArray bytes);         // the bytes of a file, as load reads them
    void save(const QString& path) const; // creates the folder; throws AppError on failure
    QByteArray serialize() const;         // the bytes save writes
    void save() const { save(m_path); }
    const QString& path() const { return m_path; }

    bool hasSection(const QString& section) const;
    bool hasKey(const QString& section, const QString& key) const;
    QString readString(const QString& section, const QString& key, const QString& def = QString()) const;
    int readInteger(const QString& section, const QString& key, int def) const;
    bool readBool(const QString& section, const QString& key, bool def) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);
    void eraseSection(const QString& section);
    void deleteKey(const QString& section, const QString& key); // the section stays, even when empty

    QStringList sections() const;
    QStringList keys(const QString& section) const; // in file order

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };
    struct Line {
        enum Kind { IsOther, IsSection, IsEntry } kind = IsOther;
        QString name; // the section's or the key's
        QString value;
    };
    static Line parseLine(const QString& line);
    // A value as written after "key=", so that it reads back as itself.
    static QString valueText(const QString& key, QString value);
    Section* findSection(const QString& name);
    const Section* findSection(const QString& name) const;

    QString m_path;
    std::vector<Section> m_sections;
};
