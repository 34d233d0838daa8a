/*
 * Lets an administrator list users, add one, reset a password and switch an account on or off.
 * TFmUsers fills its grid from the database in ReloadUsers; each action then takes its user from
 * the grid row or the create dialog, writes through FConnection, logs the action and reloads the
 * list. The two small dialogs check what was typed and are accepted or rejected; they write
 * nothing, so the calling slot reads their fields after acceptance and does the work. User ID 0
 * means "no user" throughout, and errors inside the slots end in HandleAppException.
 */
#include "access/uUsersForm.h"

#include "access/uActionLog.h"
#include "access/uAuth.h"
#include "access/uLoginForm.h"
#include "common/AppError.h"
#include "common/AppMessages.h"
#include "common/Format.h"
#include "data/Sqlite.h"
#include "ui/dialogs/uAppDialogs.h"
#include "ui/uUIStyle.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Width is the text's size hint plus 16, but at least 100: a hint of 70 gives 86 and so 100, while
// a hint of 130 gives 146.
QPushButton* makeButton(QWidget* parent, const QString& name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setMinimumWidth(qMax(100, button->sizeHint().width() + 16));
    button->setFixedHeight(32);
    return button;
}

QLineEdit* makeEdit(QWidget* parent, const QString& name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMinimumHeight(28);
    return edit;
}

QString selectMessage() {
    return QStringLiteral("Выберите пользователя.");
}
QString mismatchMessage() {
    return QStringLiteral("Пароли не совпадают.");
}

// Column order of the list query; the key is kept hidden.
enum Column {
    // The values serve both as result columns of the select in ReloadUsers and as model columns. A
    // new column needs the same position here, in the query and in the header labels.
    ColID,
    ColLogin,
    ColDisplayName,
    ColRole,
    ColActive,
    ColForceChange,
    ColLastLogin,
    ColFailed,
    // Must stay last: it sizes the model and bounds the loops over the columns.
    ColCount
};

// The layout has no parent here; it gets one when the caller adds it to the card's root layout.
// The growth policy lets the edits take the width left by the labels.
QFormLayout* makeForm() {
    auto* form = new QFormLayout;
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(10);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return form;
}

void makeFixedDialog(QDialog* dialog, const QString& caption, int width, int height) {
    dialog->setWindowTitle(caption);
    // setWindowFlags hides a window that is already visible, so this runs while the dialog is
    // being built. The fixed-size hint affects the frame on Windows only; setFixedSize below is
    // what holds the size on other platforms.
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    dialog->setFixedSize(width, height);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------

TFmUsers::TFmUsers(db::Connection& conn, QWidget* parent) : QDialog(parent), FConnection(conn) {
    // Checked before any control or query is made, so a refused caller gets the exception and no
    // half-built window. The code is compared without regard to case: "Admin" passes as well as
    // "admin".
    if (GetCurrentUser().RoleCode.compare(QLatin1String("admin"), Qt::CaseInsensitive) != 0)
        throw AppError(QStringLiteral("Недостаточно прав для выполнения действия."));

    setObjectName(QStringLiteral("TFmUsers"));
    setWindowTitle(QStringLiteral("Пользователи"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint);
    resize(900, 560);
    setMinimumSize(820, 500);

    // Buttons and list share one card.
    auto* card = MakeAccessCard(this);
    FBtnAdd = makeButton(card, QStringLiteral("FBtnAdd"), QStringLiteral("Добавить"));
    FBtnResetPassword =
        makeButton(card, QStringLiteral("FBtnResetPassword"), QStringLiteral("Сбросить пароль"));
    FBtnToggleActive =
        makeButton(card, QStringLiteral("FBtnToggleActive"), QStringLiteral("Включить/отключить"));
    FBtnClose = makeButton(card, QStringLiteral("FBtnClose"), QStringLiteral("Закрыть"));
    // Push buttons in a QDialog are auto-default, so Enter in the list could otherwise trigger one
    // of them.
    for (QPushButton* b : {FBtnAdd, FBtnResetPassword, FBtnToggleActive, FBtnClose})
        b->setAutoDefault(false);

    FUsers = new QStandardItemModel(0, ColCount, this);
    FUsers->setObjectName(QStringLiteral("FUsers"));
    FUsers->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("Логин"), QStringLiteral("Имя"),
                                       QStringLiteral("Роль"), QStringLiteral("Активен"),
                                       QStringLiteral("Смена пароля"), QStringLiteral("Последний вход"),
                                       QStringLiteral("Ошибки входа")});

    FGrid = new QTableView(card);
    FGrid->setObjectName(QStringLiteral("FGrid"));
    FGrid->setAccessibleName(QStringLiteral("Список пользователей"));
    FGrid->setModel(FUsers);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setTabKeyNavigation(false); // nothing to edit: Tab goes on to the buttons
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->setAlternatingRowColors(true);
    FGrid->verticalHeader()->setVisible(false);
    // Hidden from view only: the ID stays in the model, where SelectedUserID and SelectUser read
    // it. The model has to be set first, because the view has no columns before that.
    FGrid->setColumnHidden(ColID, true);
    FGrid->setFrameShape(QFrame::NoFrame);
    SetModalResult(FBtnClose, mrClose);

    auto* top = new QHBoxLayout;
    top->addWidget(FBtnAdd);
    top->addWidget(FBtnResetPassword);
    top->addWidget(FBtnToggleActive);
    top->addStretch(1);
    top->addWidget(FBtnClose);

    auto* root = new QVBoxLayout(card);
    root->setContentsMargins(16, 14, 16, 16);
    root->setSpacing(12);
    root->addLayout(top);
    root->addWidget(FGrid, 1);

    connect(FBtnAdd, &QPushButton::clicked, this, &TFmUsers::btnAddClick);
    connect(FBtnResetPassword, &QPushButton::clicked, this, &TFmUsers::btnResetPasswordClick);
    connect(FBtnToggleActive, &QPushButton::clicked, this, &TFmUsers::btnToggleActiveClick);
    connect(FBtnClose, &QPushButton::clicked, this, &QDialog::accept);

    // Needs the model and grid connected above. On this first load nothing is selected yet, so the
    // first user becomes the current row.
    ReloadUsers();
    setTabOrder(FBtnAdd, FBtnResetPassword);
    setTabOrder(FBtnResetPassword, FBtnToggleActive);
    setTabOrder(FBtnToggleActive, FBtnClose);
    setTabOrder(FBtnClose, FGrid);

    ApplyFormStyle(this);
    // The name takes what the other columns leave; the others fit their caption and values in the
    // grid's own fonts, so every caption stays readable without scrolling.
    QHeaderView* header = FGrid->horizontalHeader();
    header->setStretchLastSection(false);
    // Starts after the hidden ID. Fixed "fit to contents" columns plus one stretching column make
    // the header fill the grid, which is why the last section must not stretch too.
    for (int c = ColLogin; c < ColCount; ++c)
        if (c != ColDisplayName)
            header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ColDisplayName, QHeaderView::Stretch);
    // The list is what the window is about: arrows move the selection right away.
    FGrid->setFocus();
}

