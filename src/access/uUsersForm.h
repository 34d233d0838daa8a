#pragma once
#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace db {
class Connection;
}

// User administration, for administrators only.
class TFmUsers : public QDialog {
    Q_OBJECT
public:
    // Raises AppError "Недостаточно прав для выполнения действия." for anyone but an administrator.
    explicit TFmUsers(db::Connection& conn, QWidget* parent = nullptr);

    void ReloadUsers();
    // ID of the selected row, 0 when there is none.
    qint64 SelectedUserID() const;
    // Selects the row of the given user; false when the list has no such row.
    bool SelectUser(qint64 id);

private slots:
    void btnAddClick();
    void btnResetPasswordClick();
    void btnToggleActiveClick();

private:
    qint64 requireSelectedUser(QString& login) const;

    db::Connection& FConnection;
    QTableView* FGrid = nullptr;
    QPushButton* FBtnAdd = nullptr;
    QPushButton* FBtnResetPassword = nullptr;
    QPushButton* FBtnToggleActive = nullptr;
    QPushButton* FBtnClose = nullptr;
    QStandardItemModel* FUsers = nullptr;
};

class TFmUserCreate : public QDialog {
    Q_OBJECT
public:
    explicit TFmUserCreate(db::Connection& conn, QWidget* parent = nullptr);

    QLineEdit* LoginEdit() const { return FLogin; }
    QLineEdit* DisplayNameEdit() const { return FDisplayName; }
    QLineEdit* PasswordEdit() const { return FPassword; }
    QComboBox* RoleCombo() const { return FRole; }
    const QStringList& RoleCodes() const { return FRoleCodes; }

private slots:
    void btnOkClick();

private:
    QLineEdit* FLogin = nullptr;
    QLineEdit* FDisplayName = nullptr;
    QLineEdit* FPassword = nullptr;
    QLineEdit* FPasswordConfirm = nullptr;
    QComboBox* FRole = nullptr;
    QStringList FRoleCodes;
    QPushButton* FOk = nullptr;
    QPushButton* FCancel = nullptr;
};

class TFmPasswordReset : public QDialog {
    Q_OBJECT
public:
    explicit TFmPasswordReset(QWidget* parent = nullptr);

    QLineEdit* PasswordEdit() const { return FPassword; }

private slots:
    void btnOkClick();

private:
    QLineEdit* FPassword = nullptr;
    QLineEdit* FPasswordConfirm = nullptr;
    QPushButton* FOk = nullptr;
    QPushButton* FCancel = nullptr;
};
