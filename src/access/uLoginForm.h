#pragma once
#include <QDialog>
#include <functional>

class QLabel;
class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace db {
class Connection;
}

// Shows a modal dialog of the access windows and returns its result. Tests install a runner that fills
// and clicks the dialog instead of entering an event loop; nullptr restores QDialog::exec.
using AccessDialogRunner = std::function<int(QDialog&)>;
void SetAccessDialogRunner(AccessDialogRunner runner);
int RunAccessDialog(QDialog& dialog);

class TFluentCardPanel;

// Builds the shared look of the access dialogs' controls.
QLineEdit* MakeAccessPasswordEdit(QWidget* parent, const QString& objectName);
// The OK/Cancel pair at the right: OK is the default button.
QHBoxLayout* MakeAccessButtonRow(QPushButton* ok, QPushButton* cancel);
// The card every access dialog lays its controls on, filling the window with a small margin.
TFluentCardPanel* MakeAccessCard(QWidget* window);
// ApplyFormStyle plus the "*" mask of the password edits. The mask rule sits on the window, so a later
// style pass that replaces the edits' own style sheets keeps it.
void ApplyAccessStyle(QWidget* window);

// Start-up login: true leaves CurrentUser signed in, false ends the program.
bool RunLoginGate(db::Connection& conn);

class TFmLogin : public QDialog {
    Q_OBJECT
public:
    explicit TFmLogin(db::Connection& conn, QWidget* parent = nullptr);
    static TFmLogin* CreateLogin(QWidget* owner, db::Connection& conn);
    bool CreateAdminMode() const { return FCreateAdminMode; }

private slots:
    void btnOkClick();

private:
    db::Connection& FConnection;
    bool FCreateAdminMode = false;
    QLabel* FTitle = nullptr;
    QLabel* FLoginLabel = nullptr;
    QLabel* FPasswordLabel = nullptr;
    QLabel* FConfirmLabel = nullptr;
    QLineEdit* FLoginEdit = nullptr;
    QLineEdit* FPasswordEdit = nullptr;
    QLineEdit* FConfirmEdit = nullptr;
    QPushButton* FOkButton = nullptr;
    QPushButton* FCancelButton = nullptr;
};

class TFmPasswordChange : public QDialog {
    Q_OBJECT
public:
    explicit TFmPasswordChange(db::Connection& conn, QWidget* parent = nullptr);
    static TFmPasswordChange* CreateChange(QWidget* owner, db::Connection& conn);

private slots:
    void btnOkClick();

private:
    db::Connection& FConnection;
    QLabel* FTitle = nullptr;
    QLabel* FPasswordLabel = nullptr;
    QLabel* FConfirmLabel = nullptr;
    QLineEdit* FPasswordEdit = nullptr;
    QLineEdit* FConfirmEdit = nullptr;
    QPushButton* FOkButton = nullptr;
    QPushButton* FCancelButton = nullptr;
};