void TFmUsers::ReloadUsers() {
    // Read before the rows go, since removing them also loses the current index. After toggling
    // user 7, for example, the reload finds ID 7 again and the selection stays on that user,
    // whatever row it now has.
    const qint64 keep = SelectedUserID();
    FUsers->removeRows(0, FUsers->rowCount());
    // The left join keeps a user whose role row is missing, with an empty role name. A null flag
    // falls into the else branch and reads "Нет"; a null or empty last login is replaced by a
    // phrase. Ordering by ID keeps rows in a steady order between reloads.
    db::Statement st(
        FConnection,
        QStringLiteral("select u.ID, u.Login, u.DisplayName, r.Name as RoleName, case u.IsActive when 1 "
                       "then 'Да' else 'Нет' end as IsActiveText, case u.ForcePasswordChange when 1 "
                       "then 'Да' else 'Нет' end as ForcePasswordChangeText, cast(case when "
                       "ifnull(u.LastLoginAt, '') = '' then 'входа не было' else u.LastLoginAt end as "
                       "varchar(30)) as LastLoginText, u.FailedLoginCount from Users u left join Roles "
                       "r on r.ID = u.RoleID order by u.ID"));
    while (st.next()) {
        QList<QStandardItem*> row;
        for (int c = 0; c < ColCount; ++c) {
            auto* item = new QStandardItem;
            item->setEditable(false);
            // Kept as numbers, not text. A null count leaves the cell blank instead of claiming
            // zero failures.
            if (c == ColID || c == ColFailed)
                item->setData(st.isNull(c) ? QVariant() : QVariant(st.getInt(c)), Qt::DisplayRole);
            else if (c == ColLastLogin) // the stored stamp as the other windows show times
                item->setText(Fmt::stampText(st.getText(c)));
            else
                item->setText(st.getText(c));
            row << item;
        }
        // The model takes ownership of the items, and removeRows above deletes them on the next
        // reload.
        FUsers->appendRow(row);
    }
    // Falls back to the first row when nothing was selected or that user has gone. With an empty
    // table there is no current row and SelectedUserID returns 0.
    if (!SelectUser(keep) && FUsers->rowCount() > 0)
        FGrid->selectRow(0);
}

// Goes by the current index rather than the selection; the grid allows a single row, and selectRow
// in SelectUser moves both. The ID is taken from the hidden column of that row, whichever cell is
// current.
qint64 TFmUsers::SelectedUserID() const {
    if (!FGrid || !FGrid->selectionModel())
        return 0;
    const QModelIndex current = FGrid->selectionModel()->currentIndex();
    if (!current.isValid())
        return 0;
    return FUsers->index(current.row(), ColID).data().toLongLong();
}

