#pragma once
#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

// The signed-in user.
struct TAuthUser {
    qint64 ID = 0;
    QString Login;
    QString DisplayName;
    QString RoleCode;
    QString RoleName;
    bool ForcePasswordChange = false;
};

// Process-wide login state.
TAuthUser GetCurrentUser();
QString CurrentUserName();
bool IsAdmin();
bool HasPermission(const QString& code);
bool MustChangePassword();
QString AdminOnlyMessage();
void ClearCurrentUser();
bool IsLoggedIn();
QStringList CurrentPermissions();
// Fills the current user; used by the login operations and by tests that need someone signed in.
void SetCurrentUser(const TAuthUser& user, const QStringList& permissions);

// Accounts, roles and users mode. Every operation runs on the given (shared) connection and raises
// AppError with a finished message; database errors propagate as DbError.
void EnsureAuthSchema(db::Connection& conn);
void SeedSystemRoles(db::Connection& conn);
void EnsureRole(db::Connection& conn, const QString& code, const QString& name);
qint64 GetRoleID(db::Connection& conn, const QString& code);
void SetRolePermissions(db::Connection& conn, const QString& code, const QStringList& permissions);

// True also when the connection is closed or the setting row is missing or null.
bool UsersModeEnabled(db::Connection& conn);
void SetUsersModeEnabled(db::Connection& conn, bool enabled);
bool AnyUserExists(db::Connection& conn);

// Logins are unique without regard to letter case (Cyrillic included), because signing in finds the
// account that way. Raises LoginTakenMessage when another account (not exceptUserId) already has the
// login; every operation that gives an account a login goes through it.
void EnsureLoginAvailable(db::Connection& conn, const QString& login, qint64 exceptUserId = 0);
QString LoginTakenMessage();

qint64 CreateUser(db::Connection& conn, const QString& login, const QString& displayName,
                  const QString& password, const QString& roleCode, bool forceChange);
qint64 CreateAdminUser(db::Connection& conn, const QString& login, const QString& displayName,
                       const QString& password);

// Signs the user in. A wrong login, a disabled account or a wrong password come back as false with
// the message; only database errors raise.
bool AuthenticateUser(db::Connection& conn, const QString& login, const QString& password, QString& message);
bool LoginAsAdminSilently(db::Connection& conn);

void SetUserPassword(db::Connection& conn, qint64 userId, const QString& password, bool forceChange);
void ChangeOwnPassword(db::Connection& conn, const QString& password);
void ResetUserPassword(db::Connection& conn, qint64 userId, const QString& password);
void DeactivateNonAdminUsers(db::Connection& conn);
void ResetAdminPassword(db::Connection& conn);

// The six system roles in seeding order.
struct SystemRoleDef {
    QString code;
    QString name;
    QStringList permissions;
};
const QList<SystemRoleDef>& SystemRoles();

// 20000 rounds of SHA-256 over UTF-8, lower-case hex.
QString HashPassword(const QString& password, const QString& salt);
// Compares a computed hash with a stored one, ignoring letter case.
bool PasswordHashMatches(const QString& computed, const QString& stored);
QString NewPasswordSalt();
QString AuthTimestamp();
int MinPasswordLength();
