/*
 * Prepares temporary databases and a signed-in administrator, then offers a list of named
 * factories that each build one window on them. The constructor stores the factories without
 * running them; a window and any extra data it needs come into being when its factory is called.
 * Four helpers add that data in layers: shop() adds products, postSaleAndReturn() builds on it,
 * and fillCatalogs() and postViewDocuments() build on that. A flag or a stored id keeps each layer
 * from being added twice, so the databases grow as factories run. Many factories hold a pointer to
 * the catalogue and must be called while it is alive.
 */
#include "UiWindowCatalogue.h"

#include "access/uActionLog.h"
#include "access/uAuth.h"
#include "access/uLoginForm.h"
#include "access/uUsersForm.h"
#include "catalog/uCustomersForm.h"
#include "catalog/uEmployeesForm.h"
#include "catalog/uIngredientsForm.h"
#include "catalog/uProductsForm.h"
#include "catalog/uRecipeEditForm.h"
#include "common/AppMessages.h"
#include "common/Clock.h"
#include "data/uAppSettingsForm.h"
#include "data/uDM.h"
#include "documents/PurchasePosting.h"
#include "documents/ReturnPosting.h"
#include "documents/SalePosting.h"
#include "documents/uCustomerPaymentForm.h"
#include "documents/uProductionForm.h"
#include "documents/uPurchaseForm.h"
#include "documents/uReturnEditForm.h"
#include "documents/uSalaryForm.h"
#include "documents/uSaleForm.h"
#include "documents/uWriteOffForm.h"
#include "history/uDocViewForm.h"
#include "reports/uReportsForm.h"
#include "ui/GridItemPicker.h"
#include "ui/dialogs/uAppDialogs.h"
#include "ui/uAboutForm.h"
#include "history/uHistoryForm.h"
#include "ui/uMain.h"
#include "ui/uSettingsForm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

namespace {
// A document view of the kind with a record loaded.
template <class View> std::unique_ptr<QWidget> docView(const std::function<void(View&)>& load) {
    // The view stays owned by w while load runs, so an exception there still frees it. Ownership
    // moves to the QWidget pointer afterwards.
    auto w = std::make_unique<View>();
    load(*w);
    return std::unique_ptr<QWidget>(w.release());
}

// Caption and heading are worked out from the kind and the question flag as passed in. A caller
// that wants another heading overwrites the field afterwards, as the titled warning does.
MessageRequest message(MsgKind kind, const QString& text, bool question = false, bool withCancel = false) {
    MessageRequest r;
    r.kind = kind;
    r.question = question;
    r.withCancel = withCancel;
    r.caption = defaultCaption(kind, question);
    r.heading = defaultHeading(kind, question);
    r.text = text;
    return r;
}

std::function<std::unique_ptr<QWidget>()> dialogOf(const MessageRequest& r) {
    // The request is captured by value, because the messages built in the constructor are gone by
    // the time the factory is called. Each call makes a new dialog from the same copy.
    return [r] { return std::unique_ptr<QWidget>(CreateAppDialog(r).release()); };
}

// The dashboard at a size, with the theme pictures the build drew or without any; greyed tiles for a
// user holding only the given codes (every code when the list is empty).
std::function<std::unique_ptr<QWidget>()> dashboard(QSize size, bool pictures, QStringList codes = {}) {
    // Size, picture flag and codes are copied into the factory. The theme and the user are read or
    // set at call time, so a dashboard does not depend on which factory ran before it.
    return [=] {
        // The theme folder is shared by the whole process and is not put back here. Each dashboard
        // call sets it before the window is built, and the catalogue's destructor resets it.
        SetThemeFolder(pictures ? QStringLiteral(CRUMBEL_THEME_FOLDER) : QStringLiteral("/nonexistent"));
        const TAuthUser signedIn = GetCurrentUser();
        const QStringList held = CurrentPermissions();
        // With an empty list the signed-in user is left as is, and the later restoring call writes
        // the same user and codes back.
        if (!codes.isEmpty()) {
            TAuthUser seller = signedIn;
            seller.RoleCode = QStringLiteral("seller");
            SetCurrentUser(seller, codes);
        }
        // The window must be constructed between the two changes of user, so that it sees the
        // seller's codes. The administrator is back before the factory returns, which keeps later
        // windows from inheriting the narrow rights.
        auto w = std::make_unique<TFormMain>();
        SetCurrentUser(signedIn, held);
        w->resize(size);
        return std::unique_ptr<QWidget>(w.release());
    };
}
} // namespace