bool TFmUsers::SelectUser(qint64 id) {
    // 0 is what SelectedUserID returns for "none", and an empty ID cell also reads as 0, so such a
    // value must never reach the search.
    if (id <= 0)
        return false;
    for (int r = 0; r < FUsers->rowCount(); ++r) {
        if (FUsers->index(r, ColID).data().toLongLong() == id) {
            FGrid->selectRow(r);
            return true;
        }
    }
    return false;
}

// Gives the ID and fills in the login for the log entry; when no row is current it throws and
// leaves login untouched. The login is the one loaded by the last ReloadUsers.
qint64 TFmUsers::requireSelectedUser(QString& login) const {
    const qint64 id = SelectedUserID();
    if (id <= 0)
        throw AppError(selectMessage());
    login = FUsers->index(FGrid->selectionModel()->currentIndex().row(), ColLogin).data().toString();
    return id;
}

void TFmUsers::btnAddClick() {
    // Exceptions must not leave a slot and travel through Qt's event loop, so this slot and the
    // next two catch them here and show them.
    try {
        TFmUserCreate dialog(FConnection, this);
        if (RunAccessDialog(dialog) != QDialog::Accepted)
            return;
        // The accepted dialog is closed but still exists until the end of the block, so its fields
        // can be read. The login is trimmed just as the dialog's own check trims it.
        const QString login = dialog.LoginEdit()->text().trimmed();
        // Combo rows and RoleCodes were filled in step, so the combo's index picks the code that
        // belongs to the displayed name.
        const QString roleCode = dialog.RoleCodes().value(dialog.RoleCombo()->currentIndex());
        // The typed password is temporary: the new user must replace it at the first login.
        const qint64 id = CreateUser(FConnection, login, dialog.DisplayNameEdit()->text(),
                                     dialog.PasswordEdit()->text(), roleCode, true);
        // Comes after CreateUser: it needs the new ID, and an exception there leaves no entry for
        // a user that was not created.
        LogAction(&FConnection, QStringLiteral("user_create"), QStringLiteral("users"), login, id,
                  QStringLiteral("Назначена роль: ") + RoleDisplayName(roleCode));
        // The new row exists only after the reload. If user 3 was selected and user 8 is added,
        // ReloadUsers first returns to 3, then SelectUser moves to 8.
        ReloadUsers();
        SelectUser(id);
    } catch (const std::exception& e) {
        HandleAppException(e);
    }
}

void TFmUsers::btnResetPasswordClick() {
    try {
        TFmPasswordReset dialog(this);
        if (RunAccessDialog(dialog) != QDialog::Accepted)
            return;
        QString login;
        // The target is the row current once the dialog is accepted; cancelling returns before
        // this check, so it shows no "select a user" message.
        const qint64 id = requireSelectedUser(login);
        ResetUserPassword(FConnection, id, dialog.PasswordEdit()->text());
        LogAction(&FConnection, QStringLiteral("user_password_reset"), QStringLiteral("users"), login, id);
        ReloadUsers();
        ShowInfo(
            QStringLiteral("Пароль заменён. При следующем входе пользователь должен будет сменить его."));
    } catch (const std::exception& e) {
        HandleAppException(e);
    }
}

void TFmUsers::btnToggleActiveClick() {
    try {
        QString login;
        const qint64 id = requireSelectedUser(login);
        // Administrators would otherwise be able to disable the account they are working with.
        if (id == GetCurrentUser().ID)
            throw AppError(QStringLiteral("Нельзя отключить текущего пользователя."));
        // The flip is computed from the stored value, not from the grid's text, which may be
        // older: 1 becomes 0, while 0 or null becomes 1. SQLite's datetime('now') is in UTC.
        db::Statement st(FConnection,
                         QStringLiteral("update Users set IsActive = case IsActive when 1 then 0 else 1 "
                                        "end, UpdatedAt = datetime('now') where ID = :id"));
        st.bindInt(":id", id);
        st.exec();
        LogAction(&FConnection, QStringLiteral("user_toggle_active"), QStringLiteral("users"), login, id);
        ReloadUsers();
    } catch (const std::exception& e) {
        HandleAppException(e);
    }
}

// ---------------------------------------------------------------------------------------------------------------

