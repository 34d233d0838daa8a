/*
 * Narrows a picker catalog to what was typed: one loop puts each match in the first of three lists
 * it fits, so no entry shows twice, and joining them ranks the result.
 */
#include "documents/PickerFilter.h"

QList<TPickerItem> FilterPickerItems(const QList<TPickerItem>& catalog, const QString& typed) {
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return catalog;

    QList<TPickerItem> equal, starting, containing;
    for (const TPickerItem& item : catalog) {
        if (item.Text.compare(t, Qt::CaseInsensitive) == 0)
            equal << item;
        else if (item.Text.startsWith(t, Qt::CaseInsensitive))
            starting << item;
        else if (item.Text.contains(t, Qt::CaseInsensitive))
            containing << item;
    }
    return equal + starting + containing;
}
