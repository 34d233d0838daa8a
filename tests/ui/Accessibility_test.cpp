#include "UiWindowCatalogue.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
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
} // namespace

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
