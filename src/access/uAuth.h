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
