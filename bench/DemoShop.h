#pragma once
// The demo shop: a year of a small confectionery workshop in a folder of its own, for a newcomer to look
// around in. The folder plays the part of PUBLIC for the program started on it; the user's own application
// data folder is never used.
#include <QDate>
#include <QString>

namespace bench {

// The file that marks a folder as made by the demo; only such a folder is ever emptied and rebuilt.
QString DemoMarkerName(); // "crumbel-demo.txt"

// The application data folder the program would use for the user as the environment stands now, and the
// database folder its settings name there (read only; nothing is created).
QString UserAppDataFolder();
QString UserDatabaseFolder();

// Why the folder cannot take the demo shop, or an empty text when it can: it is, lies inside or holds the
// user's own application data or database folder, or it is not empty and was not made by the demo.
QString DemoFolderRefusal(const QString& folder);

// True when the folder holds a finished demo shop.
bool DemoShopReady(const QString& folder);

// Builds the demo shop ending on the day before `today` into the folder (refused as above; a finished demo
// shop there is replaced). The shop is built aside and moved in once complete.
void MakeDemoShop(const QString& folder, const QDate& today);

} // namespace bench
