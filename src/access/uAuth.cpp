/*
 * Keeps accounts, roles and permissions in the database and turns a login into the process-wide
 * current user. EnsureAuthSchema comes first: it creates the tables and seeds the roles that
 * account creation looks up. Passwords reach the Users table through CreateUser or
 * SetUserPassword, both storing a fresh salt and the hash made with it; AuthenticateUser repeats
 * that hash from the stored salt and compares. Both login paths read the row with readUserRow and
 * go through signIn, which hands the user and the role's permissions to SetCurrentUser. The work
 * runs on the caller's connection, so a transaction open there covers the writes.
 */
#include "access/uAuth.h"

#include "access/AdminPasswordSetting.h"
#include "common/AppError.h"
#include "common/Clock.h"
#include "data/Schema.h"
#include "data/Sqlite.h"

#include <QCryptographicHash>
#include <QUuid>

#include <optional>

namespace {

// Written to HashVersion beside each new hash, as a mark of the scheme that produced it.
constexpr int kHashVersion = 1;
// Stored hashes depend on this count: changing it makes existing passwords stop matching until
// they are set again.
constexpr int kHashRounds = 20000;

// The 6 is spelled out in the text, so it has to change together with MinPasswordLength.
QString shortPasswordMessage() {
    return QStringLiteral("Пароль должен быть не короче 6 символов.");
}

// Counts UTF-16 units of the untrimmed text: 5 are refused, 6 accepted. Callers run it before
// hashing or writing, so a short password leaves the database untouched.
void requirePasswordLength(const QString& password) {
    if (password.size() < MinPasswordLength())
        throw AppError(shortPasswordMessage());
}

// The 32-byte digest becomes 64 hex digits, and this text, not the raw bytes, is what HashPassword
// feeds into the next round.
QString sha256Hex(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// A role without rows gives an empty list, with which HasPermission refuses everything to a
// non-admin.
QStringList rolePermissions(db::Connection& conn, qint64 roleId) {
    QStringList list;
    db::Statement st(conn, QStringLiteral("select Permission from RolePermissions where RoleID = :role_id"));
    st.bindInt(":role_id", roleId);
    while (st.next())
        list << st.getText(0);
    return list;
}

// Carries the role ID next to the user, because TAuthUser has no field for it and signIn needs it
// to fetch the permissions.
struct LoadedUser {
    TAuthUser user;
    qint64 roleId = 0;
};

// Copies a row of the login queries before anything else touches the table.
LoadedUser readUserRow(db::Statement& row) {
    LoadedUser loaded;
    TAuthUser& user = loaded.user;
    // Columns are read by name, so both login queries must select these names, including the
    // RoleCode and RoleName aliases, though their column lists differ.
    user.ID = row.getInt(QStringLiteral("ID"));
    user.Login = row.getText(QStringLiteral("Login"));
    user.DisplayName = row.getText(QStringLiteral("DisplayName"));
    user.RoleCode = row.getText(QStringLiteral("RoleCode"));
    user.RoleName = row.getText(QStringLiteral("RoleName"));
    user.ForcePasswordChange = row.getInt(QStringLiteral("ForcePasswordChange")) != 0;
    // An account may have no role, which is why the queries use a left join; a null RoleID becomes
    // 0, the struct's own default.
    loaded.roleId = row.isNull(QStringLiteral("RoleID")) ? 0 : row.getInt(QStringLiteral("RoleID"));
    return loaded;
}

// The permissions are fetched before SetCurrentUser is entered, so a database error here leaves
// the login state as it was.
void signIn(db::Connection& conn, const LoadedUser& loaded) {
    SetCurrentUser(loaded.user, rolePermissions(conn, loaded.roleId));
}

// Ends a run of failures: three wrong passwords raise the count by 3, and one good login puts it
// back to 0.
void markSuccessfulLogin(db::Connection& conn, qint64 userId) {
    db::Statement st(
        conn, QStringLiteral("update Users set LastLoginAt = :dt, FailedLoginCount = 0 where ID = :id"));
    st.bindText(":dt", AuthTimestamp());
    st.bindInt(":id", userId);
    st.exec();
}

// Runs the work in a transaction of its own unless the caller already holds one.
template <typename F> void inTransaction(db::Connection& conn, F&& work) {
    // SQLite does not nest BEGIN, so work inside an open transaction joins it and the outer owner
    // decides on the commit. Otherwise the commit below is reached only if the work returns
    // without throwing.
    if (conn.inTransaction()) {
        work();
        return;
    }
    db::Transaction tr(conn);
    work();
    tr.commit();
}

} // namespace

int MinPasswordLength() {
    return 6;
}

// Built once on first use and returned as a reference to a static, so callers may keep it. The
// codes tie this table to the checks elsewhere: IsAdmin and the admin queries compare with
// "admin", and HasPermission takes "*" as every permission.
const QList<SystemRoleDef>& SystemRoles() {
    static const QList<SystemRoleDef> roles = {
        {QStringLiteral("admin"), QStringLiteral("Администратор"), {QStringLiteral("*")}},
        {QStringLiteral("manager"),
         QStringLiteral("Управляющий"),
         {QStringLiteral("sale.open"), QStringLiteral("production.open"), QStringLiteral("purchase.open"),
          QStringLiteral("ingredients.open"), QStringLiteral("products.open"),
          QStringLiteral("employees.open"), QStringLiteral("customers.open"), QStringLiteral("history.open"),
          QStringLiteral("reports.open"), QStringLiteral("theme.open"), QStringLiteral("about.open")}},
        {QStringLiteral("seller"),
         QStringLiteral("Продавец"),
         {QStringLiteral("sale.open"), QStringLiteral("customers.open"), QStringLiteral("history.open"),
          QStringLiteral("about.open")}},
        {QStringLiteral("purchase"),
         QStringLiteral("Закупщик"),
         {QStringLiteral("purchase.open"), QStringLiteral("ingredients.open"),
          QStringLiteral("products.open"), QStringLiteral("history.open"), QStringLiteral("reports.open"),
          QStringLiteral("about.open")}},
        {QStringLiteral("production"),
         QStringLiteral("Производство"),
         {QStringLiteral("production.open"), QStringLiteral("products.open"),
          QStringLiteral("ingredients.open"), QStringLiteral("history.open"), QStringLiteral("about.open")}},
        {QStringLiteral("accountant"),
         QStringLiteral("Бухгалтер"),
         {QStringLiteral("employees.open"), QStringLiteral("customers.open"), QStringLiteral("history.open"),
          QStringLiteral("reports.open"), QStringLiteral("about.open")}},
    };
    return roles;
}

// The tables come first because the later steps write into them. "insert or ignore" keeps a
// UsersEnabled value that is already there, so '0' (users mode off) is only a starting value,
// while role names and permissions are rewritten from SystemRoles on each call.
void EnsureAuthSchema(db::Connection& conn) {
    for (const Schema::TableDef& table : Schema::authTables())
        conn.exec(table.createStatement());
    conn.exec(QStringLiteral("insert or ignore into AuthSettings(Key, Value) values('UsersEnabled', '0')"));
    SeedSystemRoles(conn);
}

// EnsureRole goes first for each role, since SetRolePermissions looks the ID up and throws on an
// unknown code. Permissions edited in the database for these codes do not outlast a call.
void SeedSystemRoles(db::Connection& conn) {
    for (const SystemRoleDef& role : SystemRoles()) {
        EnsureRole(conn, role.code, role.name);
        SetRolePermissions(conn, role.code, role.permissions);
    }
}

// Insert and then update, rather than replace: an existing row keeps its ID, which Users and
// RolePermissions refer to, and still receives the given name and the system mark.
void EnsureRole(db::Connection& conn, const QString& code, const QString& name) {
    {
        db::Statement st(
            conn,
            QStringLiteral("insert or ignore into Roles(Code, Name, IsSystem) values(:code, :name, 1)"));
        st.bindText(":code", code);
        st.bindText(":name", name);
        st.exec();
    }
    db::Statement st(conn, QStringLiteral("update Roles set Name = :name, IsSystem = 1 where Code = :code"));
    st.bindText(":name", name);
    st.bindText(":code", code);
    st.exec();
}

// An unknown code throws instead of giving 0, so callers can write the result straight into
// another table.
qint64 GetRoleID(db::Connection& conn, const QString& code) {
    db::Statement st(conn, QStringLiteral("select ID from Roles where Code = :code"));
    st.bindText(":code", code);
    if (!st.next())
        throw AppError(QStringLiteral("Роль \"%1\" не найдена.").arg(code));
    return st.getInt(0);
}

// Replaces the whole set: a role holding A and B, given B and C, ends with B and C, and an empty
// list removes all. No transaction is opened here; a caller that needs the delete and the inserts
// to stand or fall together holds one.
void SetRolePermissions(db::Connection& conn, const QString& code, const QStringList& permissions) {
    const qint64 roleId = GetRoleID(conn, code);
    {
        db::Statement del(conn, QStringLiteral("delete from RolePermissions where RoleID = :role_id"));
        del.bindInt(":role_id", roleId);
        del.exec();
    }
    db::Statement ins(
        conn,
        QStringLiteral("insert into RolePermissions(RoleID, Permission) values(:role_id, :permission)"));
    for (const QString& permission : permissions) {
        // One prepared statement serves all the rows, and SQLite requires a reset before new
        // values are bound.
        ins.reset();
        ins.bindInt(":role_id", roleId);
        ins.bindText(":permission", permission);
        ins.exec();
    }
}

// Doubt resolves to true because RunLoginGate then asks for a login instead of signing in as
// admin. A stored "1" or "TRUE" counts as on; "0" or "yes" is off.
bool UsersModeEnabled(db::Connection& conn) {
    if (!conn.isOpen())
        return true;
    db::Statement st(conn, QStringLiteral("select Value from AuthSettings where Key = 'UsersEnabled'"));
    if (!st.next() || st.isNull(0))
        return true;
    const QString value = st.getText(0);
    return value == QLatin1String("1") || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

void SetUsersModeEnabled(db::Connection& conn, bool enabled) {
    db::Statement st(
        conn,
        QStringLiteral("insert or replace into AuthSettings(Key, Value) values('UsersEnabled', :value)"));
    st.bindText(":value", enabled ? QStringLiteral("1") : QStringLiteral("0"));
    st.exec();
}

bool AnyUserExists(db::Connection& conn) {
    return conn.scalar(QStringLiteral("select count(*) from Users")).toLongLong() > 0;
}

// The checks of login and password run before the 20000 hash rounds, and GetRoleID throws on an
// unknown role before the insert. The new account starts active, and its ID is returned.
qint64 CreateUser(db::Connection& conn, const QString& login, const QString& displayName,
                  const QString& password, const QString& roleCode, bool forceChange) {
    const QString trimmedLogin = login.trimmed();
    if (trimmedLogin.isEmpty())
        throw AppError(QStringLiteral("Укажите логин пользователя."));
    requirePasswordLength(password);
    EnsureLoginAvailable(conn, trimmedLogin);
    QString name = displayName.trimmed();
    // Login " anna " with a blank display name is stored as "anna" in both columns.
    if (name.isEmpty())
        name = trimmedLogin;
    const QString salt = NewPasswordSalt();
    const QString hash = HashPassword(password, salt);
    const qint64 roleId = GetRoleID(conn, roleCode);
    // Taken once, so CreatedAt and PasswordChangedAt are equal in a new account.
    const QString now = AuthTimestamp();

    db::Statement st(conn, QStringLiteral("insert into Users(Login, DisplayName, PasswordHash, PasswordSalt, "
                                          "HashVersion, RoleID, IsActive, ForcePasswordChange, CreatedAt, "
                                          "PasswordChangedAt) values(:login, :display_name, :hash, :salt, "
                                          ":hash_version, :role_id, 1, :force_change, :created_at, "
                                          ":password_changed_at)"));
    st.bindText(":login", trimmedLogin);
    st.bindText(":display_name", name);
    st.bindText(":hash", hash);
    st.bindText(":salt", salt);
    st.bindInt(":hash_version", kHashVersion);
    st.bindInt(":role_id", roleId);
    st.bindInt(":force_change", forceChange ? 1 : 0);
    st.bindText(":created_at", now);
    st.bindText(":password_changed_at", now);
    try {
        st.exec();
    } catch (const DbError& e) {
        // The unique key can only agree with the check above; its English text never reaches the user.
        if (e.message().contains(QLatin1String("UNIQUE constraint failed: Users.Login")))
            throw AppError(LoginTakenMessage());
        throw;
    }
    // SQLite keeps this value per connection, so it must be read before anything else is inserted
    // on the same one.
    return conn.scalar(QStringLiteral("select last_insert_rowid()")).toLongLong();
}

QString LoginTakenMessage() {
    return QStringLiteral("Пользователь с таким логином уже существует.");
}

void EnsureLoginAvailable(db::Connection& conn, const QString& login, qint64 exceptUserId) {
    // Compared here rather than in SQL: SQLite's lower() folds Latin letters only.
    const QString wanted = login.trimmed();
    db::Statement st(conn, QStringLiteral("select ID, Login from Users"));
    // Both sides are trimmed, so a stored "Мария" also blocks " мария ". Skipping exceptUserId
    // lets an account being edited keep its own login.
    while (st.next())
        if (st.getInt(0) != exceptUserId && st.getText(1).trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            throw AppError(LoginTakenMessage());
}

// No password change is forced, so RunLoginGate does not ask for one after the first login to such
// an account.
qint64 CreateAdminUser(db::Connection& conn, const QString& login, const QString& displayName,
                       const QString& password) {
    return CreateUser(conn, login, displayName, password, QStringLiteral("admin"), false);
}

// Goes from account to active flag to password, and the first check that fails sets the message.
// The previous user is cleared at the start, so a refused attempt leaves nobody signed in.
bool AuthenticateUser(db::Connection& conn, const QString& login, const QString& password, QString& message) {
    ClearCurrentUser();
    message.clear();
    db::Statement st(conn,
                     QStringLiteral("select u.ID, u.Login, u.DisplayName, u.PasswordHash, u.PasswordSalt, "
                                    "u.IsActive, u.ForcePasswordChange, u.RoleID, r.Code as RoleCode, "
                                    "r.Name as RoleName from Users u left join Roles r on r.ID = u.RoleID "
                                    "where lower(u.Login) = lower(:login)"));
    st.bindText(":login", login.trimmed());
    if (!st.next()) {
        message = QStringLiteral("Пользователь не найден.");
        return false;
    }
    const LoadedUser loaded = readUserRow(st);
    const qint64 id = loaded.user.ID;
    const bool active = st.getInt(QStringLiteral("IsActive")) != 0;
    const QString salt = st.getText(QStringLiteral("PasswordSalt"));
    const QString storedHash = st.getText(QStringLiteral("PasswordHash"));
    // The needed values are copied out by now; the reset ends the read of Users before the updates
    // below write to it.
    st.reset();
    // Tested before the password, so attempts on a disabled account do not raise its failure
    // count.
    if (!active) {
        message = QStringLiteral("Пользователь отключен.");
        return false;
    }
    if (!PasswordHashMatches(HashPassword(password, salt), storedHash)) {
        db::Statement upd(conn, QStringLiteral("update Users set FailedLoginCount = FailedLoginCount + 1, "
                                               "LastFailedLoginAt = :dt where ID = :id"));
        upd.bindText(":dt", AuthTimestamp());
        upd.bindInt(":id", id);
        upd.exec();
        message = QStringLiteral("Неверный пароль.");
        return false;
    }
    // The login is recorded first: if that write fails, the exception leaves before anyone is
    // signed in.
    markSuccessfulLogin(conn, id);
    signIn(conn, loaded);
    return true;
}

// Serves the mode in which RunLoginGate shows no login window, so no password is involved. The
// role is checked after signIn, which means false can also come back with an account loaded; the
// caller then clears it.
bool LoginAsAdminSilently(db::Connection& conn) {
    ClearCurrentUser();
    db::Statement st(conn,
                     QStringLiteral("select u.ID, u.Login, u.DisplayName, u.ForcePasswordChange, u.RoleID, "
                                    "r.Code as RoleCode, r.Name as RoleName from Users u left join Roles r "
                                    "on r.ID = u.RoleID where lower(u.Login) = lower(:login) and "
                                    "u.IsActive = 1"));
    st.bindText(":login", QStringLiteral("admin"));
    if (!st.next())
        return false;
    const LoadedUser loaded = readUserRow(st);
    st.reset();
    signIn(conn, loaded);
    const TAuthUser& user = loaded.user;
    if (user.RoleCode.compare(QLatin1String("admin"), Qt::CaseInsensitive) != 0)
        return false;
    markSuccessfulLogin(conn, user.ID);
    return true;
}

// Makes a new salt each time, so setting the same password twice stores two different hashes.
// PasswordResetAt is stamped whatever forceChange says. An unknown ID updates no row and raises
// nothing.
void SetUserPassword(db::Connection& conn, qint64 userId, const QString& password, bool forceChange) {
    requirePasswordLength(password);
    const QString salt = NewPasswordSalt();
    const QString hash = HashPassword(password, salt);
    const QString now = AuthTimestamp();
    db::Statement st(conn, QStringLiteral("update Users set PasswordHash = :hash, PasswordSalt = :salt, "
                                          "HashVersion = :hash_version, ForcePasswordChange = :force_change, "
                                          "PasswordChangedAt = :changed_at, PasswordResetAt = :reset_at, "
                                          "UpdatedAt = :updated_at where ID = :id"));
    st.bindText(":hash", hash);
    st.bindText(":salt", salt);
    st.bindInt(":hash_version", kHashVersion);
    st.bindInt(":force_change", forceChange ? 1 : 0);
    st.bindText(":changed_at", now);
    st.bindText(":reset_at", now);
    st.bindText(":updated_at", now);
    st.bindInt(":id", userId);
    st.exec();
}

void ChangeOwnPassword(db::Connection& conn, const QString& password) {
    // 0 is the default ID of TAuthUser, so a signed-in state with no stored account behind it is
    // refused too.
    if (!IsLoggedIn() || GetCurrentUser().ID <= 0)
        throw AppError(QStringLiteral("Пользователь не авторизован."));
    const qint64 id = GetCurrentUser().ID;
    // The new password and the cleared flag must land together.
    inTransaction(conn, [&] {
        SetUserPassword(conn, id, password, false);
        // SetUserPassword has just stamped PasswordResetAt; for a change by the owner it goes back
        // to null.
        db::Statement st(
            conn, QStringLiteral(
                      "update Users set ForcePasswordChange = 0, PasswordResetAt = null where ID = :id"));
        st.bindInt(":id", id);
        st.exec();
    });
    // The copy in memory is refreshed after the database work, or MustChangePassword would go on
    // returning true until the next login. The permissions are passed back unchanged.
    TAuthUser user = GetCurrentUser();
    user.ForcePasswordChange = false;
    SetCurrentUser(user, CurrentPermissions());
}

// The forced change makes RunLoginGate ask for another password right after the user logs in with
// this one.
void ResetUserPassword(db::Connection& conn, qint64 userId, const QString& password) {
    SetUserPassword(conn, userId, password, true);
}

void DeactivateNonAdminUsers(db::Connection& conn) {
    // The IDs are collected first, so the select is finished before Users is updated.
    QList<qint64> ids;
    {
        // coalesce brings in accounts without a role: their Code is null, and null <> 'admin' is
        // not true in SQL, so they would be passed over.
        db::Statement st(conn,
                         QStringLiteral("select u.ID from Users u left join Roles r on r.ID = u.RoleID where "
                                        "coalesce(r.Code, '') <> 'admin'"));
        while (st.next())
            ids << st.getInt(0);
    }
    if (ids.isEmpty())
        return;
    const QString password = InitialAdminPassword();
    for (qint64 id : ids) {
        // The old password goes as well, so switching the account on again does not bring it back,
        // and the next login has to choose a new one.
        SetUserPassword(conn, id, password, true);
        db::Statement st(
            conn, QStringLiteral("update Users set IsActive = 0, UpdatedAt = :updated_at where ID = :id"));
        st.bindText(":updated_at", AuthTimestamp());
        st.bindInt(":id", id);
        st.exec();
    }
}

// Needs an account with both the login "admin" and the admin role; without one, nothing is changed
// and nothing is raised.
void ResetAdminPassword(db::Connection& conn) {
    std::optional<qint64> id;
    {
        db::Statement st(conn,
                         QStringLiteral("select u.ID from Users u left join Roles r on r.ID = u.RoleID where "
                                        "lower(u.Login) = 'admin' and coalesce(r.Code, '') = 'admin'"));
        if (st.next())
            id = st.getInt(0);
    }
    if (id)
        SetUserPassword(conn, *id, InitialAdminPassword(), true);
}

// With salt S and password P, the first hash is of "S:P" and each later one of "<previous
// hex>:S:P". The loop starts at 1 because the first round is done above it: 1 + 19999 = 20000.
// Separators, order and hex case all shape the result, so altering one invalidates stored hashes.
QString HashPassword(const QString& password, const QString& salt) {
    QString h = sha256Hex(salt + QLatin1Char(':') + password);
    const QString tail = QLatin1Char(':') + salt + QLatin1Char(':') + password;
    for (int i = 1; i < kHashRounds; ++i)
        h = sha256Hex(h + tail);
    return h;
}

// A computed hash has 64 digits, so an empty or cut stored value already fails on length. Trimming
// and lowering let a stored "AB12 " equal "ab12".
bool PasswordHashMatches(const QString& computed, const QString& stored) {
    const QByteArray a = computed.toLower().toUtf8();
    const QByteArray b = stored.trimmed().toLower().toUtf8();
    if (a.size() != b.size())
        return false;
    // No early exit: the time taken does not tell how much of the hash matched.
    unsigned char diff = 0;
    // A differing byte sets at least one bit in diff and no later byte can clear it, so zero means
    // that all were equal.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// A braced GUID of 38 characters, a colon and 17 digits of time make 56. The text is stored per
// account and hashed exactly as it stands, so another format would affect only passwords set
// later.
QString NewPasswordSalt() {
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper() + QLatin1Char(':') +
           Clock::now().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
}

// Fixed width with the largest unit first, so these texts sort in time order when compared as
// strings. Fractions of a second are dropped.
QString AuthTimestamp() {
    return Clock::now().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}
