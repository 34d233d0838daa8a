// Pictures of every window on the demo shop, as a person sees them on the screen: the program's own start-up
// on the display, then each window opened as the main window opens it (or built as its caller builds it),
// taken with the window manager's frame and saved as <folder>/<name>.png:
//   PUBLIC=<copy of the demo shop> demo_shots <folder> [name-filter]
// scripts/screenshots.sh runs it under Xvfb and openbox. Messages the program would show are answered by a
// script, so nothing waits for a person.
#include "TestSupport.h"
#include "access/uAuth.h"
#include "access/uLoginForm.h"
#include "access/uUsersForm.h"
#include "catalog/uRecipeEditForm.h"
#include "common/Format.h"
#include "data/uAppSettingsForm.h"
#include "data/uDM.h"
#include "documents/uCustomerPaymentForm.h"
#include "documents/uProductionForm.h"
#include "documents/uPurchaseForm.h"
#include "documents/uReturnEditForm.h"
#include "documents/uSalaryForm.h"
#include "documents/uSaleForm.h"
#include "documents/uWriteOffForm.h"
#include "history/uDocViewForm.h"
#include "history/uHistoryForm.h"
#include "reports/uReportsForm.h"
#include "ui/CrumbelApplication.h"
#include "ui/GridItemPicker.h"
#include "ui/Startup.h"
#include "ui/dialogs/uAppDialogs.h"
#include "ui/uMain.h"
#include "ui/uUIStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <set>

namespace {

// All three are shared by the whole run: main sets the folder and the filter before start-up.
// g_failures counts windows that never opened and pictures that could not be saved, and at the end
// it turns a zero return code into 1.
QString g_folder;
QString g_filter;
int g_failures = 0;

// Goes through the program's own data module, so it can be used only once start-up has created it;
// the callers here all run after the main window is shown.
db::Connection& conn() {
    return DataModule1()->FDConnection1;
}

// Meant for queries whose first value is the ID wanted. Most ask for max(ID), but the one for
// view-purchase sorts newest first without a limit and so relies on the first row being taken.
qint64 idOf(const QString& sql) {
    return conn().scalar(sql).toLongLong();
}

// The window with its frame, as the screen shows it.
void shoot(QWidget* w, const QString& name) {
    // A null comes from shootOpened when its click brought up no new window. It is counted and the
    // run goes on with the next picture.
    if (!w) {
        std::fprintf(stderr, "%s: the window did not open\n", qPrintable(name));
        ++g_failures;
        return;
    }
    // Windows from shootBuilt have not been shown yet, those from shootOpened have. Raising
    // matters for both: the picture is cut out of the screen, so anything lying on top would be in
    // it.
    w->show();
    w->raise();
    w->activateWindow();
    // Running out of the five seconds is only reported, since the loop below may still bring the
    // window up.
    if (!QTest::qWaitForWindowExposed(w, 5000))
        std::fprintf(stderr, "%s was never shown\n", qPrintable(name));
    QTest::qWait(900); // the window manager frames it, the program fits and fills it
    // Now and then the window manager maps a window late, or not at all: its frame is still empty then, and
    // showing it once more helps; failing that, the window is drawn without its frame.
    const auto framed = [w] {
        // Without a title bar the frame and the client area are equally high. A client 600 high in
        // a frame 624 high passes; 600 in 600 does not, nor does a frame narrower than 50.
        const QRect frame = w->frameGeometry();
        return frame.width() >= 50 && frame.height() > w->geometry().height(); // a title bar above the client
    };
    // Each of the four rounds polls 12 times at 250 ms, three seconds in all, before it hides the
    // window and shows it again. Both loops stop as soon as the frame is there. The waits must be
    // QTest::qWait, which keeps handling events; a plain sleep would hold back the very events
    // that report the frame.
    for (int attempt = 0; attempt < 4 && !framed(); ++attempt) {
        for (int i = 0; i < 12 && !framed(); ++i)
            QTest::qWait(250);
        if (!framed()) {
            w->hide();
            QTest::qWait(200);
            w->show();
            (void)QTest::qWaitForWindowExposed(w, 5000);
            QTest::qWait(900);
        }
    }
    QScreen* screen = w->screen();
    // Parts of the window beyond the screen edge have no pixels to take: a frame 500 wide starting
    // at x = -10 gives a picture 490 wide from x = 0.
    const QRect area = w->frameGeometry().intersected(screen->geometry());
    // Window 0 stands for the screen itself, which is how the title bar gets into the picture;
    // QWidget::grab draws the widget alone.
    const QPixmap shot =
        framed() ? screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()) : w->grab();
    // A picture without a frame is still saved and does not count as a failure.
    if (!framed())
        std::fprintf(stderr, "%s: no frame, drawn without it\n", qPrintable(name));
    const QString file = QDir(g_folder).filePath(name + QStringLiteral(".png"));
    if (!shot.save(file)) {
        std::fprintf(stderr, "%s: cannot save\n", qPrintable(file));
        ++g_failures;
    }
    std::printf("%s %dx%d\n", qPrintable(file), shot.width(), shot.height());
    // Output to a pipe or file is buffered in blocks, so without the flush the names would not
    // appear as the pictures are made.
    std::fflush(stdout);
}

