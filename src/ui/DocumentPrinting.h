#pragma once
// "Печать" of the document views: the print dialog, then the paper form (print/DocPrintForms) on the chosen
// printer. People without a printer choose the dialog's own "Печать в файл (PDF)"; with no printer installed
// at all that entry is the one selected, with a file named after the document ready on the desktop (or in
// the exports folder when there is no desktop folder).
#include "print/DocPrintForms.h"

#include <functional>

class QPrinter;
class QWidget;
class TFmDocView;

// What the view shows, read from its label texts and its grid cells as they stand.
docprint::TPrintSource PrintSourceOfView(const TFmDocView& view);

// Shows the print dialog over parent; cancelling prints nothing and says nothing. An error while drawing
// aborts the job (nothing is sent, a PDF file is removed) and is passed on as AppError.
void PrintDocView(const TFmDocView& view, QWidget* parent);

// The dialog step: set the printer up and return true to print, false to cancel. Tests put their own in;
// an empty runner restores the real dialog.
using TPrintDialogRunner = std::function<bool(QPrinter& printer, QWidget* parent)>;
void SetPrintDialogRunner(TPrintDialogRunner runner);
