#include "access/uLoginForm.h"

#include "access/AdminPasswordSetting.h"
#include "access/uActionLog.h"
#include "access/uAuth.h"
#include "common/AppError.h"
#include "common/AppMessages.h"
#include "data/Sqlite.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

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
    return button;
}

QHBoxLayout* buttonRow(QPushButton* ok, QPushButton* cancel) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

} // namespace

void SetAccessDialogRunner(AccessDialogRunner r) {
    runner() = std::move(r);
}

int RunAccessDialog(QDialog& dialog) {
    if (runner())
        return runner()(dialog);
    return dialog.exec();
}

QLineEdit* MakeAccessPasswordEdit(QWidget* parent, const QString& objectName) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// ---------------------------------------------------------------------------------------------------------------

TFmLogin::TFmLogin(db::Connection& conn, QWidget* parent) : QDialog(parent), FConnection(conn) {
    setObjectName(QStringLiteral("TFmLogin"));
    FCreateAdminMode = !AnyUserExists(conn);
    setWindowTitle(QStringLiteral("Вход"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(420, 270);

    FTitle = makeLabel(this, QStringLiteral("FTitle"),
                       FCreateAdminMode ? QStringLiteral("Первый запуск: создайте администратора")
                                        : QStringLiteral("Вход в программу"));
    QFont titleFont(QStringLiteral("Segoe UI Semibold"));
    titleFont.setPointSize(14);
    titleFont.setWeight(QFont::DemiBold);
    FTitle->setFont(titleFont);
    FTitle->setFixedWidth(360);
    FTitle->setWordWrap(true);

    FLoginLabel = makeLabel(this, QStringLiteral("FLoginLabel"), QStringLiteral("Логин"));
    FPasswordLabel = makeLabel(this, QStringLiteral("FPasswordLabel"), QStringLiteral("Пароль"));
    FConfirmLabel = makeLabel(this, QStringLiteral("FConfirmLabel"), QStringLiteral("Повтор"));
    FLoginEdit = new QLineEdit(this);
    FLoginEdit->setObjectName(QStringLiteral("FLoginEdit"));
    FPasswordEdit = MakeAccessPasswordEdit(this, QStringLiteral("FPasswordEdit"));
    FConfirmEdit = MakeAccessPasswordEdit(this, QStringLiteral("FConfirmEdit"));
    FOkButton = makeButton(this, QStringLiteral("FOkButton"),
                           FCreateAdminMode ? QStringLiteral("Создать") : QStringLiteral("Войти"));
    FCancelButton = makeButton(this, QStringLiteral("FCancelButton"), QStringLiteral("Отмена"));
    FOkButton->setDefault(true);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    grid->setColumnMinimumWidth(0, 70);
    grid->addWidget(FLoginLabel, 0, 0);
    grid->addWidget(FLoginEdit, 0, 1);
    grid->addWidget(FPasswordLabel, 1, 0);
    grid->addWidget(FPasswordEdit, 1, 1);
    grid->addWidget(FConfirmLabel, 2, 0);
    grid->addWidget(FConfirmEdit, 2, 1);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(30, 22, 30, 20);
    root->setSpacing(16);
    root->addWidget(FTitle);
    root->addLayout(grid);
    root->addStretch(1);
    root->addLayout(buttonRow(FOkButton, FCancelButton));

    FConfirmLabel->setVisible(FCreateAdminMode);
    FConfirmEdit->setVisible(FCreateAdminMode);
    if (FCreateAdminMode) {
        FLoginEdit->setText(QStringLiteral("admin"));
        FPasswordEdit->setFocus();
    } else {
        FLoginEdit->setFocus();
    }

    connect(FOkButton, &QPushButton::clicked, this, &TFmLogin::btnOkClick);
    connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TFmLogin* TFmLogin::CreateLogin(QWidget* owner, db::Connection& conn) {
    return new TFmLogin(conn, owner);
}

void TFmLogin::btnOkClick() {
    try {
        const QString login = FLoginEdit->text();
        const QString password = FPasswordEdit->text();
        if (FCreateAdminMode) {
            if (password != FConfirmEdit->text()) {
                ShowInfo(QStringLiteral("Пароли не совпадают."));
                return;
            }
            CreateAdminUser(FConnection, login, login, password);
        }
        QString message;
        if (!AuthenticateUser(FConnection, login, password, message)) {
            ShowInfo(message);
            return;
        }
        const TAuthUser user = GetCurrentUser();
        if (FCreateAdminMode)
            LogAction(&FConnection, QStringLiteral("create_admin"), QStringLiteral("auth"), user.Login,
                      user.ID);
        LogAction(&FConnection, QStringLiteral("login"), QStringLiteral("auth"), user.Login, user.ID);
        accept();
    } catch (const std::exception& e) {
        ShowError(exceptionMessage(e));
    }
}

// ---------------------------------------------------------------------------------------------------------------

TFmPasswordChange::TFmPasswordChange(db::Connection& conn, QWidget* parent)
    : QDialog(parent), FConnection(conn) {
    setObjectName(QStringLiteral("TFmPasswordChange"));
    setWindowTitle(QStringLiteral("Смена пароля"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(420, 230);

    FTitle =
        makeLabel(this, QStringLiteral("FTitle"), QStringLiteral("Необходимо сменить временный пароль."));
    FTitle->setWordWrap(true);
    QFont titleFont = FTitle->font();
    titleFont.setPointSize(11);
    titleFont.setWeight(QFont::DemiBold);
    FTitle->setFont(titleFont);

    FPasswordLabel = makeLabel(this, QStringLiteral("FPasswordLabel"), QStringLiteral("Новый пароль"));
    FConfirmLabel = makeLabel(this, QStringLiteral("FConfirmLabel"), QStringLiteral("Повтор"));
    FPasswordEdit = MakeAccessPasswordEdit(this, QStringLiteral("FPasswordEdit"));
    FConfirmEdit = MakeAccessPasswordEdit(this, QStringLiteral("FConfirmEdit"));
    FOkButton = makeButton(this, QStringLiteral("FOkButton"), QStringLiteral("Сохранить"));
    FCancelButton = makeButton(this, QStringLiteral("FCancelButton"), QStringLiteral("Отмена"));
    FOkButton->setDefault(true);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    grid->addWidget(FPasswordLabel, 0, 0);
    grid->addWidget(FPasswordEdit, 0, 1);
    grid->addWidget(FConfirmLabel, 1, 0);
    grid->addWidget(FConfirmEdit, 1, 1);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(30, 20, 30, 20);
    root->setSpacing(16);
    root->addWidget(FTitle);
    root->addLayout(grid);
    root->addStretch(1);
    root->addLayout(buttonRow(FOkButton, FCancelButton));
    FPasswordEdit->setFocus();

    connect(FOkButton, &QPushButton::clicked, this, &TFmPasswordChange::btnOkClick);
    connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TFmPasswordChange* TFmPasswordChange::CreateChange(QWidget* owner, db::Connection& conn) {
    return new TFmPasswordChange(conn, owner);
}

void TFmPasswordChange::btnOkClick() {
    try {
        const QString password = FPasswordEdit->text();
        if (password != FConfirmEdit->text()) {
            ShowInfo(QStringLiteral("Пароли не совпадают."));
            return;
        }
        ChangeOwnPassword(FConnection, password);
        const TAuthUser user = GetCurrentUser();
        LogAction(&FConnection, QStringLiteral("password_change"), QStringLiteral("auth"), user.Login,
                  user.ID);
        accept();
    } catch (const std::exception& e) {
        ShowError(exceptionMessage(e));
    }
}

// ---------------------------------------------------------------------------------------------------------------

bool RunLoginGate(db::Connection& conn) {
    const bool usersMode = UsersModeEnabled(conn);
    bool anyUser = AnyUserExists(conn);
    if (!anyUser && !usersMode) {
        CreateAdminUser(conn, QStringLiteral("admin"), QStringLiteral("admin"), InitialAdminPassword());
        anyUser = true;
    }

    if (!anyUser || usersMode) {
        TFmLogin login(conn);
        if (RunAccessDialog(login) != QDialog::Accepted) {
            ClearCurrentUser();
            return false;
        }
        if (MustChangePassword()) {
            TFmPasswordChange change(conn);
            if (RunAccessDialog(change) != QDialog::Accepted) {
                ClearCurrentUser();
                return false;
            }
        }
        return IsLoggedIn();
    }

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
