#pragma once
// Export of a shown document to a CSV file or a workbook. Everything is read back from what the view shows
// (the header label texts and the grid cells of TDocViewContent), never from the database. No widgets: the
// window side supplies the save dialog and the progress window through TDocExportHost.
#include "history/DocViewData.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

struct TDocExportKindInfo {
    QString FilePrefix;         // "Накладная_Закуп"
    QString SettingsSection;    // "PurchaseDocExport" in app_settings.ini, key LastDir
    QStringList NumberPrefixes; // taken off the number label in this order (first occurrence, case-sensitive)
    QString CsvTitle;           // "Накладная закупа № " (+ N)
    std::vector<std::pair<QString, TDocLabel>> CsvHeader; // caption and the label that carries its value
    bool TestModeMessage = true; // Shift+Ctrl says so before the CSV (not salary, payment, write-off)
};
const TDocExportKindInfo& DocExportKindInfo(TDocViewKind kind);

// Messages of the export.
QString ExportDoneMessage();          // "Экспорт успешно выполнен"
QString ExportNoSpreadsheetMessage(); // the CSV fallback when a workbook cannot be made in the chosen format
QString ExportTestModeMessage();

// The text after the first ":" of a label, trimmed; the whole trimmed text when there is no colon.
QString AfterColon(const QString& text);
// The document number N: the number label without the kind's prefixes ("ЗК-20250101-001", "LEGACY-8",
// "ЗП-20250110-002 от 10.01.2025").
QString DocExportNumber(const TDocViewContent& content);
// prefix + "_" + N with "-" as "_" and blanks removed + "." + extension. Characters no file name may hold
// ("/", ":", …) become "_" as well, so an odd stored date cannot turn the name into a folder path.
QString DocExportFileName(TDocViewKind kind, const QString& number, const QString& extension);

// The CSV lines: title, one "caption;value" line per header value, an empty line, the column captions and
// the item rows (grid rows with a name; the payment view always its first row). Fields are written as they
// are: no quoting, so a ";" inside a name splits its row.
QStringList DocCsvLines(const TDocViewContent& content);
// UTF-8 with the byte-order mark, CR LF after every line including the last.
QByteArray DocCsvBytes(const TDocViewContent& content);

// Called while a long export runs: what is being done, and done of total steps (total 0: no measure).
using TExportProgress = std::function<void(const QString& what, int done, int total)>;

// Writes the file, creating its folder; an existing file is replaced only once the new one is complete.
// AppError with a Russian message on failure.
void WriteDocCsv(const TDocViewContent& content, const QString& path);
// The kind's sheet layout as an .xlsx workbook (libxlsxwriter), whatever the file's extension. Every name
// and label value is a text cell, never a formula.
void WriteDocWorkbook(const TDocViewContent& content, const QString& path,
                      const TExportProgress& progress = {});
// The same workbook in the Excel 97-2003 format: written as .xlsx into a temporary folder and converted by
// LibreOffice (program: its "soffice"). AppError when the conversion fails or takes longer than timeoutMs.
void WriteDocXls(const TDocViewContent& content, const QString& path, const QString& program,
                 const TExportProgress& progress = {}, int timeoutMs = 180000);

// LibreOffice's "soffice" when installed (looked up on PATH, then in its usual folders), else empty.
QString SpreadsheetConverterProgram();
// Tests: std::nullopt searches again, an empty text plays a machine without LibreOffice.
void OverrideSpreadsheetConverter(std::optional<QString> program);

// Where the save dialog opens: the desktop (Windows: USERPROFILE + "Desktop"; elsewhere the user's desktop
// folder) when it exists, else the exports folder.
QString DefaultExportFolder();
// The kind's remembered LastDir when it still exists, else the default folder.
QString InitialExportFolder(TDocViewKind kind);
// Writes the folder of a saved file into the kind's LastDir (creating app_settings.ini when missing).
void RememberExportFolder(TDocViewKind kind, const QString& savedFile);

// What a save dialog is asked to show. Filters in Qt's form ("CSV (*.csv)"); the first is selected.
struct TSaveFileRequest {
    QString DefaultSuffix; // "xlsx"
    QStringList Filters;
    QString Folder;   // initial folder (a path on this machine)
    QString FileName; // proposed name, without folder
};

// The window side of an export.
struct TDocExportHost {
    // Runs the save dialog; the chosen path, or empty when cancelled. The dialog asks before replacing.
    std::function<QString(const TSaveFileRequest&)> ChooseFile;
    TExportProgress Progress;           // may be empty
    std::function<void()> ProgressDone; // closes the progress window; may be empty
};

// The "Экспорт" button of a view: testMode when Shift and Ctrl are held. Shows its messages through
// ShowInfo; throws AppError when a file cannot be written (nothing is remembered then).
void RunDocExport(const TDocViewContent& content, bool testMode, const TDocExportHost& host);
