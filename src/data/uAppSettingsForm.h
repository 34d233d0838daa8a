#pragma once
#include "data/DatabaseOperations.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class TFluentCardPanel;
class TDataModule1;
namespace db {
class Connection;
}

// "Настройки": the database folder, export, import and emptying of the database, the users mode, the user
// administration and the reset of every settings file. A fixed-size window built in code; what the buttons
// do lives in data/AppSettingsActions, the window only asks for folders, shows progress and refreshes.
class TFmAppSettings : public QDialog {
    Q_OBJECT
public:
    explicit TFmAppSettings(QWidget* parent = nullptr);

    // The status label, the folder edit and the users buttons from the working database.
    void RefreshStatus();

    // The folder picker (title, starting folder → chosen folder, empty when cancelled).
    using TFolderChooser =
        std::function<QString(QWidget* parent, const QString& title, const QString& start)>;
    static void SetFolderChooser(TFolderChooser chooser);
    // Shows the user administration window modally.
    using TUsersWindowRunner = std::function<void(QWidget* parent, db::Connection& conn)>;
    static void SetUsersWindowRunner(TUsersWindowRunner runner);
    // Starts the program again a second later and ends this run.
    using TRestarter = std::function<void()>;
    static void SetRestarter(TRestarter restarter);

    TFluentCardPanel* pnlCard = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblInfo = nullptr;
    QLabel* lblDbFolder = nullptr;
    QLabel* lblCurrentDb = nullptr;
    QLineEdit* edDbFolder = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnApply = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnUsers = nullptr;
    QPushButton* btnToggleUsers = nullptr;
    QPushButton* btnResetSettings = nullptr;
    QPushButton* btnDeleteDb = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void btnBrowseClick();
    void btnApplyClick();
    void btnExportClick();
    void btnImportClick();
    void btnUsersClick();
    void btnToggleUsersClick();
    void btnResetSettingsClick();
    void btnDeleteDbClick();
    void btnCloseClick();

private:
    void layoutControls();
    void showStatusLines();
    // Runs a button's work: an error goes to the application's handler and the status is refreshed.
    void runAction(const std::function<void()>& action);
    // Moving, importing or emptying the database under an open section window would leave it showing, and
    // saving, rows of another database: those need the other windows closed first. False (after a
    // warning naming them) while any is open.
    bool OtherWindowsClosed();
    // A modal progress window over the whole program while files are copied.
    void withProgress(const QString& text, const std::function<void(const TCopyProgress&)>& work);

    QStringList FStatusLines;
};
