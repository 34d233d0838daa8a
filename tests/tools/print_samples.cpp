// Draws every paper form into PDF files for a person to look at (not a test):
//   ./tests/print_samples <folder>
// then, for instance, pdftoppm -r 60 -png <folder>/Закупка_25.pdf <folder>/Закупка_25
#include "print/DocPrintForms.h"

#include <QDir>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <cstdio>

namespace {

using L = TDocLabel;

// Makes up the content of one document without a database. The kind decides which labels are set
// and how many cells a line has; labels not set here stay as they start.
TDocViewContent sample(TDocViewKind kind, int lines) {
    TDocViewContent c;
    c.Kind = kind;
    // Labels are found by their enum value and hold the whole printed text with its caption, which
    // is why the party's name has to be cut out with AfterColon below.
    auto set = [&](TDocLabel l, const char* text) { c.Labels[size_t(l)] = QString::fromUtf8(text); };
    set(L::DocDate, "Дата: 2025-03-14");
    set(L::Total, "Итого: 12 345,67");
    switch (kind) {
    case TDocViewKind::Purchase:
        set(L::DocNo, "Накладная закупа № ЗК-20250314-001");
        set(L::Supplier, "Поставщик: ООО «Мельница и сыновья»");
        set(L::Receiver, "Получатель: Кондитерская «Крамбель», Мария Ивановна Щёголева");
        break;
    case TDocViewKind::Sale:
        set(L::DocNo, "Накладная продажи № ПР-20250314-002");
        set(L::Customer, "Покупатель: Кафе «Ромашка»");
        set(L::PayType, "Оплата: наличные");
        break;
    case TDocViewKind::Return:
        set(L::DocNo, "Накладная возврата № ВЗ-20250314-001");
        set(L::Customer, "Покупатель: Кафе «Ромашка»");
        set(L::Mode, "Режим: На склад");
        break;
    case TDocViewKind::Production:
        set(L::DocNo, "Накладная производства № ПВ-20250314-001");
        break;
    case TDocViewKind::Salary:
        set(L::DocNo, "Ведомость выплаты зарплаты № ЗП-20250314-001 от 14.03.2025");
        set(L::Employee, "Сотрудник: Петрова Анна Сергеевна");
        break;
    case TDocViewKind::Payment:
        set(L::DocNo, "Документ оплаты № ПЛ-20250314-001");
        set(L::Customer, "Клиент: Кафе «Ромашка»");
        break;
    case TDocViewKind::WriteOff:
        set(L::DocNo, "Документ списания № СП-20250314-001");
        set(L::Type, "Тип: Продукты");
        break;
    }
    const char* names[] = {
        "Мука пшеничная в/с",      "Сахар-песок",
        "Масло сливочное 82,5 %",  "Яйцо куриное С0",
        "Эклер с заварным кремом", "Торт «Прага» целый, 1,2 кг, в коробке с лентой и открыткой"};
    for (int i = 1; i <= lines; ++i) {
        const QString name = QString::fromUtf8(names[(i - 1) % 6]);
        // Write-offs, salaries and payments have three cells, the other kinds five, where the
        // amounts agree: 12,5 × 1 234,5 = 15 431,25. A salary or payment line is numbered 1
        // whatever i is and repeats the amount of the total, so those forms are asked for with a
        // single line.
        if (kind == TDocViewKind::WriteOff)
            c.Lines.push_back({QString::number(i), name + QStringLiteral(" (кг)"), QStringLiteral("1,25")});
        else if (kind == TDocViewKind::Salary || kind == TDocViewKind::Payment)
            c.Lines.push_back(
                {QStringLiteral("1"),
                 docprint::AfterColon(c.label(kind == TDocViewKind::Salary ? L::Employee : L::Customer)),
                 QStringLiteral("12 345,67")});
        else
            c.Lines.push_back({QString::number(i), name, QStringLiteral("12,5"), QStringLiteral("1 234,5"),
                               QStringLiteral("15 431,25")});
    }
    return c;
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the application object, which picks its platform when constructed. A
    // platform already chosen in the environment is kept.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: print_samples <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(folder.path());
    // The line counts run from an empty table to 29 rows, to show short and long forms alike.
    const struct {
        TDocViewKind kind;
        const char* name;
        int lines;
    } forms[] = {{TDocViewKind::Purchase, "Закупка", 25},  {TDocViewKind::Sale, "Продажа", 3},
                 {TDocViewKind::Return, "Возврат", 2},     {TDocViewKind::Production, "Производство", 4},
                 {TDocViewKind::Salary, "Зарплата", 1},    {TDocViewKind::Payment, "Оплата", 1},
                 {TDocViewKind::WriteOff, "Списание", 29}, {TDocViewKind::Purchase, "Закупка_пустая", 0}};
    for (const auto& f : forms)
        for (auto o : {QPageLayout::Portrait, QPageLayout::Landscape}) {
            // The first form gives Закупка_25.pdf upright and Закупка_25_альбом.pdf sideways.
            // Name, count and orientation together keep the files apart, so a new entry must
            // differ from the others in name or count.
            const QString file = folder.filePath(
                QStringLiteral("%1_%2%3.pdf")
                    .arg(QString::fromUtf8(f.name))
                    .arg(f.lines)
                    .arg(o == QPageLayout::Landscape ? QStringLiteral("_альбом") : QString()));
            // Margins are in points: 10 points are about 3.5 mm.
            const QPageLayout layout(QPageSize(QPageSize::A4), o, QMarginsF(10, 10, 10, 10),
                                     QPageLayout::Point);
            const int pages =
                docprint::WriteDocFormPdf(docprint::PrintSourceOf(sample(f.kind, f.lines)), file, layout);
            std::printf("%s: %d\n", qPrintable(file), pages);
        }
    return 0;
}
