#pragma once
// The window side of a document view's export: Qt's own save dialog (in Russian through Qt's
// translations), a progress window while a long export runs, and the keys that ask for the test mode.
// What is written and where is decided in history/DocExport.
#include "history/DocExport.h"

#include <functional>

class QFileDialog;
class QWidget;

// The "Экспорт" button of a view: Shift and Ctrl held with the press ask for the CSV test mode.
// AppError when a file cannot be written.
void ExportShownDocument(QWidget* parent, const TDocViewContent& content);

// Shift and Ctrl both held with the last input event (the button's press).
bool ExportTestModeHeld();

// The save dialog for a request: not the system's own dialog, so that it looks and speaks alike everywhere;
// it asks before replacing a file, and the suffix added to a bare name follows the chosen type.
QFileDialog* MakeExportFileDialog(QWidget* parent, const TSaveFileRequest& request);

// Tests play the dialog; an empty function restores it.
using TExportFileChooser = std::function<QString(QWidget* parent, const TSaveFileRequest& request)>;
void SetExportFileChooser(TExportFileChooser chooser);
