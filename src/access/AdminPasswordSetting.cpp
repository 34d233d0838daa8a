#include "access/AdminPasswordSetting.h"

#include "config/IniFile.h"

#include <QFileInfo>

namespace {
SettingsPathProvider g_provider = nullptr;
constexpr int kMinLength = 6;
} // namespace

void SetAdminPasswordSettingsPathProvider(SettingsPathProvider provider) {
    g_provider = provider;
}

SettingsPathProvider AdminPasswordSettingsPathProvider() {
    return g_provider;
}

QString DefaultInitialAdminPassword() {
    return QStringLiteral("580917");
}

QString InitialAdminPassword() {
    if (!g_provider)
        return DefaultInitialAdminPassword();
    const QString path = g_provider();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return DefaultInitialAdminPassword();
    IniFile ini;
    if (!ini.load(path))
        return DefaultInitialAdminPassword();
    const QString value =
        ini.readString(QStringLiteral("Auth"), QStringLiteral("InitialAdminPassword")).trimmed();
    // A value the password rules would refuse would lock the administrator out; fall back instead.
    if (value.size() < kMinLength)
        return DefaultInitialAdminPassword();
    return value;
}
