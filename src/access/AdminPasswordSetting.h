#pragma once
#include <QString>

// The initial password of the built-in administrator is an installation setting:
// app_settings.ini, section [Auth], key InitialAdminPassword. It is temporary by design: every account
// that receives it is also made to change it at its next interactive login.
//
// The settings path comes from a provider installed at start-up (normally GetAppSettingsPath). Without a
// provider, or when the file or key is missing, the factory default is used. The value must be exactly six
// digits; any other value is ignored with an ErrorLog row (which never holds the value) and the default
// is used.
using SettingsPathProvider = QString (*)();

void SetAdminPasswordSettingsPathProvider(SettingsPathProvider provider);
SettingsPathProvider AdminPasswordSettingsPathProvider();

QString DefaultInitialAdminPassword();
QString InitialAdminPassword();
