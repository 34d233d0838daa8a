#pragma once
// Checks shared by the tests of the login and user administration windows.
#include "access/uLoginForm.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOption>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <string>

// The character the edit masks input with, as its style (style sheets included) answers it now.
inline QChar PasswordMaskOf(const QLineEdit* edit) {
    QStyleOption opt;
    opt.initFrom(edit);
    return QChar(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &opt, edit));
}

// A password edit shows one "*" per typed character.
inline void ExpectStarMasked(QLineEdit* edit) {
    ASSERT_NE(edit, nullptr);
    SCOPED_TRACE(edit->objectName().toStdString());
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(PasswordMaskOf(edit), QLatin1Char('*'));
    const QString kept = edit->text();
    edit->setText(QStringLiteral("ab1"));
    EXPECT_EQ(edit->displayText(), QStringLiteral("***"));
    edit->setText(kept);
}

namespace access_checks {
inline bool isControl(const QWidget* w) {
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QAbstractScrollArea*>(w);
}

inline void checkChildren(QWidget* parent) {
    QList<QWidget*> shown;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow() || !w->isVisible())
            continue;
        shown << w;
        const std::string name =
            (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName())
                .toStdString();
        EXPECT_TRUE(parent->rect().contains(w->geometry()))
            << name << " leaves its parent " << parent->objectName().toStdString();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->wordWrap())
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << name << " is cut off";
            else
                EXPECT_GE(label->width(), label->sizeHint().width()) << name << " is cut off";
        }
        // The inner parts of views and combo boxes are their own business.
        if (!qobject_cast<QAbstractScrollArea*>(w) && !qobject_cast<QComboBox*>(w))
            checkChildren(w);
    }
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j)
            if (isControl(shown[i]) && isControl(shown[j]))
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                    << shown[i]->objectName().toStdString() << " overlaps "
                    << shown[j]->objectName().toStdString();
}
} // namespace access_checks

// Shows the window and checks what a person would see: every control inside its parent, no two controls
// on top of each other and no label narrower than its text.
inline void ExpectCleanLayout(QWidget& window) {
    window.show();
    QApplication::processEvents();
    access_checks::checkChildren(&window);
    window.hide();
}

// Names of the controls Tab visits, starting with the one that has the focus, as "a, b, c".
inline std::string TabOrderFromFocus(QWidget& window) {
    QWidget* first = window.focusWidget();
    if (!first)
        return "<no focus>";
    QStringList order{first->objectName()};
    for (QWidget* w = first->nextInFocusChain(); w != first && order.size() < 30; w = w->nextInFocusChain())
        if (w->isVisibleTo(&window) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            order << w->objectName();
    return order.join(QStringLiteral(", ")).toStdString();
}

// Answers the modal windows of the access code from a script of steps, one per window, in order.
// A window nobody expected fails the test, and so does a step left over at the end.
class ScriptedAccessDialogs {
public:
    using Step = std::function<int(QDialog&)>;
    ScriptedAccessDialogs() {
        SetAccessDialogRunner([this](QDialog& dialog) {
            ++shown;
            if (steps.empty()) {
                ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
                return int(QDialog::Rejected);
            }
            Step step = std::move(steps.front());
            steps.pop_front();
            return step(dialog);
        });
    }
    ~ScriptedAccessDialogs() {
        EXPECT_TRUE(steps.empty()) << "dialogs that never opened: " << steps.size();
        SetAccessDialogRunner(nullptr);
    }
    ScriptedAccessDialogs(const ScriptedAccessDialogs&) = delete;
    ScriptedAccessDialogs& operator=(const ScriptedAccessDialogs&) = delete;

    std::deque<Step> steps;
    int shown = 0;
};
