#include "ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace {

// Texts Qt 6 moved to a new context that Qt's Russian translation does not carry yet: the file type column
// of the file dialog ("Folder").
class TQtTranslationGaps : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 || !sourceText)
            return {};
        static const struct {
            const char* english;
            const char* russian;
        } texts[] = {
            {"Folder", "Папка"}, {"Drive", "Диск"}, {"Shortcut", "Ярлык"}, {"Unknown", "Неизвестный"}};
        for (const auto& t : texts)
            if (qstrcmp(sourceText, t.english) == 0)
                return QString::fromUtf8(t.russian);
        return {};
    }
};

} // namespace

bool InstallQtTranslations(const QString& folder) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    static QPointer<QTranslator> installed;
    static QPointer<QTranslator> gaps;
    const QString where = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto* translator = new QTranslator(app);
    // qtbase_ru holds the texts of the widgets and dialogs the program uses.
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"), where)) {
        delete translator;
        return false;
    }
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed.data();
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    // Searched before Qt's own (the one installed last is asked first).
    if (!gaps) {
        gaps = new TQtTranslationGaps(app);
        QCoreApplication::installTranslator(gaps);
    }
    return true;
}

void UseRussianLocale() {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}