UiWindowCatalogue::UiWindowCatalogue() {
    // Both account databases live in the temporary folder, which is declared before them in the
    // class and so is destroyed after they are closed.
    m_users.open(m_tmp.file("users.db"));
    EnsureAuthSchema(m_users);
    EnsureActionLogTable(&m_users);
    CreateAdminUser(m_users, QStringLiteral("admin"), QStringLiteral("Хозяйка"), QStringLiteral("580917"));
    CreateUser(m_users, QStringLiteral("seller1"), QStringLiteral("Петрова Анна"), QStringLiteral("secret1"),
               QStringLiteral("seller"), false);
    QString why;
    // The account has to exist first, so this follows CreateAdminUser and uses the same login. The
    // dashboard and the seller's history later read the current user and put it back.
    AuthenticateUser(m_users, QStringLiteral("admin"), QStringLiteral("580917"), why);
    m_noUsers.open(m_tmp.file("empty.db"));
    // This database gets the tables but no user, which is the one difference between the TFmLogin
    // and TFmLoginFirstStart entries.
    EnsureAuthSchema(m_noUsers);

    // Starts from the default warning, then replaces the heading and its colour; the caption keeps
    // its default.
    MessageRequest titled = message(MsgKind::Warning, QStringLiteral("Остатка не хватает для продажи."));
    titled.heading = QStringLiteral("Недостаточно товара");
    titled.redHeading = true;
    MessageRequest choice =
        message(MsgKind::Confirmation, QStringLiteral("Что сделать с возвращённым товаром?"));
    choice.variant = MessageRequest::Variant::Choice;
    choice.question = true;
    choice.yesText = QStringLiteral("Вернуть на склад");
    choice.noText = QStringLiteral("Списать");
    // PUBLIC has to point at the temporary folder before the data module is created, since the
    // module takes its own folder from there. Setting it later would leave the module working
    // outside the test folder.
    m_public = std::make_unique<ScopedEnvVar>("PUBLIC", m_tmp.path());
    m_dm = std::make_unique<TDataModule1>();
    m_dm->DataModuleCreate();
    db::Connection& shop = m_dm->FDConnection1;
    // Some names contain brackets themselves, so with the unit added an item reads "Масло
    // (сливочное) (кг)". The purchase rows below use that form and must match these names and
    // units exactly.
    shop.exec(QStringLiteral(
        "insert into Ingredients(Name, BaseUnit, LastPurchasePrice) values "
        "('Мука пшеничная высший сорт', 'кг', 48.5), ('Сахар', 'кг', 72), ('Масло (сливочное)', 'кг', 820), "
        "('Масло (растительное)', 'л', 160), ('Ванилин', 'гр', 0.085), ('Яйцо куриное', 'шт', 11)"));
    // The rows went in through the connection, past the dataset, so it has to read them again.
    m_dm->qryIngredients.refresh();
    TPurchaseDocument purchase;
    purchase.DocDate = QDate(2025, 3, 14);
    purchase.SupplierName = QStringLiteral("ООО «Мельница»");
    purchase.ReceiverName = QStringLiteral("Кондитерский цех");
    purchase.AutoFillReceiver = false;
    // Numbers are typed text with a decimal comma. The first and third rows give a unit price and
    // leave the total empty; the second gives the total: 2,125 kg for 1742,5, which is 820 a
    // kilogram, the price stored for that ingredient above.
    purchase.Rows = {
        {QStringLiteral("Мука пшеничная высший сорт (кг)"), 0, QStringLiteral("25"), QStringLiteral("48,5"),
         QString()},
        {QStringLiteral("Масло (сливочное) (кг)"), 0, QStringLiteral("2,125"), QString(),
         QStringLiteral("1742,5")},
        {QStringLiteral("Ванилин (гр)"), 0, QStringLiteral("50"), QStringLiteral("0,085"), QString()}};
    // Saved here and not on first need, because three factories load this document by its id. They
    // read the member when called, long after it is set.
    m_purchaseId = SavePurchase(*m_dm, purchase, PurchaseItemRefs(LoadPurchaseIngredients(shop))).DocID;

    // Forty numbered lines make a message far taller than the other dialogs, and the numbers show
    // where text is cut off or scrolled.
    QStringList many;
    for (int i = 1; i <= 40; ++i)
        many << QStringLiteral("Строка сообщения номер %1 с пояснением.").arg(i);

    // Only the dialog requests are prepared while this list is built. The windows themselves, and
    // the helpers that add data for them, wait for the call of make.
    m_entries = {
        {"ShowInfo", dialogOf(message(MsgKind::Information, QStringLiteral("Стиль применен.")))},
        {"ShowWarningTitled", dialogOf(titled)},
        {"ShowError", dialogOf(message(MsgKind::Error, QStringLiteral("Нет доступа к папке базы данных.")))},
        {"ConfirmYesNo",
         dialogOf(message(MsgKind::Confirmation, QStringLiteral("Удалить выбранную строку?"), true))},
        {"ConfirmYesNoCancel",
         dialogOf(message(MsgKind::Confirmation, QStringLiteral("Сохранить изменения?"), true, true))},
        {"AskChoice", dialogOf(choice)},
        {"LongMessage", dialogOf(message(MsgKind::Information, many.join(QLatin1Char('\n'))))},
        {"TFmLogin", [this] { return std::unique_ptr<QWidget>(new TFmLogin(m_users)); }},
        {"TFmLoginFirstStart", [this] { return std::unique_ptr<QWidget>(new TFmLogin(m_noUsers)); }},
        {"TFmPasswordChange", [this] { return std::unique_ptr<QWidget>(new TFmPasswordChange(m_users)); }},
        {"TFmUsers", [this] { return std::unique_ptr<QWidget>(new TFmUsers(m_users)); }},
        {"TFmUserCreate", [this] { return std::unique_ptr<QWidget>(new TFmUserCreate(m_users)); }},
        {"TFmPasswordReset", [] { return std::unique_ptr<QWidget>(new TFmPasswordReset); }},
        {"TFmSettings", [] { return std::unique_ptr<QWidget>(new TFmSettings); }},
        {"TFmAbout", [] { return std::unique_ptr<QWidget>(new TFmAbout); }},
        {"TFmAppSettings", [] { return std::unique_ptr<QWidget>(new TFmAppSettings); }},
        {"TFormMain", dashboard({1260, 800}, true)},
        {"TFormMainSmallest", dashboard({1175, 780}, true)},
        {"TFormMainLarge", dashboard({1680, 1020}, true)},
        {"TFormMainNoPictures", dashboard({1260, 800}, false)},
        {"TFormMainSeller", dashboard({1260, 800}, true,
                                      {QStringLiteral("sale.open"), QStringLiteral("customers.open"),
                                       QStringLiteral("history.open"), QStringLiteral("about.open")})},
        {"TFmProduction",
         [this] {
             // The this-> is needed: inside the constructor the plain name shop means the local
             // connection reference, not the method. Calling the method first puts the products in
             // the database before the window is built.
             auto w = std::make_unique<TFmProduction>(this->shop());
             auto* grid = w->findChild<QTableWidget*>(QStringLiteral("gridItems"));
             const QStringList products{QStringLiteral("Эклер"), QStringLiteral("Торт «Наполеон»")};
             const QStringList qtys{QStringLiteral("12"), QStringLiteral("2,5")};
             for (int r = 0; r < products.size(); ++r) {
                 // A row is added when the grid is too short for the next product, so the loop
                 // works whatever number of rows the window starts with. The cells must exist
                 // before item() is used, as it returns null for a cell never set.
                 if (r >= grid->rowCount())
                     w->btnAddRowClick();
                 grid->item(r, 1)->setText(products[r]);
                 grid->item(r, 2)->setText(qtys[r]);
             }
             return std::unique_ptr<QWidget>(w.release());
         }},
        {"TFmPurchase", [] { return std::unique_ptr<QWidget>(new TFmPurchase); }},
        {"TFmIngredientWriteOff",
         [] {
             auto w = std::make_unique<TFmIngredientWriteOff>();
             auto* grid = w->findChild<QTableWidget*>(QStringLiteral("gridItems"));
             // The ingredient cell is filled through the picker's own helper, while the plain
             // quantity cell beside it takes ordinary text.
             TGridItemPicker::SetCellItem(grid, 0, 0, QStringLiteral("Мука пшеничная высший сорт (кг)"), 0);
             grid->item(0, 1)->setText(QStringLiteral("1,5"));
             return std::unique_ptr<QWidget>(w.release());
         }},
        {"TFmProductWriteOff",
         [this] {
             // Called for its effect alone: the products must be stored before the window is
             // constructed.
             this->shop();
             auto w = std::make_unique<TFmProductWriteOff>();
             auto* grid = w->findChild<QTableWidget*>(QStringLiteral("gridItems"));
             TGridItemPicker::SetCellItem(grid, 0, 0, QStringLiteral("Эклер (шт)"), 0);
             grid->item(0, 1)->setText(QStringLiteral("3"));
             return std::unique_ptr<QWidget>(w.release());
         }},
        {"TFmCustomerPayment",
         [this] {
             postSaleAndReturn(); // customers with debts
             return std::unique_ptr<QWidget>(new TFmCustomerPayment);
         }},
        {"TFmSalary",
         [this] {
             this->shop();
             return std::unique_ptr<QWidget>(new TFmSalary);
         }},
        {"TFmPurchaseEdit",
         [this] {
             auto w = std::make_unique<TFmPurchase>();
             // The document is loaded through the concrete type, before the pointer is turned into
             // a plain QWidget.
             w->LoadDocument(m_purchaseId);
             return std::unique_ptr<QWidget>(w.release());
         }},
        // The picker open over the second row, once the window is on screen.
        {"TFmPurchasePicker",
         [this] {
             auto w = std::make_unique<TFmPurchase>();
             w->LoadDocument(m_purchaseId);
             TGridItemPicker* picker = w->Picker();
             // A zero timer runs once the event loop is reached, after the factory has returned
             // and the caller could show the window. The picker is the timer's context object, so
             // if the window is destroyed first the call is dropped and does not touch a dead
             // pointer.
             QTimer::singleShot(0, picker, [picker] {
                 // Rows count from 0, so 1 is the second row, the butter line of the purchase.
                 picker->openAt(1);
                 picker->editor()->setText(QStringLiteral("мас"));
                 // A line edit sends textEdited for typing but not for setText, so the signal is
                 // sent by hand to make the picker react as it would to a user.
                 emit picker->editor()->textEdited(picker->editor()->text());
             });
             return std::unique_ptr<QWidget>(w.release());
         }},
        {"TFmSale",
         [this] {
             // Filled like the production window, with a price column as well. The prices typed
             // here, 1200 and 90, equal the ones shop() stores for the two products.
             auto w = std::make_unique<TFmSale>(this->shop());
             auto* grid = w->findChild<QTableWidget*>(QStringLiteral("gridItems"));
             const QStringList products{QStringLiteral("Торт «Наполеон»"), QStringLiteral("Эклер")};
             const QStringList qtys{QStringLiteral("1"), QStringLiteral("12")};
             const QStringList prices{QStringLiteral("1200"), QStringLiteral("90")};
             for (int r = 0; r < products.size(); ++r) {
                 if (r >= grid->rowCount())
                     w->btnAddRowClick();
                 grid->item(r, 1)->setText(products[r]);
                 grid->item(r, 2)->setText(qtys[r]);
                 grid->item(r, 3)->setText(prices[r]);
             }
             return std::unique_ptr<QWidget>(w.release());
         }},
        {"TFmSaleEdit",
         [this] {
             postSaleAndReturn();
             auto w = std::make_unique<TFmSale>(this->shop());
             // The return took from the newer of the two sales; the older one can still be corrected.
             w->LoadDocument(m_saleId);
             return std::unique_ptr<QWidget>(w.release());
         }},
        {"TFmReturnEdit",
         [this] {
             // The return's id is 0 until this call has posted it, so loading comes after.
             postSaleAndReturn();
             auto w = std::make_unique<TFmReturnEdit>(this->shop());
             w->LoadDocument(m_returnId);
             return std::unique_ptr<QWidget>(w.release());
         }},
        {"TFmPurchaseDocView",
         [this] { return docView<TFmPurchaseDocView>([this](auto& v) { v.LoadDocument(m_purchaseId); }); }},
        {"TFmSaleDocView",
         [this] {
             // The inner lambda reads m_saleId through this when it runs, so it sees the id this
             // call has just stored and not the initial 0.
             postSaleAndReturn();
             return docView<TFmSaleDocView>([this](auto& v) { v.LoadDocument(m_saleId); });
         }},
        {"TFmSaleDocViewLegacy",
         [this] {
             // Adds the old-style sale with the fixed id 9001 that the next line loads. It is a
             // row of Sales itself and has no document.
             postViewDocuments();
             return docView<TFmSaleDocView>([](auto& v) { v.LoadLegacyRecord(9001); });
         }},
        {"TFmReturnDocView",
         [this] {
             postSaleAndReturn();
             return docView<TFmReturnDocView>([this](auto& v) { v.LoadDocument(m_returnId); });
         }},
        {"TFmProductionDocView",
         [this] {
             // The production, salary, payment and write-off views all load id 501. These are four
             // separate tables, so the equal ids do not clash.
             postViewDocuments();
             return docView<TFmProductionDocView>([](auto& v) { v.LoadDocument(501); });
         }},
        {"TFmSalaryDocView",
         [this] {
             postViewDocuments();
             return docView<TFmSalaryDocView>([](auto& v) { v.LoadDocument(501); });
         }},
        {"TFmPaymentDocView",
         [this] {
             postViewDocuments();
             return docView<TFmPaymentDocView>([](auto& v) { v.LoadDocument(501); });
         }},
        {"TFmWriteOffDocView",
         [this] {
             postViewDocuments();
             return docView<TFmWriteOffDocView>([](auto& v) { v.LoadDocument(501); });
         }},
        {"TFmIngredients",
         [this] {
             fillCatalogs();
             return std::unique_ptr<QWidget>(new TFmIngredients);
         }},
        {"TFmProducts",
         [this] {
             fillCatalogs();
             auto w = std::make_unique<TFmProducts>();
             // Moves the shared product dataset to the product that fillCatalogs() gives a recipe;
             // the three hundred filler products have none.
             m_dm->qryProducts.locate(QStringLiteral("Name"), QStringLiteral("Эклер"));
             return std::unique_ptr<QWidget>(w.release());
         }},
        {"TFmCustomers",
         [this] {
             fillCatalogs();
             return std::unique_ptr<QWidget>(new TFmCustomers);
         }},
        {"TFmEmployees",
         [this] {
             fillCatalogs();
             return std::unique_ptr<QWidget>(new TFmEmployees);
         }},
        // Every month, the documents of the small shop and the journal; then a seller's seven tabs.
        {"TFmHistory",
         [this] {
             postSaleAndReturn();
             auto w = std::make_unique<TFmHistory>();
             w->cbMonth->setCurrentIndex(0);
             return std::unique_ptr<QWidget>(w.release());
         }},
        {"TFmHistoryJournal",
         [this] {
             postSaleAndReturn();
             auto w = std::make_unique<TFmHistory>();
             // The month is set before the page is switched, so the journal is shown with the same
             // choice as in the TFmHistory entry.
             w->cbMonth->setCurrentIndex(0);
             w->FPage->setCurrentWidget(w->TabActionLog);
             w->resize(1360, 820);
             w->move(10, 10);
             return std::unique_ptr<QWidget>(w.release());
         }},
        {"TFmHistorySeller",
         [this] {
             postSaleAndReturn();
             // The same exchange of users as in the dashboard: the seller's two codes are in force
             // while the window is constructed, and the administrator is back before the month is
             // changed.
             const TAuthUser signedIn = GetCurrentUser();
             const QStringList held = CurrentPermissions();
             TAuthUser seller = signedIn;
             seller.RoleCode = QStringLiteral("seller");
             SetCurrentUser(seller, {QStringLiteral("sale.open"), QStringLiteral("history.open")});
             auto w = std::make_unique<TFmHistory>();
             SetCurrentUser(signedIn, held);
             w->cbMonth->setCurrentIndex(0);
             return std::unique_ptr<QWidget>(w.release());
         }},
        {"TFmRecipeEdit",
         [this] {
             fillCatalogs();
             // The id is given out by the database, so it is looked up by name once the product is
             // there. A missing product would turn into id 0.
             const qint64 id =
                 m_dm->FDConnection1.scalar(QStringLiteral("select ID from Products where Name = 'Эклер'"))
                     .toLongLong();
             return std::unique_ptr<QWidget>(
                 TFmRecipeEdit::CreateForProduct(nullptr, id, QStringLiteral("Эклер")));
         }},
        // The first quarter of the shop: the purchase, the sales and the return, with the month chart.
        {"TFmReports",
         [this] {
             fillCatalogs();
             auto w = std::make_unique<TFmReports>(*m_dm);
             // The range takes in the sales of 12 March and the purchase and return of 14 March.
             // Dates go in before the calculation is started, as it is the click that uses them.
             // The sale from 2019 that postViewDocuments() may have added lies outside.
             w->dtFrom->setDate(QDate(2025, 1, 1));
             w->dtTo->setDate(QDate(2025, 3, 31));
             w->btnCalcClick();
             return std::unique_ptr<QWidget>(w.release());
         }},
        {"TFmReportsChart",
         [this] {
             fillCatalogs();
             auto w = std::make_unique<TFmReports>(*m_dm);
             w->dtFrom->setDate(QDate(2025, 1, 1));
             w->dtTo->setDate(QDate(2025, 3, 31));
             w->btnCalcClick();
             // Switches to the second tab after the calculation, so the chart has figures to draw.
             w->tabsReport->setCurrentIndex(1);
             return std::unique_ptr<QWidget>(w.release());
         }},
    };
}