TFmUserCreate::TFmUserCreate(db::Connection& conn, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFmUserCreate"));
    makeFixedDialog(this, QStringLiteral("Новый пользователь"), 460, 300);

    auto* card = MakeAccessCard(this);
    FLogin = makeEdit(card, QStringLiteral("FLogin"));
    FDisplayName = makeEdit(card, QStringLiteral("FDisplayName"));
    FPassword = MakeAccessPasswordEdit(card, QStringLiteral("FPassword"));
    FPasswordConfirm = MakeAccessPasswordEdit(card, QStringLiteral("FPasswordConfirm"));
    FRole = new QComboBox(card);
    FRole->setObjectName(QStringLiteral("FRole"));
    FRole->setEditable(false);
    FRole->setMinimumHeight(28);
    // The connection is used just for this query and is not kept. Codes and names are appended
    // together, so index n in FRoleCodes matches row n of the combo.
    db::Statement st(conn, QStringLiteral("select Code, Name from Roles order by ID"));
    while (st.next()) {
        FRoleCodes << st.getText(0);
        FRole->addItem(st.getText(1));
    }
    // With no roles the index is -1, which btnOkClick refuses.
    FRole->setCurrentIndex(FRole->count() > 0 ? 0 : -1);

    FOk = makeButton(card, QStringLiteral("FOk"), QStringLiteral("Создать"));
    FCancel = makeButton(card, QStringLiteral("FCancel"), QStringLiteral("Отмена"));

    auto* form = makeForm();
    form->addRow(QStringLiteral("Логин"), FLogin);
    form->addRow(QStringLiteral("Имя"), FDisplayName);
    form->addRow(QStringLiteral("Временный пароль"), FPassword);
    form->addRow(QStringLiteral("Повтор"), FPasswordConfirm);
    form->addRow(QStringLiteral("Роль"), FRole);

    auto* root = new QVBoxLayout(card);
    root->setContentsMargins(20, 16, 20, 14);
    root->addLayout(form);
    root->addStretch(1);
    root->addLayout(MakeAccessButtonRow(FOk, FCancel));
    setTabOrder(FLogin, FDisplayName);
    setTabOrder(FDisplayName, FPassword);
    setTabOrder(FPassword, FPasswordConfirm);
    setTabOrder(FPasswordConfirm, FRole);
    setTabOrder(FRole, FOk);
    setTabOrder(FOk, FCancel);

    ApplyAccessStyle(this);
    FLogin->setFocus();

    // OK goes through the checks instead of straight to accept, so a failed check leaves the
    // dialog open with the typed text in place.
    connect(FOk, &QPushButton::clicked, this, &TFmUserCreate::btnOkClick);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Reports the first problem found, in the order login, passwords, role. A login of spaces counts
// as empty, but passwords are compared exactly: "abc" and "abc " do not match.
void TFmUserCreate::btnOkClick() {
    try {
        if (FLogin->text().trimmed().isEmpty())
            throw AppError(QStringLiteral("Укажите логин."));
        if (FPassword->text() != FPasswordConfirm->text())
            throw AppError(mismatchMessage());
        // Covers both no selection (-1) and an index without a matching code, so the caller's
        // lookup in RoleCodes finds an entry.
        if (FRole->currentIndex() < 0 || FRole->currentIndex() >= FRoleCodes.size())
            throw AppError(QStringLiteral("Выберите роль."));
        accept();
    } catch (const std::exception& e) {
        HandleAppException(e);
    }
}

// ---------------------------------------------------------------------------------------------------------------

TFmPasswordReset::TFmPasswordReset(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFmPasswordReset"));
    makeFixedDialog(this, QStringLiteral("Сброс пароля"), 430, 190);

    auto* card = MakeAccessCard(this);
    FPassword = MakeAccessPasswordEdit(card, QStringLiteral("FPassword"));
    FPasswordConfirm = MakeAccessPasswordEdit(card, QStringLiteral("FPasswordConfirm"));
    FOk = makeButton(card, QStringLiteral("FOk"), QStringLiteral("Сохранить"));
    FCancel = makeButton(card, QStringLiteral("FCancel"), QStringLiteral("Отмена"));

    auto* form = makeForm();
    form->addRow(QStringLiteral("Новый пароль"), FPassword);
    form->addRow(QStringLiteral("Повтор"), FPasswordConfirm);

    auto* root = new QVBoxLayout(card);
    root->setContentsMargins(20, 16, 20, 14);
    root->addLayout(form);
    root->addStretch(1);
    root->addLayout(MakeAccessButtonRow(FOk, FCancel));
    setTabOrder(FPassword, FPasswordConfirm);
    setTabOrder(FPasswordConfirm, FOk);
    setTabOrder(FOk, FCancel);

    ApplyAccessStyle(this);
    FPassword->setFocus();

    connect(FOk, &QPushButton::clicked, this, &TFmPasswordReset::btnOkClick);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Acceptance tells the caller that both entries were identical, so it reads just the first one.
void TFmPasswordReset::btnOkClick() {
    try {
        if (FPassword->text() != FPasswordConfirm->text())
            throw AppError(mismatchMessage());
        accept();
    } catch (const std::exception& e) {
        HandleAppException(e);
    }
}
