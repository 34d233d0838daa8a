/*
 * Looks up the initial administrator password afresh on each call: the installed provider names
 * the settings file, the file is read, and the value is checked. Nothing is cached, so an edited
 * file or a newly set provider counts from the next call. Each failed step falls back to the
 * built-in default, and only a value that was read but is malformed leaves a log row.
 */
#include "access/AdminPasswordSetting.h"

#include "config/IniFile.h"
#include "data/uErrorLog.h"

#include <QFileInfo>

namespace {
SettingsPathProvider g_provider = nullptr;
const QString kSection = QStringLiteral("Auth");
const QString kKey = QStringLiteral("InitialAdminPassword");

// Compares against '0' to '9' because QChar::isDigit would also accept digits of other scripts.
// "12345" fails on length, "12a456" at its third character.
bool isSixDigits(const QString& value) {
    if (value.size() != 6)
        return false;
    for (const QChar c : value)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}
} // namespace

// Passing nullptr removes the provider and brings back the default.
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
    if (!ini.load(path) || !ini.hasKey(kSection, kKey))
        return DefaultInitialAdminPassword();
    // The ini reader already drops blanks around the value; what is left must be the password itself.
    const QString value = ini.readString(kSection, kKey);
    if (!isSixDigits(value)) {
        // Never the value itself: it may be a real password with a typo.
        LogErrorText(QStringLiteral("InvalidSetting"),
                     QStringLiteral("Настройка InitialAdminPassword в app_settings.ini неверна: нужны ровно "
                                    "шесть цифр. Используется пароль по умолчанию."),
                     QStringLiteral("InitialAdminPassword"));
        return DefaultInitialAdminPassword();
    }
    return value;
}
