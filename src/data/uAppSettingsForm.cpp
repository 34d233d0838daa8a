/*
 * Shows the database settings dialog and turns its buttons into calls to the operations that apply
 * a folder, export, import, delete the data, switch the users mode and reset the settings.
 * Handlers that start such work run inside runAction, which reports exceptions and re-reads the
 * status; the ones that copy or delete data also go through withProgress for a progress window.
 * RefreshStatus reads the state from the data module, and layoutControls places the controls by
 * hand and then has the status lines shortened to fit. The folder picker, the users window and the
 * restart are replaceable functions held in statics, so a replacement applies to the whole
 * process.
 */
#include "data/uAppSettingsForm.h"

#include "access/uUsersForm.h"
#include "common/AppMessages.h"
#include "config/uAppConfig.h"
#include "data/AppSettingsActions.h"
#include "data/uDM.h"
#include "ui/ScreenFit.h"
#include "ui/WindowPlacement.h"
#include "ui/dialogs/uAppDialogs.h"
#include "ui/uUIStyle.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <memory>

namespace {

constexpr int kWidth = 760;
constexpr int kHeight = 470;
constexpr int kMargin = 16; // card inside the window, content inside the card
constexpr int kButtonHeight = 30;

// The function-local static is built on the first call, and the returned reference lets
// SetFolderChooser assign over it. An empty result means the user cancelled, and the callers then
// do nothing.
TFmAppSettings::TFolderChooser& folderChooser() {
    static TFmAppSettings::TFolderChooser chooser = [](QWidget* parent, const QString& title,
                                                       const QString& start) {
        return QFileDialog::getExistingDirectory(parent, title, HostPath(start));
    };
    return chooser;
}

TFmAppSettings::TUsersWindowRunner& usersWindowRunner() {
    static TFmAppSettings::TUsersWindowRunner runner = [](QWidget* parent, db::Connection& conn) {
        // exec() blocks until the window is closed, so the caller can refresh the status straight
        // afterwards.
        TFmUsers users(conn, parent);
        users.exec();
    };
    return runner;
}

TFmAppSettings::TRestarter& restarter() {
    static TFmAppSettings::TRestarter restart = [] {
        // The first argument is the program's own path, which is passed separately, so mid(1)
        // keeps just the real arguments.
        const TRestartCommand command = DelayedRestartCommand(QCoreApplication::applicationFilePath(),
                                                              QCoreApplication::arguments().mid(1));
        // A failed start does not cancel the exit below: the request is already recorded, and the
        // user is told to start the program by hand.
        if (!StartDetached(command))
            ShowWarning(
                QStringLiteral("Программу не удалось перезапустить автоматически. Запустите её снова: "
                               "настройки будут сброшены при запуске."));
        // exit() asks the running event loops to end and returns at once, so the click handler
        // still finishes normally.
        QCoreApplication::exit(0);
    };
    return restart;
}

// The progress window stays until the copy ends: Escape and a close request from the window manager would
// hide it and let the rest of the program reach the database while its files are copied.
class TKeepOpenFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true consumes the event before the dialog sees it; other events take the default
    // path.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            // Consuming the event is not enough: a close event starts out accepted, and Qt hides
            // the window unless it is marked ignored.
            event->ignore();
            return true;
        }
        // QDialog answers Escape by rejecting itself, which would hide the window.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Enter presses the focused button (the style kit's key filter), never one the user did not choose.
    b->setAutoDefault(false);
    return b;
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

// The designed width, or more when the caption needs it in the font at hand.
int buttonWidth(const QPushButton* b, int designed) {
    return std::max(designed, b->sizeHint().width());
}

} // namespace

// The chooser is looked up at each click, so a replacement also takes effect in a dialog that is
// already open.
void TFmAppSettings::SetFolderChooser(TFolderChooser chooser) {
    folderChooser() = std::move(chooser);
}

void TFmAppSettings::SetUsersWindowRunner(TUsersWindowRunner runner) {
    usersWindowRunner() = std::move(runner);
}

void TFmAppSettings::SetRestarter(TRestarter restart) {
    restarter() = std::move(restart);
}

