/*
 * Checks how settings text becomes sections, keys and values and how it is written back. Some
 * tests put exact bytes into a temporary folder, open them with IniFile and compare what is read
 * or what save leaves on disk; others go through serialize and parse in memory. Values are looked
 * up by section and key without regard to letter case, and a rewrite must leave untouched entries
 * and their order alone.
 */
#include "TestSupport.h"
#include "config/IniFile.h"

#include <gtest/gtest.h>

namespace {
QString S(const char* utf8) {
    return QString::fromUtf8(utf8);
}
} // namespace

// A line is split at its first equals sign, so "Eq=a=b" gives "a=b". Blanks around that sign are
// dropped, but a semicolon later in the line stays part of the value.
TEST(IniFile, ValuesAreTakenRawToTheEndOfTheLine) {
    TempFolder tmp;
    tmp.writeFile("a.ini", "[Database]\r\n"
                           "UseCustomFolder=1\r\n"
                           "Folder=D:\\Shop\r\n"
                           "List = a, b,c ;not a comment\r\n"
                           "Quoted=\"C:\\My Shop\"\r\n"
                           "Name=Кондитерская \"Ромашка\"\r\n"
                           "Eq=a=b\r\n");
    const IniFile ini(tmp.file("a.ini"));
    EXPECT_EQ(ini.readString("Database", "Folder"), S(R"(D:\Shop)"));
    EXPECT_EQ(ini.readString("Database", "List"), S("a, b,c ;not a comment"));
    // One pair of quotes around the whole value is removed. The Name value below starts with a
    // letter, so its inner and closing quotes stay.
    EXPECT_EQ(ini.readString("Database", "Quoted"), S(R"(C:\My Shop)"));
    EXPECT_EQ(ini.readString("Database", "Name"), S("Кондитерская \"Ромашка\""));
    EXPECT_EQ(ini.readString("Database", "Eq"), S("a=b"));
    EXPECT_TRUE(ini.readBool("Database", "UseCustomFolder", false));
}

TEST(IniFile, SectionsAndKeysIgnoreLetterCase) {
    TempFolder tmp;
    // The byte order mark in front of the first bracket must be skipped, or the first section
    // would not be recognised.
    tmp.writeFile("a.ini", "\xEF\xBB\xBF[database]\nfolder=X\nПапка=Y\nfolder=second\n");
    IniFile ini(tmp.file("a.ini"));
    EXPECT_EQ(ini.readString("DATABASE", "Folder"), S("X")); // the first of two equal keys counts
    // Letter case is ignored for Cyrillic as well, which a comparison limited to ASCII would miss.
    EXPECT_EQ(ini.readString("Database", S("ПАПКА")), S("Y"));
    EXPECT_TRUE(ini.hasKey("DataBase", "FOLDER"));
    EXPECT_FALSE(ini.hasKey("Other", "Folder"));
    EXPECT_EQ(ini.readString("Database", "Missing", "def"), S("def"));
}

TEST(IniFile, BooleansAndIntegers) {
    TempFolder tmp;
    tmp.writeFile("a.ini", "[S]\nOne=1\nZero=0\nHex=$1F\nWord=true\nNeg=-3\n");
    const IniFile ini(tmp.file("a.ini"));
    // The default passed here and in the next check is the opposite of the stored value, so a
    // value that was not read cannot pass.
    EXPECT_TRUE(ini.readBool("S", "One", false));
    EXPECT_FALSE(ini.readBool("S", "Zero", true));
    // A leading $ marks a hexadecimal number: 1 * 16 + 15 = 31.
    EXPECT_EQ(ini.readInteger("S", "Hex", 0), 31);
    EXPECT_TRUE(ini.readBool("S", "Word", true)); // not a number: the default
    EXPECT_FALSE(ini.readBool("S", "Word", false));
    EXPECT_EQ(ini.readInteger("S", "Neg", 0), -3);
}

TEST(IniFile, RewriteKeepsOrderAndWritesOneZero) {
    TempFolder tmp;
    tmp.writeFile("a.ini", "[PurchaseDocs]\r\nReceiverName=Иванова, кладовщик\r\n\r\n"
                           "[Database]\r\nFolder=Data\r\nUseCustomFolder=0\r\n\r\n[UI]\r\nTheme=Светлая\r\n");
    IniFile ini(tmp.file("a.ini"));
    // The lower-case names hit the existing entry, which keeps its own spelling and place; just
    // the value changes.
    ini.writeString("database", "folder", S(R"(D:\Магазин)"));
    ini.writeBool("Database", "UseCustomFolder", true);
    // A new section goes to the end, and false is stored as 0. Saving leaves one blank line after
    // each section, also after the last.
    ini.writeBool("New", "Flag", false);
    ini.save();
    EXPECT_EQ(readAll(tmp.file("a.ini")),
              QString::fromUtf8("[PurchaseDocs]\r\nReceiverName=Иванова, кладовщик\r\n\r\n"
                                "[Database]\r\nFolder=D:\\Магазин\r\nUseCustomFolder=1\r\n\r\n"
                                "[UI]\r\nTheme=Светлая\r\n\r\n[New]\r\nFlag=0\r\n\r\n")
                  .toUtf8());
}