void UiWindowCatalogue::fillCatalogs() {
    if (m_catalogsFilled)
        return;
    m_catalogsFilled = true;
    // This has to run before the bulk rows. The sale and the return name their customer by the id
    // 1, and three hundred customers inserted earlier would have taken that id. It also adds the
    // product whose recipe is written at the end.
    postSaleAndReturn();
    db::Connection& conn = m_dm->FDConnection1;
    // The two lists run in parallel: units[k] is the base unit of kinds[k], so a new kind needs a
    // unit at the same position.
    const QStringList kinds{QStringLiteral("Мука"),   QStringLiteral("Сахар"), QStringLiteral("Масло"),
                            QStringLiteral("Молоко"), QStringLiteral("Орехи"), QStringLiteral("Ягоды")};
    const QStringList units{QStringLiteral("кг"), QStringLiteral("кг"), QStringLiteral("кг"),
                            QStringLiteral("л"),  QStringLiteral("гр"), QStringLiteral("шт")};
    // One transaction covers all 1500 inserts of the loop and the recipe. Without it SQLite would
    // commit after each statement, which is many times slower.
    db::Transaction tr(conn);
    for (int i = 1; i <= 300; ++i) {
        // The kinds repeat every six rows: i = 1 gives sugar, i = 6 gives k = 0, flour. The number
        // in the name keeps the names different.
        const int k = i % kinds.size();
        db::Statement ing(conn, QStringLiteral("insert into Ingredients(Name, BaseUnit, StockInBase, "
                                               "LastPurchasePrice) values (:n, :u, :s, :p)"));
        // Values are spread by remainders and come out in quarters, the same on every run. For i =
        // 7 the stock is 259 % 250 = 9, divided by 4 is 2.25, and the price is 10 + 91 / 4 =
        // 32.75. Stock stays within 0 to 62.25.
        ing.bindText(":n", QStringLiteral("%1 сорт %2").arg(kinds[k]).arg(i))
            .bindText(":u", units[k])
            .bindDouble(":s", (i * 37) % 250 / 4.0)
            .bindDouble(":p", 10 + (i * 13) % 900 / 4.0)
            .exec();
        db::Statement prod(
            conn, QStringLiteral("insert into Products(Name, SalePrice, Stock) values (:n, :p, :s)"));
        // Numbers are padded to three digits, so sorting by name as text also sorts by number:
        // №007 comes before №010. For i = 7 the price is 50 + 49 = 99 and the stock 77 % 40 = 37.
        prod.bindText(":n", QStringLiteral("Пирожное №%1").arg(i, 3, 10, QLatin1Char('0')))
            .bindDouble(":p", 50 + (i * 7) % 400)
            .bindDouble(":s", (i * 11) % 40)
            .exec();
        db::Statement cust(conn, QStringLiteral("insert into Customers(Name, Phone, Comment, Balance) values "
                                                "(:n, :ph, :c, :b)"));
        // Every third customer has a comment and every fourth a negative balance, so the grid
        // shows all combinations: number 4 has -62 and no comment, number 12 has -186 and a
        // comment, number 3 a comment and a zero balance.
        cust.bindText(":n", QStringLiteral("Покупатель %1").arg(i))
            .bindText(":ph", QStringLiteral("+7 912 %1-%2").arg(100 + i).arg(1000 + i * 3))
            .bindText(":c", i % 3 == 0 ? QStringLiteral("Оптовый, доставка по пятницам") : QString())
            .bindDouble(":b", i % 4 == 0 ? -(i * 15.5) : 0)
            .exec();
        db::Statement emp(conn, QStringLiteral("insert into Employees(FullName, Comment) values (:n, :c)"));
        emp.bindText(":n", QStringLiteral("Сотрудник %1").arg(i))
            .bindText(":c", i % 5 == 0 ? QStringLiteral("Кондитер") : QStringLiteral("Пекарь"))
            .exec();
        // last_insert_rowid() is the id of the employee inserted just above on this connection.
        // Another insert placed between the two would tie the payment to the wrong row.
        db::Statement pay(conn, QStringLiteral("insert into Salaries(EmployeeID, Dt, Amount) values "
                                               "(last_insert_rowid(), :d, :a)"));
        // Dated by the program's clock and not by a fixed day, so these payments always fall in
        // the current month.
        pay.bindText(":d", Clock::today().toString(QStringLiteral("yyyy-MM-dd")))
            .bindDouble(":a", 1000 + i)
            .exec();
    }
    // Rows are joined by name, so a misspelt product or ingredient adds nothing and raises no
    // error. The three lines cover the cases of the unit: one that differs from the base unit, one
    // equal to it, and none.
    conn.exec(QStringLiteral(
        "insert into RecipeItems(ProductID, IngredientID, QtyInBase, UnitOverride) "
        "select p.ID, i.ID, 0.25, 'гр' from Products p, Ingredients i where p.Name = 'Эклер' and "
        "i.Name = 'Мука пшеничная высший сорт';"
        "insert into RecipeItems(ProductID, IngredientID, QtyInBase, UnitOverride) "
        "select p.ID, i.ID, 0.004, 'кг' from Products p, Ingredients i where p.Name = 'Эклер' and i.Name = "
        "'Сахар';"
        "insert into RecipeItems(ProductID, IngredientID, QtyInBase, UnitOverride) "
        "select p.ID, i.ID, 2, null from Products p, Ingredients i where p.Name = 'Эклер' and "
        "i.Name = 'Яйцо куриное'"));
    tr.commit();
    // The datasets still hold what they read before the bulk insert. They are reopened after the
    // commit so the catalog windows find the new rows.
    m_dm->CloseCatalogDatasets();
    m_dm->OpenCatalogDatasets();
}

