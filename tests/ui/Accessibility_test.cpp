#include "UiWindowCatalogue.h"
#include "catalog/uRecipeEditForm.h"
#include "ui/GridItemPicker.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {
bool isInput(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) ||
           // the dashboard's tiles and cards take the keyboard focus and open a section
           (w->inherits("TFluentPanel") && (w->focusPolicy() & Qt::TabFocus));
}

// The inner edit of a combo or spin box is named through its container.
bool isInnerPart(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
            qobject_cast<const QAbstractItemView*>(p))
            return true;
    return false;
}
// What a screen reader says for the control: its own accessible name, else the label linked to it;
// a button also goes by its caption. (On Linux a combo box "names" itself by its current text, which is
// why the label relation is read rather than the Name text.)
QString spokenName(QWidget* w) {
    if (!w->accessibleName().trimmed().isEmpty())
        return w->accessibleName();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    if (!a)
        return {};
    for (const auto& rel : a->relations(QAccessible::Label))
        if (const QString t = rel.first->text(QAccessible::Name).trimmed(); !t.isEmpty())
            return t;
    if (qobject_cast<QAbstractButton*>(w))
        return a->text(QAccessible::Name).trimmed();
    return {};
}
bool hasCyrillic(const QString& s) {
    for (const QChar c : s)
        if (c.script() == QChar::Script_Cyrillic)
            return true;
    return false;
}

// Whether a screen reader walking down from the interface meets the object.
bool reachable(QAccessibleInterface* from, const QObject* target, int depth = 0) {
    if (!from || depth > 40)
        return false;
    if (from->object() == target)
        return true;
    for (int i = 0; i < from->childCount(); ++i)
        if (reachable(from->child(i), target, depth + 1))
            return true;
    return false;
}

// The control is in the window's accessibility tree, found from its parent and from the window, with
// the role and a Russian name a screen reader announces.
void expectPublished(QWidget* window, QWidget* control, QAccessible::Role role) {
    ASSERT_TRUE(control->isVisible());
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), role);
    const QString name = a->text(QAccessible::Name);
    EXPECT_TRUE(hasCyrillic(name)) << "name: " << name.toStdString();
    QAccessibleInterface* parent = a->parent();
    ASSERT_NE(parent, nullptr);
    EXPECT_GE(parent->indexOfChild(a), 0) << "its parent does not list it";
    EXPECT_TRUE(reachable(QAccessible::queryAccessibleInterface(window), control))
        << "not found from the window";
    // Focus is reported on it, not on the grid cell under it.
    EXPECT_TRUE(control->hasFocus());
    QAccessibleInterface* focus = QAccessible::queryAccessibleInterface(window)->focusChild();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->object(), control);
}

std::unique_ptr<QWidget> make(const UiWindowCatalogue& catalogue, const QString& name) {
    for (const auto& entry : catalogue.entries())
        if (entry.name == name)
            return entry.make();
    return nullptr;
}

void showActive(QWidget* w) {
    w->show();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}
} // namespace

TEST(Accessibility, AnOpenItemPickerAndTheRecipeUnitListAreInTheTree) {
    UiWindowCatalogue catalogue;
    {
        SCOPED_TRACE("item picker of the purchase window");
        std::unique_ptr<QWidget> window = make(catalogue, QStringLiteral("TFmPurchaseEdit"));
        ASSERT_NE(window, nullptr);
        showActive(window.get());
        auto* picker = window->findChild<TGridItemPicker*>();
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(picker->openAt(0));
        expectPublished(window.get(), picker->editor(), QAccessible::EditableText);
        EXPECT_TRUE(reachable(QAccessible::queryAccessibleInterface(window.get()), picker->list()));
        picker->hidePicker();
    }
    {
        SCOPED_TRACE("unit list of the recipe editor");
        std::unique_ptr<QWidget> window = make(catalogue, QStringLiteral("TFmRecipeEdit"));
        ASSERT_NE(window, nullptr);
        auto* recipe = qobject_cast<TFmRecipeEdit*>(window.get());
        ASSERT_NE(recipe, nullptr);
        showActive(window.get());
        auto* grid = window->findChild<QTableWidget*>(QStringLiteral("gridRecipe"));
        ASSERT_NE(grid, nullptr);
        TGridItemPicker::SetCellItem(grid, 0, 1, QStringLiteral("Мука пшеничная высший сорт (кг)"), 0);
        grid->item(0, 2)->setText(QStringLiteral("кг"));
        ASSERT_TRUE(recipe->OpenUnitPicker(0));
        recipe->UnitPicker()->hidePopup();
        recipe->UnitPicker()->setFocus();
        expectPublished(window.get(), recipe->UnitPicker(), QAccessible::ComboBox);
        {
            SCOPED_TRACE("the recipe editor's ingredient picker");
            ASSERT_TRUE(recipe->IngredientPicker()->openAt(0));
            expectPublished(window.get(), recipe->IngredientPicker()->editor(), QAccessible::EditableText);
        }
    }
}

TEST(Accessibility, EveryInputButtonAndGridOfEveryWindowHasAName) {
    UiWindowCatalogue catalogue;
    for (const auto& entry : catalogue.entries()) {
        SCOPED_TRACE(entry.name.toStdString());
        std::unique_ptr<QWidget> window = entry.make();
        int checked = 0;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!isInput(w) || isInnerPart(w) || !w->isVisibleTo(window.get()))
                continue;
            ++checked;
            EXPECT_FALSE(spokenName(w).isEmpty())
                << w->metaObject()->className() << " " << w->objectName().toStdString() << " has no name";
        }
        EXPECT_GT(checked, 0);
    }
}