// The font is set on the dialog before its children exist so that they inherit it. Children are
// parented to the card or the dialog, which delete them.
TFmAppSettings::TFmAppSettings(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFmAppSettings"));
    setWindowTitle(QStringLiteral("Настройки"));
    // setWindowFlags replaces the whole set, so a title bar button appears only if it is listed
    // here.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    setFixedSize(kWidth, kHeight);
    setFont(QFont(QStringLiteral("Segoe UI"), 10));

    pnlCard = MakeCardPanel(this, QStringLiteral("pnlCard"));

    lblTitle = makeLabel(pnlCard, QStringLiteral("lblTitle"), QStringLiteral("Настройки базы данных"));
    // Starts from the inherited font, so the title keeps the family and changes only weight and
    // size.
    QFont titleFont = lblTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSize(11);
    lblTitle->setFont(titleFont);

    lblInfo =
        makeLabel(pnlCard, QStringLiteral("lblInfo"),
                  QStringLiteral("Здесь можно выбрать рабочую папку базы данных, а также сделать экспорт или "
                                 "импорт ") +
                      QStringLiteral("полного пакета: ") + QStringLiteral("crumbel.db") +
                      QStringLiteral(" и ") + QStringLiteral("Photos."));
    lblInfo->setWordWrap(true);

    lblDbFolder = makeLabel(pnlCard, QStringLiteral("lblDbFolder"), QStringLiteral("Папка базы данных"));
    edDbFolder = new QLineEdit(pnlCard);
    edDbFolder->setObjectName(QStringLiteral("edDbFolder"));
    lblDbFolder->setBuddy(edDbFolder);
    btnBrowse = makeButton(pnlCard, QStringLiteral("btnBrowse"), QStringLiteral("Выбрать папку"));

    lblCurrentDb = makeLabel(pnlCard, QStringLiteral("lblCurrentDb"), QString());
    lblCurrentDb->setAccessibleName(QStringLiteral("Текущая база данных"));
    lblCurrentDb->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblCurrentDb->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    btnApply = makeButton(pnlCard, QStringLiteral("btnApply"), QStringLiteral("Применить путь"));
    btnExport = makeButton(pnlCard, QStringLiteral("btnExport"), QStringLiteral("Экспорт базы"));
    btnImport = makeButton(pnlCard, QStringLiteral("btnImport"), QStringLiteral("Импорт базы"));
    btnUsers = makeButton(pnlCard, QStringLiteral("btnUsers"), QStringLiteral("Пользователи"));
    btnToggleUsers =
        makeButton(pnlCard, QStringLiteral("btnToggleUsers"), QStringLiteral("Включить пользователей"));
    btnResetSettings =
        makeButton(pnlCard, QStringLiteral("btnResetSettings"), QStringLiteral("Удалить все настройки"));
    btnDeleteDb = makeButton(pnlCard, QStringLiteral("btnDeleteDb"), QStringLiteral("Удалить базу"));
    btnClose = makeButton(pnlCard, QStringLiteral("btnClose"), QStringLiteral("Закрыть"));

    connect(btnBrowse, &QPushButton::clicked, this, &TFmAppSettings::btnBrowseClick);
    connect(btnApply, &QPushButton::clicked, this, &TFmAppSettings::btnApplyClick);
    connect(btnExport, &QPushButton::clicked, this, &TFmAppSettings::btnExportClick);
    connect(btnImport, &QPushButton::clicked, this, &TFmAppSettings::btnImportClick);
    connect(btnUsers, &QPushButton::clicked, this, &TFmAppSettings::btnUsersClick);
    connect(btnToggleUsers, &QPushButton::clicked, this, &TFmAppSettings::btnToggleUsersClick);
    connect(btnResetSettings, &QPushButton::clicked, this, &TFmAppSettings::btnResetSettingsClick);
    connect(btnDeleteDb, &QPushButton::clicked, this, &TFmAppSettings::btnDeleteDbClick);
    connect(btnClose, &QPushButton::clicked, this, &TFmAppSettings::btnCloseClick);
    // Enter in the folder field applies the folder typed there.
    connect(edDbFolder, &QLineEdit::returnPressed, this, &TFmAppSettings::btnApplyClick);

    // The focus chain in the order the controls are read. The pairs must be linked from front to
    // back, because each setTabOrder call moves the second widget to just after the first.
    QWidget* order[] = {edDbFolder, btnBrowse,      btnApply,         btnExport,   btnImport,
                        btnUsers,   btnToggleUsers, btnResetSettings, btnDeleteDb, btnClose};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Styling comes before the layout because button widths and shortened lines are measured from
    // the widgets' current fonts and size hints.
    ApplyFormStyle(this);
    RefreshStatus();
    // Needed even after RefreshStatus, which returns without a layout when there is no data
    // module.
    layoutControls();
    edDbFolder->setFocus();
    CentreWindowOnScreen(this);
}

