#include "UiWindowCatalogue.h"

#include "access/uActionLog.h"
#include "access/uAuth.h"
#include "access/uLoginForm.h"
#include "access/uUsersForm.h"
#include "common/AppMessages.h"
#include "data/uDM.h"
#include "documents/uProductionForm.h"
#include "ui/dialogs/uAppDialogs.h"
#include "ui/uAboutForm.h"
#include "ui/uSettingsForm.h"

#include <QDir>
#include <QTableWidget>

namespace {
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
    return [r] { return std::unique_ptr<QWidget>(CreateAppDialog(r).release()); };
}
} // namespace

UiWindowCatalogue::UiWindowCatalogue() {
    m_users.open(m_tmp.file("users.db"));
    EnsureAuthSchema(m_users);
    EnsureActionLogTable(&m_users);
    CreateAdminUser(m_users, QStringLiteral("admin"), QStringLiteral("Хозяйка"), QStringLiteral("580917"));
    CreateUser(m_users, QStringLiteral("seller1"), QStringLiteral("Петрова Анна"), QStringLiteral("secret1"),
               QStringLiteral("seller"), false);
    QString why;
    AuthenticateUser(m_users, QStringLiteral("admin"), QStringLiteral("580917"), why);
    m_noUsers.open(m_tmp.file("empty.db"));
    EnsureAuthSchema(m_noUsers);

    MessageRequest titled = message(MsgKind::Warning, QStringLiteral("Остатка не хватает для продажи."));
    titled.heading = QStringLiteral("Недостаточно товара");
    titled.redHeading = true;
    MessageRequest choice =
        message(MsgKind::Confirmation, QStringLiteral("Что сделать с возвращённым товаром?"));
    choice.variant = MessageRequest::Variant::Choice;
    choice.question = true;
    choice.yesText = QStringLiteral("Вернуть на склад");
    choice.noText = QStringLiteral("Списать");
    QStringList many;
    for (int i = 1; i <= 40; ++i)
        many << QStringLiteral("Строка сообщения номер %1 с пояснением.").arg(i);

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
        {"TFmProduction",
         [this] {
             auto w = std::make_unique<TFmProduction>(shop());
             auto* grid = w->findChild<QTableWidget*>(QStringLiteral("gridItems"));
             const QStringList products{QStringLiteral("Эклер"), QStringLiteral("Торт «Наполеон»")};
             const QStringList qtys{QStringLiteral("12"), QStringLiteral("2,5")};
             for (int r = 0; r < products.size(); ++r) {
                 if (r >= grid->rowCount())
                     w->btnAddRowClick();
                 grid->item(r, 1)->setText(products[r]);
                 grid->item(r, 2)->setText(qtys[r]);
             }
             return std::unique_ptr<QWidget>(w.release());
         }},
    };
}

TDataModule1& UiWindowCatalogue::shop() {
    if (!m_shop) {
        const QString folder = m_tmp.file(QStringLiteral("shop"));
        QDir().mkpath(folder);
        ScopedEnvVar publicFolder("PUBLIC", folder);
        m_shop = std::make_unique<TDataModule1>();
        m_shop->DataModuleCreate();
        m_shop->FDConnection1.exec(QStringLiteral(
            "insert into Products(Name, SalePrice) values ('Эклер', 90), ('Торт «Наполеон»', 1200), "
            "('Корзиночка', 70);"));
    }
    return *m_shop;
}

UiWindowCatalogue::~UiWindowCatalogue() {
    ClearCurrentUser();
}