// Matches any part of the name, with case: "history" takes history and history-journal, "sale"
// takes sale and view-sale. An empty filter takes everything.
bool wanted(const QString& name) {
    return g_filter.isEmpty() || name.contains(g_filter);
}

// A window the main window opens: its button is clicked, the new top-level window is taken and closed.
void shootOpened(TFormMain* main, const QString& name, const std::function<void()>& click,
                 const std::function<void(QWidget*)>& fill = {}) {
    if (!wanted(name))
        return;
    // Remembers what is visible before the click, to tell the new window by comparison. Hidden
    // windows are left out, so a form that already existed and is merely shown by the click counts
    // as new. The pointers are compared, never followed.
    std::set<QWidget*> before;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            before.insert(w);
    // The handler has to return with its window already visible. One that ran the window with
    // exec() would come back after it was closed, and the search below would find nothing.
    click();
    QWidget* opened = nullptr;
    // Should one click bring up several windows, the last in Qt's list is taken.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !before.count(w) && w != main)
            opened = w;
    // Filling comes before the picture, and the waits in shoot then give the form time to react to
    // what was typed.
    if (opened && fill)
        fill(opened);
    // Null is passed on deliberately, so that shoot reports and counts the missing window.
    shoot(opened, name);
    if (opened)
        opened->close();
    // Gives the closing time to take effect, so that the next call does not list this window among
    // those already visible.
    QTest::qWait(200);
}

// A window built here, as its caller builds it.
void shootBuilt(const QString& name, const std::function<QWidget*()>& make) {
    if (!wanted(name))
        return;
    // The window is made after the filter has passed, so skipped names cost no query and no form.
    // The pointer here owns it until the function ends, which means a form built this way must not
    // have Qt::WA_DeleteOnClose set: it would be deleted twice.
    std::unique_ptr<QWidget> w(make());
    shoot(w.get(), name);
    if (w)
        w->close();
    QTest::qWait(200);
}

// Gives back a recipe for the window, not the window: the query runs and the document is loaded
// when shootBuilt calls it. View needs a default constructor and a LoadDocument that takes the ID.
template <class View> std::function<QWidget*()> view(const QString& sql) {
    return [sql]() -> QWidget* {
        auto* v = new View;
        v->LoadDocument(idOf(sql));
        return v;
    };
}

// Writes plain texts into the grid named gridItems, from firstColumn rightwards. addRow is called
// once for each row that is lacking, so it must append exactly one: three rows in a grid that
// opens with one call it at r = 1 and r = 2. Cells that have no item are passed over.
void setCells(QWidget* w, const QList<QStringList>& rows, int firstColumn,
              const std::function<void()>& addRow) {
    auto* grid = w->findChild<QTableWidget*>(QStringLiteral("gridItems"));
    if (!grid)
        return;
    for (int r = 0; r < rows.size(); ++r) {
        if (r >= grid->rowCount())
            addRow();
        for (int c = 0; c < rows[r].size(); ++c)
            if (QTableWidgetItem* item = grid->item(r, firstColumn + c))
                item->setText(rows[r][c]);
    }
}

// Sets picked items (name and ID) and quantities in a grid whose first column is picked from a list.
void setPicked(QWidget* w, int nameColumn, const QList<QPair<QString, QString>>& rows, const QString& table,
               const std::function<void()>& addRow, const QStringList& extra = {}) {
    auto* grid = w->findChild<QTableWidget*>(QStringLiteral("gridItems"));
    if (!grid)
        return;
    for (int r = 0; r < rows.size(); ++r) {
        if (r >= grid->rowCount())
            addRow();
        const QString name = rows[r].first;
        // The unit becomes part of the cell's text, as "name (unit)". Names go into the SQL as
        // they stand, so the sample names must match the demo shop's exactly and contain no
        // apostrophe.
        const QString unit =
            conn()
                .scalar(QStringLiteral("select BaseUnit from %1 where Name = '%2'").arg(table, name))
                .toString();
        const qint64 id = idOf(QStringLiteral("select ID from %1 where Name = '%2'").arg(table, name));
        // The picker's own setter takes the ID along with the text; a plain setText, as in
        // setCells, could not carry it.
        TGridItemPicker::SetCellItem(grid, r, nameColumn, QStringLiteral("%1 (%2)").arg(name, unit), id);
        if (QTableWidgetItem* item = grid->item(r, nameColumn + 1))
            item->setText(rows[r].second);
        // extra may be shorter than rows or missing altogether, as in the write-offs; those rows
        // keep what the form put there.
        if (r < extra.size())
            if (QTableWidgetItem* item = grid->item(r, nameColumn + 2))
                item->setText(extra[r]);
    }
}

