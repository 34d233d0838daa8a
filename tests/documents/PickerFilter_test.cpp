/*
 * Checks which catalog entries FilterPickerItems returns for a typed text, and in what order.
 * Entries equal to the text come first, then those starting with it, then those merely containing
 * it, with letter case ignored and catalog order kept inside each group. Small helpers turn plain
 * texts into items and back, so the cases can be written as lists of strings.
 */
#include "TestSupport.h"
#include "documents/PickerFilter.h"

#include <gtest/gtest.h>

namespace {

// IDs simply count up from 10; textsOf drops them again, so these cases depend on texts and order
// alone.
QList<TPickerItem> catalogOf(const QStringList& texts) {
    QList<TPickerItem> out;
    qint64 id = 10;
    for (const QString& t : texts)
        out << TPickerItem{id++, t};
    return out;
}

QStringList textsOf(const QList<TPickerItem>& items) {
    QStringList out;
    for (const TPickerItem& i : items)
        out << i.Text;
    return out;
}

struct FilterCase {
    const char* name;
    QStringList catalog;
    QString typed;
    QStringList expected;
};

} // namespace

TEST(FilterPickerItems, EqualThenStartsWithThenContainsEachInCatalogOrder) {
    const QStringList sweets{"Ванильный сахар", "Мука", "Сахар", "Сахарная пудра"};
    const std::vector<FilterCase> cases = {
        {"typing сахар", sweets, "сахар", {"Сахар", "Сахарная пудра", "Ванильный сахар"}},
        {"empty text lists everything", sweets, "", sweets},
        {"blank text lists everything", sweets, "   ", sweets},
        {"typed text is trimmed", sweets, "  мука ", {"Мука"}},
        {"nothing matches", sweets, "соль", {}},
        {"equal entry first although later in the catalog",
         {"Сахарная пудра", "Тростниковый сахар", "Сахар"},
         "САХАР",
         {"Сахар", "Сахарная пудра", "Тростниковый сахар"}},
        {"each pass keeps catalog order",
         {"Какао тёртое", "какао", "Масло какао", "Какао-порошок", "КАКАО"},
         "Какао",
         {"какао", "КАКАО", "Какао тёртое", "Какао-порошок", "Масло какао"}},
        {"Latin letters ignore case too", {"xAB", "Ab", "ABc"}, "ab", {"Ab", "ABc", "xAB"}},
        {"Ё is folded as a letter case", {"Ёлка", "ёлочная игрушка"}, "ЁЛ", {"Ёлка", "ёлочная игрушка"}},
        {"text in the middle of a word", {"Мука (кг)", "Молоко (л)"}, "(л", {"Молоко (л)"}},
    };
    // Whole lists are compared, so a missing, repeated or misplaced entry fails the case.
    for (const FilterCase& c : cases)
        EXPECT_EQ(textsOf(FilterPickerItems(catalogOf(c.catalog), c.typed)), c.expected) << c.name;
}

TEST(FilterPickerItems, EntriesKeepTheirIDsAndSameTextsStayApart) {
    // Two catalog items may show the same text; the picker must not merge them.
    const QList<TPickerItem> catalog{
        {7, "Масло (кг)"}, {3, "Мак (кг)"}, {9, "Масло (кг)"}, {4, "Сливочное масло"}};
    // Typing "масло" equals no entry: 7 and 9 start with it and 4 contains it. The longer "масло
    // (кг)" equals both 7 and 9, and 4 drops out.
    const QList<TPickerItem> expected{{7, "Масло (кг)"}, {9, "Масло (кг)"}, {4, "Сливочное масло"}};
    EXPECT_EQ(FilterPickerItems(catalog, "масло (кг)"), expected.mid(0, 2));
    EXPECT_EQ(FilterPickerItems(catalog, "масло"), expected);
}
