/*
 * Prints a document view by copying its texts into a plain source, from which both the job's title
 * and the drawn page are made. The user confirms the printer first, in the standard dialog or in a
 * runner set to replace it; declining ends the job quietly. A failure to start or finish raises
 * AppError, while an exception during drawing drops the job and is passed on to the caller.
 */
#include "ui/DocumentPrinting.h"

#include "common/AppError.h"
#include "config/uAppConfig.h"
#include "history/uDocViewForm.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QTableWidget>

namespace {

// Created on first use, so a runner can be set at any point of start-up. An empty one means the
// standard dialog.
TPrintDialogRunner& runnerSlot() {
    static TPrintDialogRunner runner;
    return runner;
}

bool runPrintDialog(QPrinter& printer, QWidget* parent) {
    if (const TPrintDialogRunner& runner = runnerSlot())
        return runner(printer, parent);
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    dialog.setWindowTitle(QStringLiteral("Печать"));
    dialog.setMinimumWidth(600); // room for the whole path of the PDF file
    return dialog.exec() == QDialog::Accepted;
}

// A PDF file for the document where the user finds it: the desktop when there is one, else the exports
// folder.
QString defaultPdfPath(const QString& title) {
    // The returned path may be empty or name a folder that does not exist, so both cases are
    // checked.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = GetExportsFolder();
    QString name = title.trimmed(); // a view without a number gives "Документ списания "
    // Replaces characters that Windows forbids in file names; a slash would also be taken for a
    // folder. A title ending in 12/3 gives a file ending in 12_3.pdf.
    for (QChar& ch : name)
        if (QStringLiteral("/\\:*?\"<>|").contains(ch))
            ch = QLatin1Char('_');
    return QDir(folder).filePath(name + QStringLiteral(".pdf"));
}

// Restores the cursor on every way out of the scope, exceptions included.
struct TWaitCursor {
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

docprint::TPrintSource PrintSourceOfView(const TFmDocView& view) {
    docprint::TPrintSource s;
    s.Kind = view.Kind();
    for (int i = 0; i < kDocLabelCount; ++i)
        if (const QLabel* label = view.Label(TDocLabel(i)))
            s.Labels[size_t(i)] = label->text();
    const QTableWidget* grid = view.Grid();
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < grid->columnCount(); ++c) {
            const QTableWidgetItem* item = grid->item(r, c);
            // A cell without an item still adds an empty string, so later cells keep their column
            // positions.
            row << (item ? item->text() : QString());
        }
        s.Rows.push_back(row);
    }
    return s;
}

void PrintDocView(const TFmDocView& view, QWidget* parent) {
    const docprint::TPrintSource source = PrintSourceOfView(view);
    const QString title = docprint::PrintJobTitle(source);

    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    printer.setCreator(QStringLiteral("Крамбель"));
    // Without any printer installed Qt starts on its PDF printer; give it a file name worth keeping.
    if (printer.outputFormat() == QPrinter::PdfFormat)
        printer.setOutputFileName(defaultPdfPath(title));
    if (!runPrintDialog(printer, parent))
        return;

    // Set only after the dialog has closed, so the user chooses a printer with the normal cursor.
    TWaitCursor wait;
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (printer.outputFormat() == QPrinter::PdfFormat)
            throw AppError(QStringLiteral("Не удалось записать файл PDF: ") + printer.outputFileName());
        throw AppError(
            QStringLiteral("Не удалось начать печать на принтере «%1».").arg(printer.printerName()));
    }
    try {
        docprint::DrawDocForm(painter, printer, source);
    } catch (...) {
        // The painter is ended before the file is removed, since Windows does not delete a file
        // that is still open. Only PDF output leaves a partial file behind to remove.
        printer.abort();
        painter.end();
        if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
            QFile::remove(printer.outputFileName());
        throw;
    }
    if (!painter.end())
        throw AppError(QStringLiteral("Не удалось завершить печать документа «%1».").arg(title));
}

// Passing an empty runner brings the standard dialog back.
void SetPrintDialogRunner(TPrintDialogRunner runner) {
    runnerSlot() = std::move(runner);
}
