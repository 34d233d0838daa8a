#pragma once
#include <QList>
#include <QString>

// One entry of a document grid's item picker: the catalog item's ID and the text the list shows.
struct TPickerItem {
    qint64 ID = 0;
    QString Text;
    bool operator==(const TPickerItem&) const = default;
};

// The picker's list for a typed text. An empty (or blank) text gives the whole catalog. Otherwise three
// passes over the catalog, each keeping catalog order: entries equal to the text, then entries starting
// with it, then entries containing it; letter case is ignored (Cyrillic included) and the text is trimmed.
QList<TPickerItem> FilterPickerItems(const QList<TPickerItem>& catalog, const QString& typed);
