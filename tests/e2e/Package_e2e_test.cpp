// The Debian package, made by cpack from this build into a temporary folder: its control data, its file
// list against what the program needs beside it, and the program started from the package's files
// unpacked into a scratch root. Skipped, with the reason, where dpkg's tools are missing.
#include "TestSupport.h"
#include "data/Sqlite.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>
#include <iterator>

namespace {

// A code of -1 covers a program that did not start, crashed or was killed, so comparing with 0 is
// enough to detect all of these; started tells the first case apart. text() joins both streams for
// failure messages.
struct Output {
    bool started = false;
    int code = -1;
    QString out;
    QString err;
    std::string text() const { return (out + err).toStdString(); }
};

// Runs a program directly, without a shell, so arguments such as ${Status} need no quoting. On a
// timeout the program is killed, and what it printed until then is still collected.
Output run(const QString& program, const QStringList& args, int timeoutMs = 120000) {
    QProcess p;
    p.start(program, args);
    Output o;
    o.started = p.waitForStarted(10000);
    if (!o.started)
        return o;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
    }
    // The exit code means something only after a normal exit; a killed or crashed program gets -1
    // instead.
    o.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    o.out = QString::fromUtf8(p.readAllStandardOutput());
    o.err = QString::fromUtf8(p.readAllStandardError());
    return o;
}

// Control fields as dpkg-deb -f prints them; continuation lines are joined to their field.
QMap<QString, QString> controlFields(const QString& text) {
    QMap<QString, QString> fields;
    // The field that a continuation line belongs to. It is empty until the first field is read, so
    // an indented line before that is ignored.
    QString last;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char(' ')) && !last.isEmpty()) {
            // Drops the one leading space and keeps the line break, so "Description: A" followed
            // by " B" becomes "A\nB" and a caller can still cut out the first line.
            fields[last] += QLatin1Char('\n') + line.mid(1);
        } else if (const qsizetype colon = line.indexOf(QLatin1Char(':')); colon > 0) {
            // The first colon ends the name, so later colons stay in the value.
            last = line.left(colon);
            fields[last] = line.mid(colon + 1).trimmed();
        }
    }
    return fields;
}

// "a (>= 1), b | c" -> {{a}, {b, c}}: package names of each relation, versions dropped.
QList<QStringList> relations(const QString& field) {
    QList<QStringList> groups;
    // An absent field arrives as empty text and yields no groups, so a package without that
    // relation needs no special case.
    for (const QString& group : field.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QStringList names;
        // Cuts at the version bracket first and then at the architecture mark: "a:any (>= 1)"
        // becomes "a:any " and then "a".
        for (const QString& alt : group.split(QLatin1Char('|')))
            names << alt.section(QLatin1Char('('), 0, 0).section(QLatin1Char(':'), 0, 0).trimmed();
        groups << names;
    }
    return groups;
}

// Searches all alternatives of all groups. A match may lie anywhere in the name, so patterns need
// ^ and $ to mean a whole name; "^libreoffice" without $ accepts the whole family of packages.
bool anyNameMatches(const QList<QStringList>& groups, const QRegularExpression& re) {
    for (const QStringList& g : groups)
        for (const QString& name : g)
            if (re.match(name).hasMatch())
                return true;
    return false;
}

bool installed(const QString& package) {
    const Output o =
        run(QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), package});
    // The exit code alone is not enough: a removed package whose configuration files remain is
    // still known to dpkg-query, but with another status.
    return o.code == 0 && o.out.contains(QStringLiteral("install ok installed"));
}

struct Entry {
    QChar type; // '-' file, 'd' folder, 'l' link
    // The nine permission characters, without the type letter before them.
    QString mode;
    QString owner;
    QString target; // of a link
};