void UiWindowCatalogue::postSaleAndReturn() {
    // The return is posted last, so its id doubles as the sign that the whole set is in place.
    if (m_returnId > 0)
        return;
    TDataModule1& dm = shop();
    db::Connection& conn = dm.FDConnection1;
    // These are expected to be the first customers in the database, so the café gets id 1, which
    // the sale and the return below use as a plain number.
    conn.exec(QStringLiteral("insert into Customers(Name, Balance) values ('Кафе «Ромашка»', 0), "
                             "('Иванова Мария', 0)"));
    dm.qryCustomers.refresh();
    const std::vector<TSaleProduct> products = LoadSaleProducts(conn);
    // Both postings take product names from this map by id, so it is filled once from the same
    // list that the rows are checked against.
    QHash<qint64, QString> names;
    for (const TSaleProduct& p : products)
        names.insert(p.ID, p.Name);
    for (int i = 0; i < 2; ++i) {
        TSaleDocument sale;
        sale.DocNo = NextDocNo(conn, DocKind::Sale, QDate(2025, 3, 12));
        // Sold on credit, which leaves the customer owing money for the payment window to show.
        sale.PayType = QStringLiteral("credit");
        sale.DocDate = QDate(2025, 3, 12);
        sale.CustomerChosen = true;
        sale.CustomerID = 1;
        sale.CustomerName = QStringLiteral("Кафе «Ромашка»");
        sale.Rows = {{QStringLiteral("Эклер"), 0, QStringLiteral("24"), QString(), QString()},
                     {QStringLiteral("Торт «Наполеон»"), 0, QStringLiteral("2"), QString(), QString()}};
        // The typed rows hold no ids or prices, just names and quantities. They are checked
        // against the product list first, and posting works from the resulting plan.
        const TSalePlan plan = ValidateSaleRows(sale.Rows, products);
        const qint64 id = PostSale(conn, sale, plan, names).DocID;
        if (i == 0)
            m_saleId = id;
    }
    // Six éclairs at 90, 540 in all, out of the 48 sold in the two sales.
    std::vector<TSaleGridRow> rows = {
        {QStringLiteral("Эклер"), 0, QStringLiteral("6"), QStringLiteral("90"), QString()}};
    const std::vector<TReturnLine> lines = ValidateReturnRows(rows, products, false);
    m_returnId =
        PostSaleReturn(conn, NextDocNo(conn, DocKind::Return, QDate(2025, 3, 14)), QDate(2025, 3, 14), 1,
                       QStringLiteral("Кафе «Ромашка»"), QStringLiteral("restock"), lines, names)
            .DocID;
}

