/*
 * Checks path handling for Windows and POSIX rules on whatever system runs the tests. A fake
 * environment decides the rules and the current folder and maps program paths such as C:\x to a
 * real file below a temporary folder. Tests of pure text, such as expanding and joining, compare
 * strings; tests of files and links act through program paths and then look at the mapped files
 * directly. The environment has to be in force before a path function is called, which the
 * fixtures take care of.
 */
#include "TestSupport.h"
#include "common/AppError.h"
#include "platform/Environment.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace platform;

namespace {

QString S(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The order of the members matters: the fake takes the path of the temporary folder, and the scope
// takes the address of the fake. They are destroyed in reverse, so the scope ends while the fake
// still exists.
class WindowsPaths : public ::testing::Test {
protected:
    TempFolder tmp;
    FakeEnvironment fake{PathFlavour::Windows, tmp.path()};
    ScopedEnvironment scope{&fake};
    // Gives relative paths a fixed start, on drive D:, which differs from the C: used in many of
    // the cases.
    void SetUp() override { fake.setCurrentFolder(S(R"(D:\work)")); }
};

// The same arrangement under POSIX rules, with the member order needed for the same reason.
class PosixPaths : public ::testing::Test {
protected:
    TempFolder tmp;
    FakeEnvironment fake{PathFlavour::Posix, tmp.path()};
    ScopedEnvironment scope{&fake};
    void SetUp() override { fake.setCurrentFolder(S("/home/u")); }
};

struct TextCase {
    const char* in;
    const char* out;
};

} // namespace

// A path without a drive takes the drive of the current folder, so \a becomes D:\a. D:x continues
// in D:\work, but E:x starts at the root of E: because the current folder is on another drive.
// Going up stops at the root, a trailing separator is kept, and an empty path stays empty.
TEST_F(WindowsPaths, ExpandResolvesRelativeDotsAndSeparators) {
    const TextCase cases[] = {
        {R"(C:\a\b\..\c)", R"(C:\a\c)"},
        {R"(c:/a//b/./c/)", R"(c:\a\b\c\)"},
        {R"(\a)", R"(D:\a)"},
        {R"(rel\x)", R"(D:\work\rel\x)"},
        {R"(D:x)", R"(D:\work\x)"},
        {R"(E:x)", R"(E:\x)"},
        {R"(\\srv\share\a\..\b)", R"(\\srv\share\b)"},
        {R"(C:\..\..)", R"(C:\)"},
        {R"(C:\Крамбель\Data)", R"(C:\Крамбель\Data)"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expandPath(S(c.in)), S(c.out)) << c.in;
}

TEST_F(WindowsPaths, DriveRootAndJoin) {
    // The drive part is read from the text alone: \x gives nothing here, although expanding it
    // would add D:. For a network path it is the server together with the share.
    const TextCase drives[] = {
        {R"(C:\x)", "C:"}, {R"(\\srv\share\x)", R"(\\srv\share)"}, {R"(\x)", ""}, {"x", ""}, {"", ""}};
    for (const auto& c : drives)
        EXPECT_EQ(drivePart(S(c.in)), S(c.out)) << c.in;

    // Rooted does not mean absolute: C:x counts because it names a drive.
    EXPECT_TRUE(isRooted(S("C:x")));
    EXPECT_TRUE(isRooted(S(R"(\x)")));
    EXPECT_TRUE(isRooted(S("/x")));
    EXPECT_FALSE(isRooted(S("x")));
    EXPECT_FALSE(isRooted(S("")));

    EXPECT_EQ(joinPath(S(R"(C:\)"), S("a")), S(R"(C:\a)"));
    // Separators on both sides of the joint shrink to one.
    EXPECT_EQ(joinPath(S(R"(C:\a\)"), S(R"(\b)")), S(R"(C:\a\b)"));
    EXPECT_EQ(joinPath(S(""), S("b")), S("b"));

    // A separator at the end is passed over first, so the result is the parent and not the same
    // folder again. A drive root has no parent and gives an empty string.
    EXPECT_EQ(parentFolder(S(R"(C:\a\b\)")), S(R"(C:\a)"));
    EXPECT_EQ(parentFolder(S(R"(C:\a)")), S(R"(C:\)"));
    EXPECT_EQ(parentFolder(S(R"(C:\)")), QString());
}

TEST_F(WindowsPaths, SamePathIgnoresCaseAndTrailingSeparator) {
    EXPECT_TRUE(samePath(S(R"(C:\A\)"), S(R"(c:\a)")));
    // Case is ignored for Cyrillic too, and the raw string really ends in two backslashes, which
    // are both passed over.
    EXPECT_TRUE(samePath(S(R"(C:\Крамбель\Data)"), S(R"(c:\КРАМБЕЛЬ\data\\)")));
    EXPECT_FALSE(samePath(S(R"(C:\a\b)"), S(R"(C:\a)")));
}

TEST_F(WindowsPaths, InvalidCharactersThrowBeforeAnyAccess) {
    // The row covers a control character and a colon outside the drive position as well as the
    // usual forbidden signs.
    for (const char* bad : {R"(C:\a|b)", R"(C:\a<b)", "C:\\a\tb", R"(C:\a:b)", R"(C:\a?b)", R"(C:\a"b)"})
        EXPECT_THROW(expandPath(S(bad)), AppError) << bad;
    // A network path without its server or its share ("//" came from fuzzing the database folder).
    for (const char* bad : {"//", R"(\\)", R"(\\srv)", R"(\\srv\)", R"(\\\share\x)"})
        EXPECT_THROW(expandPath(S(bad)), AppError) << bad;
    EXPECT_NO_THROW(expandPath(S(R"(C:\a b\(1),2)")));
}

// The path is expanded before it is mapped, so c:\y\..\z loses its y. The drive letter becomes an
// upper-case folder name, which keeps c: and C: together on a host that tells them apart.
TEST_F(WindowsPaths, DrivesAndSharesMapBelowTheHostRoot) {
    EXPECT_EQ(toHostPath(S(R"(C:\Users\x)")), tmp.path() + S("/C/Users/x"));
    EXPECT_EQ(toHostPath(S(R"(c:\y\..\z)")), tmp.path() + S("/C/z"));
    EXPECT_EQ(toHostPath(S(R"(\\srv\share\z)")), tmp.path() + S("/UNC/srv/share/z"));
}

TEST_F(WindowsPaths, CreateFolderMakesParentsAndExplainsFailure) {
    QString error;
    // Nothing exists below E: yet, so the parents have to be created too.
    ASSERT_TRUE(createFolder(S(R"(E:\a\b\c)"), &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(tmp.path() + S("/E/a/b/c")).isDir());
    EXPECT_TRUE(createFolder(S(R"(E:\a\b\c\)"))); // already there

    // A file in the place of a parent folder makes creation fail. The message must contain that
    // file's path, and the file must not be replaced by a folder.
    tmp.writeFile(S("E/file.txt"), "x");
    EXPECT_FALSE(createFolder(S(R"(E:\file.txt\db)"), &error));
    EXPECT_TRUE(error.contains(S(R"(E:\file.txt)"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo(tmp.path() + S("/E/file.txt")).isDir());
}

TEST_F(WindowsPaths, CopyKeepsLastWriteTimeAndRespectsOverwrite) {
    tmp.writeFile(S("C/src.txt"), "new");
    tmp.writeFile(S("C/dst.txt"), "old");
    // Lies well in the past, so a copy that got the current time would not match.
    const QDateTime stamp(QDate(2020, 5, 1), QTime(10, 0, 0));
    {
        // The inner block closes the file before it is copied; setFileTime needs it open.
        QFile f(tmp.file(S("C/src.txt")));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    // An existing target without permission to overwrite gives false, not an exception, and its
    // content stays.
    EXPECT_FALSE(copyFile(S(R"(C:\src.txt)"), S(R"(C:\dst.txt)"), false));
    EXPECT_EQ(readAll(tmp.file(S("C/dst.txt"))), QByteArray("old"));
    EXPECT_TRUE(copyFile(S(R"(C:\src.txt)"), S(R"(C:\dst.txt)"), true));
    EXPECT_EQ(readAll(tmp.file(S("C/dst.txt"))), QByteArray("new"));
    EXPECT_EQ(lastWriteTime(S(R"(C:\dst.txt)")), stamp);
}

// With POSIX rules a colon or a backslash has no special role, names differ by letter case, and
// signs such as | and ? are allowed. Trailing separators are still ignored when paths are
// compared.
TEST_F(PosixPaths, SlashesAndCaseSensitiveNames) {
    EXPECT_EQ(expandPath(S("data/../db/")), S("/home/u/db/"));
    EXPECT_EQ(expandPath(S("/a//b/./c")), S("/a/b/c"));
    EXPECT_EQ(drivePart(S("/a/b")), QString());
    EXPECT_TRUE(isRooted(S("/a")));
    EXPECT_FALSE(isRooted(S("C:x")));
    EXPECT_TRUE(samePath(S("/a/b/"), S("/a/b")));
    EXPECT_FALSE(samePath(S("/a/B"), S("/a/b")));
    EXPECT_NO_THROW(expandPath(S("/a|b<c>?")));
    EXPECT_EQ(joinPath(S("/"), S("x")), S("/x"));
    EXPECT_EQ(toHostPath(S("/a/b")), tmp.path() + S("/a/b"));
}

TEST_F(WindowsPaths, LocationsCompareWhereTheyLeadOnDisk) {
    tmp.writeFile(S("D/Shop/Photos/p.jpg"), "x");
    // A folder counts as being inside itself. D:\ShopCopy is not inside D:\Shop although the text
    // starts the same, so whole names have to be compared. The new folder under Photos does not
    // exist, and the answer still follows from its parents.
    const struct {
        const char* a;
        const char* b;
        bool same;
        bool inside; // a within b
    } cases[] = {
        {R"(D:\Shop\)", R"(D:\Shop)", true, true},
        {R"(d:\SHOP)", R"(D:\Shop)", true, true},
        {R"(D:/Shop/Photos/..)", R"(D:\Shop)", true, true},
        {R"(D:\Shop\Photos\Новая)", R"(D:\shop\photos)", false, true},
        {R"(D:\Shop\Photos\p.jpg)", R"(D:\Shop)", false, true},
        {R"(D:\Shop)", R"(D:\Shop\Photos)", false, false},
        {R"(D:\ShopCopy)", R"(D:\Shop)", false, false},
        {R"(E:\Shop)", R"(D:\Shop)", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sameLocation(S(c.a), S(c.b)), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(locationInside(S(c.a), S(c.b)), c.inside) << c.a << " / " << c.b;
    }
}

TEST_F(PosixPaths, LinksLeadToTheirTargetAndAreNotWalked) {
    tmp.writeFile(S("data/shop/crumbel.db"), "db");
    tmp.writeFile(S("data/shop/Photos/a.jpg"), "a");
    ASSERT_TRUE(QFile::link(tmp.file(S("data/shop")), tmp.file(S("data/link"))));
    ASSERT_TRUE(QFile::link(tmp.file(S("data/shop/crumbel.db")), tmp.file(S("data/other.db"))));
    // This link leads back to its own grandparent; a walk that followed links would never end.
    ASSERT_TRUE(QFile::link(tmp.file(S("data/shop")), tmp.file(S("data/shop/Photos/loop"))));
    EXPECT_TRUE(sameLocation(S("/data/link/"), S("/data/shop")));
    EXPECT_TRUE(sameLocation(S("/data/other.db"), S("/data/shop/crumbel.db")));
    // The last name does not exist. The existing part in front of it is resolved through the link,
    // and the rest is added.
    EXPECT_TRUE(locationInside(S("/data/link/Photos/new"), S("/data/shop/Photos")));
    EXPECT_FALSE(sameLocation(S("/data/Shop"), S("/data/shop")));
    // A linked folder is neither listed nor walked into; a linked file is listed.
    EXPECT_EQ(folderNames(S("/data")), QStringList{S("shop")});
    EXPECT_EQ(fileNames(S("/data")), QStringList{S("other.db")});
    EXPECT_EQ(folderNames(S("/data/shop/Photos")), QStringList());
    EXPECT_TRUE(fileNames(S("/missing")).isEmpty());

    // Removing a tree removes a link inside it, never what the link leads to.
    QString error;
    EXPECT_TRUE(removeFolderTree(S("/data/shop/Photos"), &error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tmp.file(S("data/shop/Photos"))));
    EXPECT_EQ(readAll(tmp.file(S("data/shop/crumbel.db"))), QByteArray("db"));
    // Removing the link itself leaves its target in place, and a folder that was never there
    // counts as removed.
    EXPECT_TRUE(removeFolderTree(S("/data/link")));
    EXPECT_TRUE(QFileInfo(tmp.file(S("data/shop"))).isDir());
    EXPECT_TRUE(removeFolderTree(S("/never/there")));
}

// Uses the real environment directly, without a fake: program paths are host paths here. On
// Windows the body is empty.
TEST(NativeEnvironment, PosixOnLinuxWithoutMapping) {
#ifndef Q_OS_WIN
    NativeEnvironment native;
    EXPECT_EQ(native.flavour(), PathFlavour::Posix);
    EXPECT_EQ(native.toHostPath(S("/tmp/x")), S("/tmp/x"));
    EXPECT_FALSE(native.documentsFolder().isEmpty());
#endif
}
