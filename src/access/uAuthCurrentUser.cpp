/*
 * Holds the one login state of the process in a function-local static, which the queries read,
 * SetCurrentUser fills and marks as logged in, and ClearCurrentUser puts back to its defaults.
 */
#include "access/uAuth.h"

namespace {
struct CurrentUserState {
    TAuthUser user;
    bool loggedIn = false;
    QStringList permissions;
};
CurrentUserState& state() {
    static CurrentUserState s;
    return s;
}
} // namespace

TAuthUser GetCurrentUser() {
    return state().user;
}

QString CurrentUserName() {
    const TAuthUser& u = state().user;
    return u.DisplayName.isEmpty() ? u.Login : u.DisplayName;
}

bool IsLoggedIn() {
    return state().loggedIn;
}

bool IsAdmin() {
    return state().loggedIn &&
           state().user.RoleCode.compare(QLatin1String("admin"), Qt::CaseInsensitive) == 0;
}

// The order matters: signed out means no, the admin role means yes whatever the list holds, and
// only then are "*" and the code itself looked up, ignoring letter case.
bool HasPermission(const QString& code) {
    if (!state().loggedIn)
        return false;
    if (IsAdmin())
        return true;
    return state().permissions.contains(QStringLiteral("*"), Qt::CaseInsensitive) ||
           state().permissions.contains(code, Qt::CaseInsensitive);
}

bool MustChangePassword() {
    return state().loggedIn && state().user.ForcePasswordChange;
}

QString AdminOnlyMessage() {
    return QStringLiteral("Корректировки доступны только администратору.");
}

void ClearCurrentUser() {
    state() = CurrentUserState{};
}

QStringList CurrentPermissions() {
    return state().permissions;
}

void SetCurrentUser(const TAuthUser& user, const QStringList& permissions) {
    state().user = user;
    state().permissions = permissions;
    state().loggedIn = true;
}
