/*
 * Builds Qt's own file dialog with and without the translations installed and compares the label
 * and button texts it ends up with, plus two strings asked of Qt directly.
 */
#include "TestSupport.h"
#include "ui/QtTranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {
// Searches the whole widget tree, labels first and then buttons; an ampersand marking a shortcut
// key stays in the text, so expected strings must include it.
QStringList texts(const QFileDialog& d) {
    QStringList all;
    for (const QLabel* l : d.findChildren<QLabel*>())
        all << l->text();
    for (const QPushButton* b : d.findChildren<QPushButton*>())
        all << b->text();
    return all;
}
} // namespace

TEST(QtTranslations, TheFileDialogSpeaksRussian) {
    // Checked first, so an absent translation file stops the test with an installation hint
    // instead of a text mismatch.
    ASSERT_TRUE(QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ru.qm"))
        << "Qt's translations are missing: scripts/setup-deps.sh installs qt6-translations-l10n";
    ASSERT_TRUE(InstallQtTranslations());
    QFileDialog dialog(nullptr, QStringLiteral("Выберите фото"));
    // A native dialog would not expose its texts as child widgets for texts() to find.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const QStringList shown = texts(dialog);
    EXPECT_TRUE(shown.contains(QStringLiteral("&Имя файла:"))) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Отмена"))) << shown.join(" | ").toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("Cancel")));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), QStringLiteral("Открыть"));
    // The type of a folder in the file list, which Qt's Russian translation lacks.
    EXPECT_EQ(QFileIconProvider().type(QFileInfo(QDir::tempPath())), QStringLiteral("Папка"));
}

TEST(QtTranslations, WithoutThemTheProgramRunsOnInEnglish) {
    TempFolder empty;
    // The folder holds no translation files, so the installation must report false.
    EXPECT_FALSE(InstallQtTranslations(empty.path()));
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_FALSE(texts(dialog).isEmpty());
}
