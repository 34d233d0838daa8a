/*
 * Decides at start-up whether the program may go on, and supplies the two dialogs this can take.
 * RunLoginGate either signs in as admin without a window or shows TFmLogin, followed by
 * TFmPasswordChange when the account carries a forced change. The dialogs collect and compare the
 * input, leave the account work to the functions of uAuth.h and write to the action log once that
 * has succeeded. They pass no user back: the result is the process-wide current user, which the
 * gate clears on the paths that give up.
 */
#include "access/uLoginForm.h"

#include "access/AdminPasswordSetting.h"
#include "access/uActionLog.h"
#include "access/uAuth.h"
#include "common/AppError.h"
#include "common/AppMessages.h"
#include "data/Sqlite.h"
#include "ui/dialogs/uAppDialogs.h"
#include "ui/uUIStyle.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Empty by default, which RunAccessDialog takes as a sign to show the dialog with exec.
AccessDialogRunner& runner() {
    static AccessDialogRunner r;
    return r;
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setMinimumWidth(100);
    // The style's buttons are 32 high; their padding alone would make them flat.
    button->setFixedHeight(32);
    return button;
}

QFont loginTitleFont() {
    QFont f(QStringLiteral("Segoe UI Semibold"));
    f.setPointSize(14);
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont changeTitleFont() {
    QFont f(QStringLiteral("Segoe UI"));
    f.setPointSize(11);
    f.setWeight(QFont::DemiBold);
    return f;
}

} // namespace

// The row has no parent yet; the caller adds it to a layout, which takes it over. As the default
// button, ok also answers Enter.
QHBoxLayout* MakeAccessButtonRow(QPushButton* ok, QPushButton* cancel) {
    ok->setDefault(true);
    SetModalResult(ok, mrOk);
    SetModalResult(cancel, mrCancel);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

// Passing an empty runner brings the ordinary exec back.
void SetAccessDialogRunner(AccessDialogRunner r) {
    runner() = std::move(r);
}

int RunAccessDialog(QDialog& dialog) {
    KeepAboveTopmostWindows(&dialog); // the start-up splash is still on screen during the login gate
    // A runner takes the place of exec and its return value counts as the dialog's result, so it
    // has to give QDialog::Accepted for RunLoginGate to go on.
    if (runner())
        return runner()(dialog);
    return dialog.exec();
}

QLineEdit* MakeAccessPasswordEdit(QWidget* parent, const QString& objectName) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMinimumHeight(28);
    return edit;
}

// Installs the window's own layout, so it is called once per window; the caller then lays out its
// content inside the returned card. The card is a child of the window and is deleted with it.
TFluentCardPanel* MakeAccessCard(QWidget* window) {
    auto* card = new TFluentCardPanel(window);
    card->setObjectName(QStringLiteral("pnlCard"));
    SetWidgetTag(card, StyleTag::CardPanel);
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->addWidget(card);
    return card;
}

// Called once the child widgets exist. Both dialogs set the title font again after it.
void ApplyAccessStyle(QWidget* window) {
    ApplyFormStyle(window);
    // Only edits in a masking echo mode use the character; 42 is "*".
    window->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
}

// ---------------------------------------------------------------------------------------------------------------