// A value reads back as it was written, whatever it holds (quotes, blanks at its ends, a bracket, a line feed
// that would start another key); a file read and written again reads the same. Found by fuzzing the reader.
TEST(IniFile, EveryValueReadsBackAsWritten) {
    // The two columns differ in one row: a line feed turns into a blank, since it would otherwise
    // start a second Folder key. A carriage return alone stays as it is.
    const struct {
        const char* written;
        const char* read;
    } cases[] = {
        {"\"Ромашка\"", "\"Ромашка\""},
        {"'a'", "'a'"},
        {"  отступ ", "  отступ "},
        {"]", "]"},
        {"", ""},
        {"a\nFolder=C:\\x", "a Folder=C:\\x"},
        {"a\rb", "a\rb"},
        {"Кондитерская \"Ромашка\"", "Кондитерская \"Ромашка\""},
    };
    for (const auto& c : cases) {
        IniFile ini;
        ini.writeString("[x", "Key", S(c.written));
        ini.writeString("Database", "Folder", "D:\\Shop");
        // A second object reads the text, so the values cannot come from the memory of the one
        // that wrote them.
        IniFile back;
        back.parse(ini.serialize());
        EXPECT_EQ(back.readString("[x", "Key"), S(c.read)) << c.written;
        EXPECT_EQ(back.readString("Database", "Folder"), S("D:\\Shop")) << c.written;
        // The section name holds a bracket itself and must survive too, and no value may have
        // opened a further section.
        EXPECT_EQ(back.sections(), QStringList({"[x", "Database"})) << c.written;
    }
    // An empty key is no key: it could not be written back.
    IniFile ini;
    // The section appears twice with the same key. Both parts count as one section, the key is
    // listed once and the first value wins.
    ini.parse("[S]\n  =lost\nKey=kept\n[S]\nKey=second\n");
    EXPECT_EQ(ini.keys("S"), QStringList{"Key"});
    EXPECT_EQ(ini.readString("s", "key"), S("kept"));
}

// Names are matched in any letter case, and deleting a missing key or a key of a missing section
// does nothing. The key of the same name in the other section stays.
TEST(IniFile, DeletingAKeyKeepsTheRestOfTheSection) {
    TempFolder tmp;
    tmp.writeFile("a.ini", "[W]\r\nLeft=1\r\nRelLeft=5\r\nTop=2\r\n\r\n[Other]\r\nRelLeft=7\r\n");
    IniFile ini(tmp.file("a.ini"));
    ini.deleteKey("w", "RELLEFT");
    ini.deleteKey("W", "Missing");
    ini.deleteKey("NoSection", "Left");
    ini.save();
    EXPECT_EQ(readAll(tmp.file("a.ini")),
              QByteArray("[W]\r\nLeft=1\r\nTop=2\r\n\r\n[Other]\r\nRelLeft=7\r\n\r\n"));
}

TEST(IniFile, OlderFilesInTheAnsiCodePageStillRead) {
    TempFolder tmp;
    // "Склад" in Windows-1251
    tmp.writeFile("a.ini", QByteArray("[PurchaseDocs]\r\nReceiverName=\xD1\xEA\xEB\xE0\xE4\r\n"));
    const IniFile ini(tmp.file("a.ini"));
    // These bytes are not valid UTF-8 (0xD1 needs a continuation byte and 0xEA is none), so the
    // reader has to fall back to the code page.
    EXPECT_EQ(ini.readString("PurchaseDocs", "ReceiverName"), S("Склад"));
}

TEST(IniFile, SaveIntoAnUnwritablePlaceThrows) {
    TempFolder tmp;
    // A plain file stands where the target's folder would have to be, so the save fails whatever
    // rights the user has.
    tmp.writeFile("blocker", "x");
    IniFile ini;
    ini.writeString("S", "K", "V");
    EXPECT_ANY_THROW(ini.save(tmp.file("blocker/a.ini")));
    // Loading a missing file is no error; it just returns false.
    EXPECT_FALSE(IniFile().load(tmp.file("missing.ini")));
}