// Caption and heading are worked out here from the arguments. Fields changed on the result later
// replace them one by one and do not cause them to be worked out again.
MessageRequest message(MsgKind kind, const QString& text, bool question = false) {
    MessageRequest r;
    r.kind = kind;
    r.question = question;
    r.caption = defaultCaption(kind, question);
    r.heading = defaultHeading(kind, question);
    r.text = text;
    return r;
}

// Takes all the pictures in one pass, called from the event loop of the running program. Each step
// closes its window before the next begins, while the main window stays open throughout because
// its button handlers open the sections and documents.
void run(TFormMain* main) {
    main->raise();
    if (wanted(QStringLiteral("main")))
        shoot(main, QStringLiteral("main"));

    // Sections from the dashboard.
    shootOpened(main, QStringLiteral("ingredients"), [main] { main->btnIngredientsClick(); });
    shootOpened(main, QStringLiteral("products"), [main] { main->btnProductsClick(); });
    shootOpened(main, QStringLiteral("customers"), [main] { main->btnCustomersClick(); });
    shootOpened(main, QStringLiteral("employees"), [main] { main->btnEmployeesClick(); });
    shootOpened(main, QStringLiteral("history"), [main] { main->btnHistoryClick(); });
    shootOpened(
        main, QStringLiteral("history-journal"), [main] { main->btnHistoryClick(); },
        [](QWidget* w) {
            // The cast is unchecked, here and in the other fill functions: it holds as long as the
            // button clicked opens exactly this class.
            auto* h = static_cast<TFmHistory*>(w);
            h->FPage->setCurrentWidget(h->TabActionLog);
        });
    const QDate today = QDate::currentDate();
    const auto lastTwelveMonths = [today](QWidget* w) {
        auto* r = static_cast<TFmReports*>(w);
        // Going to the first of the month before stepping back gives twelve calendar months, the
        // current one included: on 14 March 2025 the range is 1 April 2024 to 14 March 2025.
        r->dtFrom->setDate(QDate(today.year(), today.month(), 1).addMonths(-11));
        r->dtTo->setDate(today);
        r->btnCalcClick();
    };
    shootOpened(
        main, QStringLiteral("report"), [main] { main->btnReportsClick(); }, lastTwelveMonths);
    // The report window was closed after the previous picture, so it is opened and calculated
    // afresh before the second tab is turned up.
    shootOpened(
        main, QStringLiteral("report-chart"), [main] { main->btnReportsClick(); },
        [lastTwelveMonths](QWidget* w) {
            lastTwelveMonths(w);
            static_cast<TFmReports*>(w)->tabsReport->setCurrentIndex(1);
        });
    shootOpened(main, QStringLiteral("settings"), [main] { main->btnSettingsClick(); });
    shootOpened(main, QStringLiteral("theme"), [main] { main->btnThemeClick(); });
    shootOpened(main, QStringLiteral("about"), [main] { main->btnAboutClick(); });

    // Documents from the dashboard, with a few rows typed in.
    shootOpened(
        main, QStringLiteral("purchase"), [main] { main->btnPurchaseClick(); },
        [](QWidget* w) {
            auto* f = static_cast<TFmPurchase*>(w);
            if (auto* supplier = w->findChild<QLineEdit*>(QStringLiteral("edtSupplier")))
                supplier->setText(QStringLiteral("ООО «Мельница»"));
            // With the name in column 1, the quantity goes to column 2 and the extra text to
            // column 3: the first row gets 50 and 54,5.
            setPicked(w, 1,
                      {{QStringLiteral("Мука пшеничная высший сорт"), QStringLiteral("50")},
                       {QStringLiteral("Масло сливочное 82,5%"), QStringLiteral("10")},
                       {QStringLiteral("Сливки 33%"), QStringLiteral("12")}},
                      QStringLiteral("Ingredients"), [f] { f->btnAddRowClick(); },
                      {QStringLiteral("54,5"), QStringLiteral("905"), QStringLiteral("572")});
        });
    shootOpened(
        main, QStringLiteral("production"), [main] { main->btnProductionClick(); },
        [](QWidget* w) {
            auto* f = static_cast<TFmProduction*>(w);
            // The names are typed as plain text here, with no ID set beside them, unlike in the
            // purchase.
            setCells(w,
                     {{QStringLiteral("Торт «Наполеон»"), QStringLiteral("4")},
                      {QStringLiteral("Эклер ванильный"), QStringLiteral("30")},
                      {QStringLiteral("Круассан"), QStringLiteral("24")}},
                     1, [f] { f->btnAddRowClick(); });
        });
    shootOpened(
        main, QStringLiteral("sale"), [main] { main->btnSellClick(); },
        [](QWidget* w) {
            auto* f = static_cast<TFmSale*>(w);
            setCells(w,
                     {{QStringLiteral("Торт «Медовик»"), QStringLiteral("1"), QStringLiteral("2100")},
                      {QStringLiteral("Эклер шоколадный"), QStringLiteral("6"), QStringLiteral("150")}},
                     1, [f] { f->btnAddRowClick(); });
        });
    // Loads the newest return into its editing form; view-return further down selects its document
    // by the same query.
    shootBuilt(QStringLiteral("return"), [] {
        auto* f = new TFmReturnEdit(*DataModule1());
        f->LoadDocument(idOf(QStringLiteral("select max(ID) from ReturnDocs")));
        return f;
    });
    shootBuilt(QStringLiteral("ingredient-writeoff"), [] {
        auto* f = new TFmIngredientWriteOff;
        setPicked(f, 0,
                  {{QStringLiteral("Сливки 33%"), QStringLiteral("0,5")},
                   {QStringLiteral("Яйцо куриное С0"), QStringLiteral("6")}},
                  QStringLiteral("Ingredients"), [f] { f->btnAddRowClick(); });
        return f;
    });
    shootBuilt(QStringLiteral("product-writeoff"), [] {
        auto* f = new TFmProductWriteOff;
        setPicked(f, 0, {{QStringLiteral("Эклер ванильный"), QStringLiteral("3")}},
                  QStringLiteral("Products"), [f] { f->btnAddRowClick(); });
        return f;
    });
    shootBuilt(QStringLiteral("payment"), [] {
        auto* f = new TFmCustomerPayment;
        // Takes the second entry of the list. With fewer than two, the form keeps its own
        // selection.
        if (auto* party = f->findChild<QComboBox*>(QStringLiteral("cbCustomer")); party && party->count() > 1)
            party->setCurrentIndex(1);
        if (auto* amount = f->findChild<QLineEdit*>(QStringLiteral("edAmount")))
            amount->setText(QStringLiteral("2500"));
        return f;
    });
    shootBuilt(QStringLiteral("salary"), [] {
        auto* f = new TFmSalary;
        if (auto* party = f->findChild<QComboBox*>(QStringLiteral("cbEmployee")); party && party->count() > 0)
            party->setCurrentIndex(0);
        if (auto* amount = f->findChild<QLineEdit*>(QStringLiteral("edAmount")))
            amount->setText(QStringLiteral("31000"));
        return f;
    });
    shootBuilt(QStringLiteral("recipe"), [] {
        const qint64 id = idOf(QStringLiteral("select ID from Products where Name = 'Торт «Наполеон»'"));
        return TFmRecipeEdit::CreateForProduct(nullptr, id, QStringLiteral("Торт «Наполеон»"));
    });

    // The views the history opens.
    shootBuilt(QStringLiteral("view-purchase"),
               view<TFmPurchaseDocView>(
                   QStringLiteral("select ID from PurchaseDocs order by DocDate desc, ID desc")));
    shootBuilt(QStringLiteral("view-production"),
               view<TFmProductionDocView>(QStringLiteral("select max(ID) from ProductionDocs")));
    // Wants the newest credit sale with at least three items, where max(ID) would give the newest
    // sale whatever it held.
    shootBuilt(
        QStringLiteral("view-sale"),
        view<TFmSaleDocView>(QStringLiteral("select d.ID from SaleDocs d where d.PayType = 'credit' and "
                                            "(select count(*) from SaleDocItems i where i.SaleDocID = d.ID) "
                                            ">= 3 order by d.ID desc")));
    shootBuilt(QStringLiteral("view-return"),
               view<TFmReturnDocView>(QStringLiteral("select max(ID) from ReturnDocs")));
    // Both kinds of write-off share one table and one view class, so the kind in the query decides
    // which picture this is.
    shootBuilt(QStringLiteral("view-ingredient-writeoff"),
               view<TFmWriteOffDocView>(
                   QStringLiteral("select max(ID) from WriteOffDocs where WriteOffKind = 'ingredient'")));
    shootBuilt(QStringLiteral("view-product-writeoff"),
               view<TFmWriteOffDocView>(
                   QStringLiteral("select max(ID) from WriteOffDocs where WriteOffKind = 'product'")));
    shootBuilt(QStringLiteral("view-payment"),
               view<TFmPaymentDocView>(QStringLiteral("select max(ID) from PaymentDocs")));
    shootBuilt(QStringLiteral("view-salary"),
               view<TFmSalaryDocView>(QStringLiteral("select max(ID) from SalaryDocs")));

    // Accounts: the users window the settings open, and the windows of signing in.
    shootBuilt(QStringLiteral("users"), [] { return new TFmUsers(conn()); });
    shootBuilt(QStringLiteral("user-create"), [] { return new TFmUserCreate(conn()); });
    shootBuilt(QStringLiteral("password-reset"), [] { return new TFmPasswordReset; });
    shootBuilt(QStringLiteral("login"), [] { return new TFmLogin(conn()); });
    shootBuilt(QStringLiteral("password-change"), [] { return new TFmPasswordChange(conn()); });

    // Messages.
    MessageRequest shortage = message(MsgKind::Warning, QStringLiteral("Остатка не хватает для продажи."));
    // Replaces the default heading that message() gave the warning.
    shortage.heading = QStringLiteral("Недостаточно товара");
    shortage.redHeading = true;
    MessageRequest choice =
        message(MsgKind::Confirmation, QStringLiteral("Что сделать с возвращённым товаром?"));
    choice.variant = MessageRequest::Variant::Choice;
    choice.question = true;
    choice.yesText = QStringLiteral("Вернуть на склад");
    choice.noText = QStringLiteral("Списать");
    const struct {
        const char* name;
        MessageRequest request;
    } messages[] = {
        {"message-info", message(MsgKind::Information, QStringLiteral("Документ сохранён."))},
        {"message-warning", shortage},
        {"message-error", message(MsgKind::Error, QStringLiteral("Нет доступа к папке базы данных."))},
        {"message-question",
         message(MsgKind::Confirmation, QStringLiteral("Удалить выбранную строку?"), true)},
        {"message-choice", choice},
    };
    for (const auto& m : messages) {
        const MessageRequest r = m.request;
        // The dialog is built directly, because a message shown the program's usual way would be
        // answered by the script. release() hands the ownership over to shootBuilt, so the dialog
        // is deleted once.
        shootBuilt(QString::fromLatin1(m.name), [r] { return CreateAppDialog(r).release(); });
    }
    // Ends the session: while the main window stays open, the program's event loop goes on and
    // RunCrumbel does not return.
    main->close();
}

} // namespace