TFmLogin::TFmLogin(db::Connection& conn, QWidget* parent) : QDialog(parent), FConnection(conn) {
    setObjectName(QStringLiteral("TFmLogin"));
    // Decided once, here: with no account in the table, the window first creates an administrator
    // and then signs in. The texts, the confirm row, the initial focus and btnOkClick all follow
    // this flag.
    FCreateAdminMode = !AnyUserExists(conn);
    setWindowTitle(QStringLiteral("Вход"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(420, 270);

    auto* card = MakeAccessCard(this);
    FTitle = makeLabel(card, QStringLiteral("FTitle"),
                       FCreateAdminMode ? QStringLiteral("Первый запуск: создайте администратора")
                                        : QStringLiteral("Вход в программу"));
    FTitle->setFont(loginTitleFont());
    // The window's 420 less 2 × 10 around the card and 2 × 20 inside it leaves 360, and a longer
    // title wraps within that.
    FTitle->setFixedWidth(360);
    FTitle->setWordWrap(true);

    FLoginLabel = makeLabel(card, QStringLiteral("FLoginLabel"), QStringLiteral("Логин"));
    FPasswordLabel = makeLabel(card, QStringLiteral("FPasswordLabel"), QStringLiteral("Пароль"));
    FConfirmLabel = makeLabel(card, QStringLiteral("FConfirmLabel"), QStringLiteral("Повтор"));
    FLoginEdit = new QLineEdit(card);
    FLoginEdit->setObjectName(QStringLiteral("FLoginEdit"));
    FLoginEdit->setMinimumHeight(28);
    FPasswordEdit = MakeAccessPasswordEdit(card, QStringLiteral("FPasswordEdit"));
    FConfirmEdit = MakeAccessPasswordEdit(card, QStringLiteral("FConfirmEdit"));
    FOkButton = makeButton(card, QStringLiteral("FOkButton"),
                           FCreateAdminMode ? QStringLiteral("Создать") : QStringLiteral("Войти"));
    FCancelButton = makeButton(card, QStringLiteral("FCancelButton"), QStringLiteral("Отмена"));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->setColumnMinimumWidth(0, 70);
    grid->addWidget(FLoginLabel, 0, 0);
    grid->addWidget(FLoginEdit, 0, 1);
    grid->addWidget(FPasswordLabel, 1, 0);
    grid->addWidget(FPasswordEdit, 1, 1);
    grid->addWidget(FConfirmLabel, 2, 0);
    grid->addWidget(FConfirmEdit, 2, 1);

    auto* root = new QVBoxLayout(card);
    root->setContentsMargins(20, 12, 20, 12);
    root->setSpacing(10);
    root->addWidget(FTitle);
    root->addLayout(grid);
    root->addStretch(1);
    root->addLayout(MakeAccessButtonRow(FOkButton, FCancelButton));

    // Screen readers name each edit after the label beside it.
    FLoginLabel->setBuddy(FLoginEdit);
    FPasswordLabel->setBuddy(FPasswordEdit);
    FConfirmLabel->setBuddy(FConfirmEdit);

    // The confirm row is built in both modes and hidden for an ordinary login. Hidden widgets take
    // no room in the layout and Tab skips them, so the grid and the tab order serve both modes.
    FConfirmLabel->setVisible(FCreateAdminMode);
    FConfirmEdit->setVisible(FCreateAdminMode);
    if (FCreateAdminMode)
        FLoginEdit->setText(QStringLiteral("admin"));
    setTabOrder(FLoginEdit, FPasswordEdit);
    setTabOrder(FPasswordEdit, FConfirmEdit);
    setTabOrder(FConfirmEdit, FOkButton);
    setTabOrder(FOkButton, FCancelButton);

    ApplyAccessStyle(this);
    // The style pass gives labels its own fonts; the title keeps its larger one.
    FTitle->setFont(loginTitleFont());
    // "admin" is already typed in the first-start mode, so the password comes first there.
    (FCreateAdminMode ? FPasswordEdit : FLoginEdit)->setFocus();

    // OK leads to the handler, which calls accept itself once the login has worked; Cancel rejects
    // at once.
    connect(FOkButton, &QPushButton::clicked, this, &TFmLogin::btnOkClick);
    connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// With an owner, Qt deletes the dialog along with it; with a null owner the caller has to.
TFmLogin* TFmLogin::CreateLogin(QWidget* owner, db::Connection& conn) {
    return new TFmLogin(conn, owner);
}

// In the first-start mode the account is created and then authenticated like any other, because
// only that step fills the current user. A refused attempt returns before accept.
void TFmLogin::btnOkClick() {
    try {
        const QString login = FLoginEdit->text();
        const QString password = FPasswordEdit->text();
        if (FCreateAdminMode) {
            // Compared before anything is written, so a typing slip creates no account.
            if (password != FConfirmEdit->text()) {
                ShowInfo(QStringLiteral("Пароли не совпадают."));
                return;
            }
            // The login doubles as the display name, as the window has no field for one.
            CreateAdminUser(FConnection, login, login, password);
        }
        QString message;
        if (!AuthenticateUser(FConnection, login, password, message)) {
            ShowInfo(message);
            return;
        }
        // Read back rather than taken from the edit: this is the login as stored, without outer
        // spaces, and the ID exists only here. A first start logs two rows, create_admin and then
        // login.
        const TAuthUser user = GetCurrentUser();
        if (FCreateAdminMode)
            LogAction(&FConnection, QStringLiteral("create_admin"), QStringLiteral("auth"), user.Login,
                      user.ID);
        LogAction(&FConnection, QStringLiteral("login"), QStringLiteral("auth"), user.Login, user.ID);
        accept();
    } catch (const std::exception& e) {
        // Qt does not support exceptions leaving a slot, so errors end here. A password that is
        // too short arrives this way as an AppError, and accept is not reached.
        HandleAppException(e);
    }
}

// ---------------------------------------------------------------------------------------------------------------

TFmPasswordChange::TFmPasswordChange(db::Connection& conn, QWidget* parent)
    : QDialog(parent), FConnection(conn) {
    // Depends on a login having taken place, since ChangeOwnPassword works on the current user;
    // the window therefore asks for neither a login nor the old password.
    setObjectName(QStringLiteral("TFmPasswordChange"));
    setWindowTitle(QStringLiteral("Смена пароля"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(420, 230);

    auto* card = MakeAccessCard(this);
    FTitle =
        makeLabel(card, QStringLiteral("FTitle"), QStringLiteral("Необходимо сменить временный пароль."));
    FTitle->setWordWrap(true);
    FTitle->setFont(changeTitleFont());

    FPasswordLabel = makeLabel(card, QStringLiteral("FPasswordLabel"), QStringLiteral("Новый пароль"));
    FConfirmLabel = makeLabel(card, QStringLiteral("FConfirmLabel"), QStringLiteral("Повтор"));
    FPasswordEdit = MakeAccessPasswordEdit(card, QStringLiteral("FPasswordEdit"));
    FConfirmEdit = MakeAccessPasswordEdit(card, QStringLiteral("FConfirmEdit"));
    FOkButton = makeButton(card, QStringLiteral("FOkButton"), QStringLiteral("Сохранить"));
    FCancelButton = makeButton(card, QStringLiteral("FCancelButton"), QStringLiteral("Отмена"));

    FPasswordLabel->setBuddy(FPasswordEdit);
    FConfirmLabel->setBuddy(FConfirmEdit);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->addWidget(FPasswordLabel, 0, 0);
    grid->addWidget(FPasswordEdit, 0, 1);
    grid->addWidget(FConfirmLabel, 1, 0);
    grid->addWidget(FConfirmEdit, 1, 1);

    auto* root = new QVBoxLayout(card);
    root->setContentsMargins(20, 12, 20, 12);
    root->setSpacing(10);
    root->addWidget(FTitle);
    root->addLayout(grid);
    root->addStretch(1);
    root->addLayout(MakeAccessButtonRow(FOkButton, FCancelButton));
    setTabOrder(FPasswordEdit, FConfirmEdit);
    setTabOrder(FConfirmEdit, FOkButton);
    setTabOrder(FOkButton, FCancelButton);

    ApplyAccessStyle(this);
    // Set a second time because ApplyAccessStyle has run over the labels since the first.
    FTitle->setFont(changeTitleFont());
    FPasswordEdit->setFocus();

    connect(FOkButton, &QPushButton::clicked, this, &TFmPasswordChange::btnOkClick);
    connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TFmPasswordChange* TFmPasswordChange::CreateChange(QWidget* owner, db::Connection& conn) {
    return new TFmPasswordChange(conn, owner);
}

// Only the match of the two entries is checked here. The minimum length is left to
// ChangeOwnPassword, whose exception ends in the catch below.
void TFmPasswordChange::btnOkClick() {
    try {
        const QString password = FPasswordEdit->text();
        if (password != FConfirmEdit->text()) {
            ShowInfo(QStringLiteral("Пароли не совпадают."));
            return;
        }
        // Also clears the forced-change flag of the current user in memory, so MustChangePassword
        // is false by the time the dialog accepts.
        ChangeOwnPassword(FConnection, password);
        const TAuthUser user = GetCurrentUser();
        LogAction(&FConnection, QStringLiteral("password_change"), QStringLiteral("auth"), user.Login,
                  user.ID);
        accept();
    } catch (const std::exception& e) {
        HandleAppException(e);
    }
}

// ---------------------------------------------------------------------------------------------------------------

bool RunLoginGate(db::Connection& conn) {
    // Two facts choose the path. Users mode on shows the login window, which creates the
    // administrator first if the table is empty. Users mode off signs in silently, after seeding
    // an admin if the table is empty.
    const bool usersMode = UsersModeEnabled(conn);
    bool anyUser = AnyUserExists(conn);
    if (!anyUser && !usersMode) {
        // The login has to be "admin", because LoginAsAdminSilently looks for exactly that account
        // further down.
        CreateAdminUser(conn, QStringLiteral("admin"), QStringLiteral("admin"), InitialAdminPassword());
        anyUser = true;
    }

    if (!anyUser || usersMode) {
        TFmLogin login(conn);
        if (RunAccessDialog(login) != QDialog::Accepted) {
            ClearCurrentUser();
            return false;
        }
        // The login has already succeeded at this point, so backing out of the password change
        // must also sign the user out. The flag stays in the database and the next login asks
        // again.
        if (MustChangePassword()) {
            TFmPasswordChange change(conn);
            if (RunAccessDialog(change) != QDialog::Accepted) {
                ClearCurrentUser();
                return false;
            }
        }
        // TFmLogin accepts only after a successful login, but a replaced runner may return
        // Accepted without one; the gate then stays shut.
        return IsLoggedIn();
    }

    // False when there is no active "admin" account or its role is not admin. No window is offered
    // instead, and the gate reports failure to its caller.
    if (!LoginAsAdminSilently(conn)) {
        // Whatever account was loaded must not stay signed in when the program ends here.
        ClearCurrentUser();
        return false;
    }
    const TAuthUser user = GetCurrentUser();
    if (user.Login == QLatin1String("admin"))
        LogAction(&conn, QStringLiteral("auto_seed_admin"), QStringLiteral("auth"), user.Login, user.ID);
    LogAction(&conn, QStringLiteral("auto_login_admin"), QStringLiteral("auth"), user.Login, user.ID);
    return true;
}