void TFmAppSettings::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layoutControls();
}

// There is no QLayout, so this must run again whenever the size or a button caption changes. At
// the designed 760 x 470 the card is 728 x 438 and the content 696 wide.
void TFmAppSettings::layoutControls() {
    // A resize can arrive before the card exists; the check relies on pnlCard being null until
    // then.
    if (!pnlCard)
        return;
    pnlCard->setGeometry(kMargin, kMargin, width() - 2 * kMargin, height() - 2 * kMargin);
    const int cw = pnlCard->width();
    const int ch = pnlCard->height();
    const int content = cw - 2 * kMargin;

    lblTitle->setGeometry(kMargin, kMargin, content, 26);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: the title covers 16 to
    // 41, so this label starts at 41 + 1 + 6 = 48.
    lblInfo->setGeometry(kMargin, lblTitle->geometry().bottom() + 1 + 6, content, 40);
    lblDbFolder->setGeometry(kMargin, lblInfo->geometry().bottom() + 1 + 12, content, 20);

    const int browseTop = lblDbFolder->geometry().bottom() + 1 + 6;
    const int browseWidth = buttonWidth(btnBrowse, 132);
    btnBrowse->setGeometry(cw - kMargin - browseWidth, browseTop, browseWidth, kButtonHeight);
    const int editHeight = std::max(24, edDbFolder->sizeHint().height());
    // The browse button must be placed first, since its left edge limits the field: at 132 wide it
    // starts at 580, leaving 580 - 12 - 16 = 552. The field is centred on the button's height, so
    // one 26 high sits 2 pixels lower.
    edDbFolder->setGeometry(kMargin, browseTop + (kButtonHeight - editHeight) / 2,
                            btnBrowse->x() - 12 - kMargin, editHeight);

    const int statusTop = browseTop + kButtonHeight + 12;
    lblCurrentDb->setGeometry(kMargin, statusTop, content, 78);
    // With the fixed heights above this is 246, so the rows start at 258, 300 and 342. The last
    // one ends at 372, 20 pixels above the close button at 392; a taller label or another row has
    // to fit in that gap.
    const int statusBottom = statusTop + 78;

    // Rows of buttons 12, 54 and 96 below the status; a caption wider than the designed width widens its
    // button and moves the ones after it.
    const auto row = [this](int top, std::initializer_list<std::pair<QPushButton*, int>> buttons, int step) {
        int left = kMargin;
        for (const auto& [button, designed] : buttons) {
            const int w = buttonWidth(button, designed);
            button->setGeometry(left, top, w, kButtonHeight);
            // The step is a minimum distance between left edges, which keeps columns aligned
            // across rows. With step 162 a 150 wide button moves the next by 162, but one widened
            // to 170 moves it by 182. Step 0 leaves just the 12 pixel gap.
            left += std::max(step > 0 ? step : 0, w + 12);
        }
    };
    row(statusBottom + 12, {{btnApply, 150}, {btnExport, 150}, {btnImport, 150}}, 162);
    row(statusBottom + 54, {{btnUsers, 150}, {btnToggleUsers, 210}}, 162);
    row(statusBottom + 96, {{btnResetSettings, 170}, {btnDeleteDb, 140}}, 0);

    const int closeWidth = buttonWidth(btnClose, 120);
    btnClose->setGeometry(cw - kMargin - closeWidth, ch - kMargin - kButtonHeight, closeWidth, kButtonHeight);
    // The label's width may have changed, so the lines are shortened again from the full text.
    showStatusLines();
}