// dpkg-deb -c: "-rwxr-xr-x root/root 123 2026-12-15 22:00 ./usr/bin/x" (a link adds " -> target").
QMap<QString, Entry> fileList(const QString& text) {
    // Captures the type, permissions, owner, path and link target, and skips the size, date and
    // time. The path is matched lazily so that " -> " ends it; a greedy match would take the
    // link's target into the path. Being static, the pattern is compiled once.
    static const QRegularExpression line(
        QStringLiteral(R"(^(\S)(\S{9})\s+(\S+)\s+\d+\s+\S+\s+\S+\s+(\./.*?)(?: -> (.*))?$)"));
    QMap<QString, Entry> files;
    for (const QString& l : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = line.match(l);
        // Lines of another shape are passed over silently, so the caller checks that the result is
        // not empty.
        if (!m.hasMatch())
            continue;
        QString path = m.captured(4);
        // Folders are listed with a closing slash, so "./usr/" becomes "./usr". The root "./" is
        // two characters long and stays as it is, which the caller's comparison expects.
        if (path.size() > 2 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        files.insert(path, {m.captured(1).at(0), m.captured(2), m.captured(3), m.captured(5)});
    }
    return files;
}

// Keys of the [Desktop Entry] group.
QMap<QString, QString> desktopEntry(const QString& path) {
    // Values are split at the first "=", so later ones stay in the value. A repeated key keeps its
    // last value.
    QMap<QString, QString> keys;
    bool inGroup = false;
    for (const QString& raw : QString::fromUtf8(readAll(path)).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // Any other heading switches reading off. Further groups may have their own Name and Exec,
        // which would overwrite those of the main entry.
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QStringLiteral("[Desktop Entry]");
        else if (inGroup && line.contains(QLatin1Char('=')) && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

// Width and height from a PNG file's header; (0, 0) when it is no PNG.
QSize pngSize(const QString& path) {
    const QByteArray b = readAll(path);
    // The eight signature bytes and a four-byte length come before "IHDR" at offset 12, then width
    // at 16 and height at 20, which makes 24 bytes the least that can be read. The length is
    // checked first to keep the indexing in range.
    if (b.size() < 24 || !b.startsWith("\x89PNG\r\n\x1a\n") || b.mid(12, 4) != "IHDR")
        return {};
    // PNG stores numbers with the highest byte first: 00 00 01 00 is 1 << 8 = 256. The cast to
    // uchar keeps bytes from 0x80 up from turning negative before the shift.
    auto be32 = [&](int at) {
        return int((uchar(b[at]) << 24) | (uchar(b[at + 1]) << 16) | (uchar(b[at + 2]) << 8) |
                   uchar(b[at + 3]));
    };
    return {be32(16), be32(20)};
}

// Every file and link under root with its size and change time, to see what a run wrote there.
QStringList treeState(const QString& root) {
    QStringList state;
    // Folders are listed too, so a file created and deleted again can still show through its
    // folder's change time. Hidden entries are included because a program might well leave a dot
    // file.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        state << QStringLiteral("%1 %2 %3")
                     .arg(f.filePath())
                     .arg(f.size())
                     .arg(f.lastModified().toMSecsSinceEpoch());
    }
    // The iterator promises no order, so sorting makes two snapshots comparable.
    state.sort();
    return state;
}

qint64 silentSignIns(const QString& dbPath) {
    try {
        // Opens a new connection on each call, while the program may be writing to the same
        // database. A locked file or a table not yet created raises DbError and counts as 0, so
        // the caller simply tries again.
        db::Connection c;
        c.open(dbPath);
        return c.scalar("select count(*) from ActionLog where ActionType = 'auto_login_admin'").toLongLong();
    } catch (const DbError&) {
        return 0; // not created yet, or busy
    }
}

// The pictures the main window loads from "Themes/Ivory Day", and the program's icon among them.
const char* const kThemePictures[] = {
    "Hero/hero.png",        "Cards/balance.png",   "Cards/debt.png",        "Icons/balance.png",
    "Icons/debt.png",       "Icons/history.png",   "Icons/reports.png",     "Icons/theme.png",
    "Icons/settings.png",   "Icons/about.png",     "Icons/sale.png",        "Icons/return.png",
    "Icons/production.png", "Icons/purchase.png",  "Icons/ingredients.png", "Icons/products.png",
    "Icons/employees.png",  "Icons/customers.png", "Icons/app.png",
};

// Written with the leading dot that dpkg-deb prints, to serve as a key in the file list. mid(1)
// removes the dot when the path is appended to the scratch root.
const QString kProgram = QStringLiteral("./usr/lib/crumbel/Crumbel");

} // namespace

// Works in stages that feed each other: build the package, read its control fields, compare its
// file list, unpack it, then start the program from there. ASSERT guards results that later stages
// need; EXPECT lets the remaining checks report as well.
TEST(DebianPackage, CarriesWhatTheProgramNeedsAndRunsFromAScratchRoot) {
    // dpkg-shlibdeps is not run by this test directly; CPack uses it to work out library
    // dependencies when that is enabled.
    for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps", "dpkg"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/setup-deps.sh installs dpkg-dev)";

    TempFolder tmp;
    // Packing gets twice the default time limit, and -B sends the result to the temporary folder,
    // away from the build folder.
    const Output packed = run(QStringLiteral(CRUMBEL_CPACK),
                              {QStringLiteral("--config"), QStringLiteral(CRUMBEL_CPACK_CONFIG),
                               QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), tmp.path()},
                              240000);
    ASSERT_EQ(packed.code, 0) << packed.text();
    const QStringList debs = QDir(tmp.path()).entryList({QStringLiteral("crumbel_*.deb")}, QDir::Files);
    // Exactly one package must match, because the rest of the test works on the first name in the
    // list.
    ASSERT_EQ(debs.size(), 1) << packed.text();
    const QString deb = tmp.file(debs.first());

    // Control data.
    const Output control = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb});
    ASSERT_EQ(control.code, 0) << control.text();
    const QMap<QString, QString> fields = controlFields(control.out);
    // Asked from the machine instead of being fixed, so the test holds on any architecture it is
    // built for.
    const QString arch = run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).out.trimmed();
    EXPECT_EQ(fields.value("Package"), QStringLiteral("crumbel"));
    EXPECT_EQ(fields.value("Version"), QStringLiteral("2.03")) << "the version the About window shows";
    EXPECT_EQ(fields.value("Architecture"), arch);
    EXPECT_EQ(debs.first(), QStringLiteral("crumbel_2.03_%1.deb").arg(arch));
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\S.* <[^<>@\s]+@[^<>@\s]+>$)"))
                    .match(fields.value("Maintainer"))
                    .hasMatch())
        << fields.value("Maintainer").toStdString();
    EXPECT_FALSE(fields.value("Section").isEmpty());
    // The first line of a Debian description is its short summary. It has to hold text of its own,
    // not just the longer lines below it.
    EXPECT_FALSE(fields.value("Description").section(QLatin1Char('\n'), 0, 0).trimmed().isEmpty());
    EXPECT_TRUE(fields.value("Description").contains(QStringLiteral("Крамбель")))
        << fields.value("Description").toStdString();

    const QList<QStringList> depends = relations(fields.value("Depends"));
    const QList<QStringList> recommends = relations(fields.value("Recommends"));
    const QList<QStringList> suggests = relations(fields.value("Suggests"));
    struct Need {
        const char* what;
        const char* package; // a pattern of package names
    };
    // The optional t64 suffix accepts the library names used since the change to 64-bit time, and
    // \d+ accepts any library version number. The platform plugins are loaded at run time, so they
    // do not appear among the program's linked libraries and are checked by name.
    const Need needed[] = {
        {"Qt Core", "^libqt6core6(t64)?$"},
        {"Qt Gui, with the X11 platform and the image readers", "^libqt6gui6(t64)?$"},
        {"Qt Widgets", "^libqt6widgets6(t64)?$"},
        {"Qt Print Support", "^libqt6printsupport6(t64)?$"},
        {"Qt Charts", "^libqt6charts6(t64)?$"},
        {"SQLite", "^libsqlite3-0$"},
        {"libxlsxwriter", "^libxlsxwriter\\d+$"},
        {"Qt's platform plugins", "^qt6-qpa-plugins$"},
    };
    for (const Need& n : needed)
        EXPECT_TRUE(anyNameMatches(depends, QRegularExpression(QString::fromLatin1(n.package))))
            << n.what << " missing from Depends: " << fields.value("Depends").toStdString();
    // Optional at run time: never a Depends, but offered.
    const struct {
        const char* package;
        // Refers to the lists above, which live until the end of the test.
        const QList<QStringList>& offeredIn;
    } optional[] = {{"^qt6-translations-l10n$", recommends}, {"^libreoffice", suggests}};
    for (const auto& o : optional) {
        const QRegularExpression re(QString::fromLatin1(o.package));
        EXPECT_FALSE(anyNameMatches(depends, re)) << o.package << " must not be a Depends";
        EXPECT_TRUE(anyNameMatches(o.offeredIn, re)) << o.package << " not offered: " << control.text();
    }
    // Each dependency names a real package: this machine built and runs the program, so one of each
    // relation's alternatives is installed here.
    for (const QStringList& group : depends) {
        bool any = false;
        // Once one alternative is found, the short circuit saves starting dpkg-query for the
        // others.
        for (const QString& name : group)
            any = any || installed(name);
        EXPECT_TRUE(any) << "no installed package among: " << group.join(QStringLiteral(" | ")).toStdString();
    }

    // File list.
    const Output listing = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb});
    ASSERT_EQ(listing.code, 0) << listing.text();
    const QMap<QString, Entry> files = fileList(listing.out);
    ASSERT_FALSE(files.isEmpty()) << listing.text();
    for (auto it = files.begin(); it != files.end(); ++it) {
        EXPECT_TRUE(it.key() == QStringLiteral("./") || it.key() == QStringLiteral("./usr") ||
                    it.key().startsWith(QStringLiteral("./usr/")))
            << it.key().toStdString();
        EXPECT_FALSE(it.key().startsWith(QStringLiteral("./usr/local"))) << it.key().toStdString();
        // Files packed under the builder's own account would keep that owner after installation.
        EXPECT_EQ(it->owner, QStringLiteral("root/root")) << it.key().toStdString();
    }
    // A link is compared by its target, since its permission bits say nothing useful. The target
    // is relative, so it also leads to the right program inside the scratch root; an absolute one
    // would point into the real /usr.
    const struct {
        QString path;
        QChar type;
        QString modeOrTarget;
    } expected[] = {
        {kProgram, QLatin1Char('-'), QStringLiteral("rwxr-xr-x")},
        {QStringLiteral("./usr/bin/crumbel"), QLatin1Char('l'), QStringLiteral("../lib/crumbel/Crumbel")},
        {QStringLiteral("./usr/share/applications/crumbel.desktop"), QLatin1Char('-'),
         QStringLiteral("rw-r--r--")},
        {QStringLiteral("./usr/share/icons/hicolor/256x256/apps/crumbel.png"), QLatin1Char('-'),
         QStringLiteral("rw-r--r--")},
    };
    for (const auto& e : expected) {
        // Stops before the lookup below, which for a missing path would give an empty entry and
        // misleading type and mode failures.
        ASSERT_TRUE(files.contains(e.path)) << e.path.toStdString() << " missing:\n" << listing.text();
        const Entry& got = files[e.path];
        EXPECT_EQ(got.type, e.type) << e.path.toStdString();
        EXPECT_EQ(e.type == QLatin1Char('l') ? got.target : got.mode, e.modeOrTarget) << e.path.toStdString();
    }
    const QString themes = QStringLiteral("./usr/lib/crumbel/Themes/");
    for (const char* picture : kThemePictures)
        EXPECT_TRUE(files.contains(themes + QStringLiteral("Ivory Day/") + QString::fromLatin1(picture)))
            << "theme picture missing: " << picture;
    // Everything the program has beside it in the build folder goes along.
    const QDir buildThemes(QStringLiteral(CRUMBEL_BUILD_THEMES));
    // Counts the files seen. A missing or empty build folder would run the loop zero times and
    // pass unnoticed, so the count must reach at least the number of listed theme pictures.
    int inBuild = 0;
    for (QDirIterator it(buildThemes.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();
         ++inBuild) {
        const QString rel = buildThemes.relativeFilePath(it.next());
        EXPECT_TRUE(files.contains(themes + rel)) << "Themes/" << rel.toStdString() << " not in the package";
    }
    EXPECT_GE(inBuild, int(std::size(kThemePictures)));

    // Unpacked into a scratch root.
    const QString root = tmp.file(QStringLiteral("root"));
    // Extracts the files without installing: no package scripts run and no administrator rights
    // are needed.
    const Output unpacked = run(QStringLiteral("dpkg"), {QStringLiteral("-x"), deb, root});
    ASSERT_EQ(unpacked.code, 0) << unpacked.text();

    const QString icon = root + QStringLiteral("/usr/share/icons/hicolor/256x256/apps/crumbel.png");
    const QSize iconSize = pngSize(icon);
    // Compared as text so that a failure prints both sizes readably.
    EXPECT_EQ(QStringLiteral("%1x%2").arg(iconSize.width()).arg(iconSize.height()), QStringLiteral("256x256"))
        << "the icon's size must match its folder";

    const QString desktopFile = root + QStringLiteral("/usr/share/applications/crumbel.desktop");
    const QMap<QString, QString> entry = desktopEntry(desktopFile);
    EXPECT_EQ(entry.value("Type"), QStringLiteral("Application"));
    EXPECT_EQ(entry.value("Name"), QStringLiteral("Крамбель"));
    EXPECT_TRUE(entry.value("Comment").contains(QRegularExpression(QStringLiteral("[а-яё]"))))
        << "a Russian comment: " << entry.value("Comment").toStdString();
    EXPECT_EQ(entry.value("Terminal"), QStringLiteral("false"));
    EXPECT_TRUE(entry.value("Categories").split(QLatin1Char(';')).contains(QStringLiteral("Office")))
        << entry.value("Categories").toStdString();
    // The command and the icon it names are the package's own.
    const QString command = entry.value("Exec").section(QLatin1Char(' '), 0, 0);
    EXPECT_FALSE(command.isEmpty());
    EXPECT_TRUE(files.contains(QStringLiteral("./usr/bin/") + command)) << "Exec=" << command.toStdString();
    EXPECT_TRUE(files.contains(QStringLiteral("./usr/share/icons/hicolor/256x256/apps/") +
                               entry.value("Icon") + QStringLiteral(".png")))
        << "Icon=" << entry.value("Icon").toStdString();
    if (const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        !validate.isEmpty()) {
        const Output v = run(validate, {desktopFile});
        EXPECT_EQ(v.code, 0) << v.text();
        // The validator can print warnings and still exit with 0, so its output has to be empty
        // too.
        EXPECT_EQ(v.text(), "");
    }

    const Output libs = run(QStringLiteral("ldd"), {root + kProgram.mid(1)});
    EXPECT_EQ(libs.code, 0) << libs.text();
    // ldd reports a missing library in its output while exiting with 0, so the text is searched.
    // Finding libQt6Widgets confirms that the listing really describes this program.
    EXPECT_FALSE(libs.out.contains(QStringLiteral("not found"))) << libs.text();
    EXPECT_TRUE(libs.out.contains(QStringLiteral("libQt6Widgets"))) << libs.text();

    // Started through the link, the program makes its database in the user's documents folder and
    // writes nothing beside itself, not even with ProgramData unset (the old settings place is then the
    // program folder).
    const QStringList before = treeState(root);
    const QString home = tmp.file(QStringLiteral("home"));
    QDir().mkpath(home);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"PUBLIC", "ProgramData", "LOCALAPPDATA", "XDG_DOCUMENTS_DIR", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    env.insert("HOME", home);
    // Keeps Qt from reading the real user's folder settings, so the documents folder falls back to
    // Documents under the temporary home. Together with the removed variables this keeps the run
    // away from the real user's data.
    env.insert("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    // Needs no display, so the program can also start on a machine without a desktop.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(home);
    program.start(root + QStringLiteral("/usr/bin/crumbel"), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString dbPath = home + QStringLiteral("/Documents/Крамбель/Data/crumbel.db");
    // Polls every 200 ms for up to a minute. The file's existence is checked before it is opened,
    // so that the test itself does not create the database.
    QDeadlineTimer deadline(60000);
    qint64 signIns = 0;
    while (!deadline.hasExpired() && program.state() == QProcess::Running && signIns == 0) {
        if (QFileInfo::exists(dbPath))
            signIns = silentSignIns(dbPath);
        if (signIns == 0)
            QThread::msleep(200);
    }
    const bool stillRunning = program.state() == QProcess::Running;
    // Asks the program to end and kills it only after ten seconds. This comes before the second
    // snapshot, so that anything written while closing is caught as well.
    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished(2000);
    }
    EXPECT_TRUE(stillRunning) << program.readAllStandardError().toStdString();
    // A single start must leave exactly one automatic sign-in in the log.
    EXPECT_EQ(signIns, 1) << program.readAllStandardError().toStdString();
    const QStringList after = treeState(root);
    // A new file shows up as "now:", a deleted one as "was:", and a changed one as both, because
    // its size or time makes the two lines differ.
    QStringList changed;
    for (const QString& s : after)
        if (!before.contains(s))
            changed << QStringLiteral("now: ") + s;
    for (const QString& s : before)
        if (!after.contains(s))
            changed << QStringLiteral("was: ") + s;
    EXPECT_TRUE(changed.isEmpty()) << "the program wrote into its install folder:\n"
                                   << changed.join(QLatin1Char('\n')).toStdString();
}