void UiWindowCatalogue::postViewDocuments() {
    if (m_viewDocumentsPosted)
        return;
    // The ids are fixed, so a second run would fail on duplicate keys; the flag rules that out.
    m_viewDocumentsPosted = true;
    // The rows below copy names and ids from stored products and ingredients. Without the products
    // added by this call the old sale would select nothing and silently be missing. Amounts must
    // agree by hand: 24 × 31 = 744 and 2 × 372 = 744 make the production total of 1488.
    postSaleAndReturn();
    // Written as stored rows: the views only read them.
    m_dm->FDConnection1.exec(QStringLiteral(
        "insert into ProductionDocs(ID, DocNo, DocDate, TotalAmount) values "
        "(501, 'ПВ-20250313-001', '2025-03-13', 1488);"
        "insert into ProductionDocItems(ProductionDocID, LineNo, ProductNameSnapshot, Qty, UnitCost, LineTotal) "
        "values (501, 1, 'Эклер', 24, 31, 744), (501, 2, 'Торт «Наполеон»', 2, 372, 744);"
        "insert into SalaryDocs(ID, DocNo, DocDate, EmployeeNameSnapshot, Amount) values "
        "(501, 'ЗП-20250310-001', '2025-03-10', 'Кузнецова Мария Петровна', 32500);"
        "insert into PaymentDocs(ID, DocNo, DocDate, CustomerNameSnapshot, Amount) values "
        "(501, 'ПЛ-20250314-001', '2025-03-14', 'Кафе «Ромашка»', 1500);"
        "insert into WriteOffDocs(ID, DocNo, DocDate, WriteOffKind) values "
        "(501, 'СП-20250314-001', '2025-03-14', 'ingredient');"
        "insert into WriteOffs(IngredientID, WriteOffDocID, LineNo, IngredientNameSnapshot, UnitSnapshot, Dt, "
        "QtyBase) select ID, 501, 1, Name, BaseUnit, '2025-03-14', 1.5 from Ingredients where Name = "
        "'Мука пшеничная высший сорт';"
        "insert into WriteOffs(IngredientID, WriteOffDocID, LineNo, IngredientNameSnapshot, UnitSnapshot, Dt, "
        "QtyBase) select ID, 501, 2, Name, BaseUnit, '2025-03-14', 6 from Ingredients where Name = "
        "'Яйцо куриное';"
        "insert into Sales(ID, ProductID, Dt, Qty, SalePrice, PayType) select 9001, ID, '2019-06-01', 3, 80, "
        "'cash' from Products where Name = 'Эклер'"));
}

TDataModule1& UiWindowCatalogue::shop() {
    // One data module at a time: the windows reach it through DataModule1() as well.
    if (!m_shopFilled) {
        // No stock is given for the products, and the employees go in with the same call. Other
        // helpers and factories find these rows by name, so a renamed product has to be changed
        // there too.
        m_dm->FDConnection1.exec(QStringLiteral(
            "insert into Products(Name, SalePrice) values ('Эклер', 90), ('Торт «Наполеон»', 1200), "
            "('Корзиночка', 70);"
            "insert into Employees(FullName) values ('Кузнецова Мария Петровна'), ('Орлов Игорь');"));
        // The insert bypassed the dataset, so it is read again before a window uses it.
        m_dm->qryProducts.refresh();
        m_shopFilled = true;
    }
    return *m_dm;
}

UiWindowCatalogue::~UiWindowCatalogue() {
    // The data module goes first, while PUBLIC and its folder are still in place. The current user
    // and the theme folder belong to the whole process and are cleared so the next test does not
    // inherit them.
    m_dm.reset();
    ClearCurrentUser();
    SetThemeFolder(QString());
}