// Brings the controls in line with the data module. It is also handed to the operations as a
// callback, so it can run in the middle of an action.
void TFmAppSettings::RefreshStatus() {
    TDataModule1* dm = DataModule1();
    if (!dm) {
        // Without a data module there is no folder to show and no users list to open; the toggle
        // button keeps its last caption.
        FStatusLines = QStringList{QStringLiteral("Текущая база: не открыта")};
        edDbFolder->clear();
        btnUsers->setEnabled(false);
        showStatusLines();
        return;
    }
    const TAppSettingsStatus status = ReadAppSettingsStatus(*dm);
    // This overwrites whatever was typed, so after a failed action the field shows the folder from
    // the status again.
    edDbFolder->setText(status.Folder);
    FStatusLines = status.Lines;
    btnToggleUsers->setText(status.ToggleUsersCaption);
    btnUsers->setEnabled(status.UsersMode);
    // The new toggle caption may need a wider button. The layout ends in showStatusLines, which
    // puts the new lines on screen.
    layoutControls();
}

// Long folder names are shortened in the middle to the label's width; the whole text is the tooltip.
void TFmAppSettings::showStatusLines() {
    if (!lblCurrentDb)
        return;
    const QFontMetrics fm(lblCurrentDb->font());
    QStringList shown;
    // Each line is shortened on its own, so one long path does not affect the others. The width
    // never drops below 1, even for a label not yet laid out.
    for (const QString& line : std::as_const(FStatusLines))
        shown << fm.elidedText(line, Qt::ElideMiddle, std::max(1, lblCurrentDb->width() - 2));
    lblCurrentDb->setText(shown.join(QLatin1Char('\n')));
    // The tooltip appears only if at least one line was shortened; the accessible description
    // holds the full text in either case.
    lblCurrentDb->setToolTip(shown == FStatusLines ? QString() : FStatusLines.join(QLatin1Char('\n')));
    lblCurrentDb->setAccessibleDescription(FStatusLines.join(QLatin1Char('\n')));
}

// Exceptions must not escape from a slot into Qt's event loop, so handlers put their work in here.
// Only types derived from std::exception are caught.
void TFmAppSettings::runAction(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        // The operations leave the previous database open when they fail: the status says which.
        try {
            // Reading the status can fail as well; that second error is dropped so that the
            // original one still reaches HandleAppException.
            RefreshStatus();
        } catch (...) {
        }
        HandleAppException(e);
    }
}

// Guards operations that replace or remove what other windows may be showing. It warns the user
// itself, so a caller that gets false simply returns.
bool TFmAppSettings::OtherWindowsClosed() {
    const QWidget* main = PlacementMainWindow();
    QStringList open;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == this || w == main || !w->isVisible() || !w->isWindow())
            continue;
        // Only ordinary windows and dialogs count; popups, tool tips and the like are also
        // top-level widgets but do not block the operation.
        const Qt::WindowType type = w->windowType();
        if (type != Qt::Window && type != Qt::Dialog)
            continue;
        open << QStringLiteral("«") + w->windowTitle() + QStringLiteral("»");
    }
    if (open.isEmpty())
        return true;
    ShowWarning(QStringLiteral("Сначала закройте другие окна программы: ") + open.join(QStringLiteral(", ")) +
                QStringLiteral("."));
    return false;
}

// The reporter refers to locals of this call, so work must not keep it after returning. If work
// throws, the progress window is destroyed during unwinding, before runAction handles the error.
void TFmAppSettings::withProgress(const QString& text,
                                  const std::function<void(const TCopyProgress&)>& work) {
    // Made at the first report, that is after the operation's question was answered, and hidden whenever
    // a copy is complete, before the operation reports its result.
    std::unique_ptr<QProgressDialog> progress;
    const TCopyProgress report = [&](qint64 done, qint64 total) {
        if (!progress) {
            // The scale is in thousandths, because byte counts can exceed the int range of the
            // progress bar.
            progress = std::make_unique<QProgressDialog>(text, QString(), 0, 1000, this);
            progress->setObjectName(QStringLiteral("dlgCopyProgress"));
            progress->setWindowTitle(QStringLiteral("Настройки"));
            progress->setAccessibleName(text);
            // Nothing else of the program may reach the database while its files are copied.
            progress->setWindowModality(Qt::ApplicationModal);
            // A copy cannot be stopped halfway: no cancel button, no close button.
            progress->setCancelButton(nullptr);
            progress->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
            progress->setMinimumWidth(460);
            // The filter is a child of the dialog and is deleted with it.
            progress->installEventFilter(new TKeepOpenFilter(progress.get()));
            // Work expected to finish within 400 ms shows no window at all.
            progress->setMinimumDuration(400);
        }
        // 3 of 8 gives 375, and 1999 of 2000 is cut to 999, so 1000 is reached only when done
        // equals or passes total, or when total is zero. On a modal dialog setValue may also
        // process pending events, which is why input to the rest of the program has to be blocked.
        progress->setValue(total > 0 && done < total ? int(done * 1000 / total) : 1000);
    };
    work(report);
}