int main(int argc, char** argv) {
    CrumbelApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Крамбель"));
    // Code 2 marks a wrong call, apart from the 1 for failed pictures. An empty PUBLIC is refused
    // like a missing one.
    if (argc < 2 || qEnvironmentVariableIsEmpty("PUBLIC")) {
        std::fprintf(stderr, "usage: PUBLIC=<copy of the demo shop> demo_shots <folder> [name-filter]\n");
        return 2;
    }
    g_folder = QString::fromLocal8Bit(argv[1]);
    g_filter = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(g_folder);
    InitialiseUnits();
    // The sample quantities and prices are written with a comma, such as 54,5 and 0,5.
    Fmt::setDecimalSeparator(QLatin1Char(','));
    // The dashboard's pictures lie beside the program, not beside this tool.
    SetThemeFolder(QStringLiteral(CRUMBEL_THEME_FOLDER));
    // Exists before start-up so that early messages reach it too, and must outlive RunCrumbel
    // because the messages it has seen are listed afterwards.
    ScriptedResponder responder;
    StartupOptions options;
    // Keeps start-up from putting the real message dialogs in the responder's place; they would
    // wait for a person.
    options.installDialogs = false;
    options.onMainWindowShown = [](TFormMain* main) {
        // The delay lets the callback return and the dashboard settle before the first picture.
        // With main as the timer's context, nothing is run if the window is destroyed first.
        QTimer::singleShot(1500, main, [main] { run(main); });
    };
    const int rc = RunCrumbel(app, options);
    for (const MessageRequest& m : responder.seen())
        std::fprintf(stderr, "MESSAGE %s\n", qPrintable(m.text));
    // An error code of the program itself takes precedence over the count of failed pictures.
    return rc != 0 ? rc : (g_failures ? 1 : 0);
}