void TFmAppSettings::btnBrowseClick() {
    const QString chosen =
        folderChooser()(this, QStringLiteral("Выберите папку базы данных"), edDbFolder->text());
    // Only fills the field; nothing is switched until the folder is applied. Cancelling keeps the
    // typed text.
    if (!chosen.isEmpty())
        edDbFolder->setText(QDir::toNativeSeparators(chosen));
}

void TFmAppSettings::btnApplyClick() {
    runAction([this] {
        // A blank field skips the check for open windows and goes straight to ApplyDatabaseFolder,
        // which decides what to do with it.
        if (!edDbFolder->text().trimmed().isEmpty() && !OtherWindowsClosed())
            return;
        ApplyDatabaseFolder(RequireDataModule(), edDbFolder->text(), [this] { RefreshStatus(); });
    });
}

// Unlike import and deletion, export does not require the other windows to be closed.
void TFmAppSettings::btnExportClick() {
    runAction([this] {
        TDataModule1& dm = RequireDataModule();
        const QString chosen = folderChooser()(this, QStringLiteral("Выберите папку, куда сохранить экспорт"),
                                               dm.GetDatabaseFolder());
        if (chosen.isEmpty())
            return;
        withProgress(QStringLiteral("Экспорт базы и фотографий…"), [&](const TCopyProgress& progress) {
            ExportBackup(dm, QDir::toNativeSeparators(chosen), progress, [this] { RefreshStatus(); });
        });
    });
}

void TFmAppSettings::btnImportClick() {
    runAction([this] {
        TDataModule1& dm = RequireDataModule();
        // Checked before the folder is asked for, so the user does not choose one in vain.
        if (!OtherWindowsClosed())
            return;
        const QString chosen = folderChooser()(
            this, QStringLiteral("Выберите папку, из которой импортировать базу"), dm.GetDatabaseFolder());
        if (chosen.isEmpty())
            return;
        withProgress(QStringLiteral("Импорт базы и фотографий…"), [&](const TCopyProgress& progress) {
            ImportBackup(dm, QDir::toNativeSeparators(chosen), progress, [this] { RefreshStatus(); });
        });
    });
}

void TFmAppSettings::btnUsersClick() {
    runAction([this] {
        // The button's enabled state follows the users mode, not the role, so the role is checked
        // here at the click.
        if (!CurrentRoleIsAdmin()) {
            ShowWarning(NoRightsMessage());
            return;
        }
        // The users window works on the program's own open connection and may change what the
        // status shows, hence the refresh after it.
        usersWindowRunner()(this, RequireDataModule().FDConnection1);
        RefreshStatus();
    });
}

void TFmAppSettings::btnToggleUsersClick() {
    // The direction is not chosen here: ToggleUsersMode does the switching, and the refresh
    // updates the caption and the users button.
    runAction([this] { ToggleUsersMode(RequireDataModule(), [this] { RefreshStatus(); }); });
}

void TFmAppSettings::btnResetSettingsClick() {
    runAction([this] {
        // The short circuit matters: the confirmation is asked only once no other window stands in
        // the way.
        if (!OtherWindowsClosed() || !ConfirmSettingsReset())
            return;
        // Windows closed from now on must not write their placement back into the file being reset.
        SuspendPlacementSaving();
        // This records a request, and the settings are dropped at the next start, so the restart
        // below completes the reset.
        RequestSettingsReset();
        ShowInfo(SettingsResetDoneMessage());
        // The first pair of parentheses fetches the current function, the second runs it.
        restarter()();
    });
}

void TFmAppSettings::btnDeleteDbClick() {
    runAction([this] {
        TDataModule1& dm = RequireDataModule();
        if (!OtherWindowsClosed())
            return;
        // If the operation ends without reporting progress, for instance after a refusal, no
        // progress window is created.
        withProgress(QStringLiteral("Удаление базы…"), [&](const TCopyProgress& progress) {
            DeleteBusinessData(dm, progress, [this] { RefreshStatus(); });
        });
    });
}

void TFmAppSettings::btnCloseClick() {
    close();
}
