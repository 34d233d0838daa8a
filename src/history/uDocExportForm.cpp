/*
 * Runs the export of a shown document from its window: it asks for the target file, reports
 * progress and leaves the writing to RunDocExport. ExportShownDocument builds the callbacks that
 * RunDocExport is given; the file question goes to the chooser set through SetExportFileChooser
 * or, while that is empty, to a Qt save dialog run modally. The progress window is a local object
 * of that call, so it goes away on a normal return and on an exception alike.
 */
#include "history/uDocExportForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QRegularExpression>
#include <memory>

namespace {

QString chooseWithDialog(QWidget* parent, const TSaveFileRequest& request) {
    // exec() runs a nested event loop in which the parent may be destroyed and take the dialog
    // with it. The QPointer then turns null, and the empty path is returned as for a cancelled
    // dialog.
    QPointer<QFileDialog> dialog = MakeExportFileDialog(parent, request);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog)
        return QString();
    const QString path = accepted ? dialog->selectedFiles().value(0) : QString();
    delete dialog;
    return path;
}

TExportFileChooser& fileChooser() {
    static TExportFileChooser chooser;
    return chooser;
}

// Shown once the work has run for a moment; a quick export never flashes it. While it runs the window
// is repainted, but no key or click reaches the program.
class TExportProgressWindow {
public:
    explicit TExportProgressWindow(QWidget* parent) : m_parent(parent) {}
    ~TExportProgressWindow() { close(); }

    void step(const QString& what, int done, int total) {
        // A valid clock also means that the wait cursor is set. close() relies on this to restore
        // the cursor once per run, so it may be called repeatedly, and a later step() starts a new
        // run.
        if (!m_clock.isValid()) {
            m_clock.start();
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        if (!m_dialog && m_clock.elapsed() >= kShowAfterMs)
            open();
        if (m_dialog) {
            m_dialog->setLabelText(what);
            // Without a known total the range becomes 0 to 0, which Qt shows as a busy bar; done
            // is then ignored.
            m_dialog->setRange(0, total > 0 ? total : 0);
            if (total > 0)
                m_dialog->setValue(done);
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    void close() {
        if (m_dialog)
            m_dialog->deleteLater();
        // deleteLater() leaves the object alive until the event loop deletes it, so the QPointer
        // has to be cleared by hand or a following step() would write to the outgoing window.
        m_dialog = nullptr;
        if (m_clock.isValid())
            QApplication::restoreOverrideCursor();
        m_clock.invalidate();
    }

private:
    static constexpr int kShowAfterMs = 400;

    void open() {
        m_dialog = new QProgressDialog(m_parent);
        m_dialog->setObjectName(QStringLiteral("ExportProgress"));
        m_dialog->setWindowTitle(QStringLiteral("Экспорт"));
        m_dialog->setWindowModality(Qt::WindowModal);
        // Only a title: the window closes itself when the work is done.
        m_dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        m_dialog->setCancelButton(nullptr); // the work cannot be stopped half-way
        // Otherwise reaching the maximum would reset and hide the window, although further steps
        // may follow.
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setMinimumDuration(0);
        m_dialog->setMinimumWidth(420);
        if (auto* bar = m_dialog->findChild<QProgressBar*>())
            bar->setAccessibleName(QStringLiteral("Ход экспорта"));
        m_dialog->show();
    }

    QWidget* m_parent;
    QPointer<QProgressDialog> m_dialog;
    QElapsedTimer m_clock;
};

// "Excel 97-2003 (*.xls)" -> "xls".
QString suffixOfFilter(const QString& filter) {
    // Takes the first pattern of the filter, up to a space or the closing bracket; a filter
    // without "*." gives an empty suffix.
    static const QRegularExpression star(QStringLiteral("\\*\\.([^\\s)]+)"));
    return star.match(filter).captured(1);
}

} // namespace

bool ExportTestModeHeld() {
    const Qt::KeyboardModifiers held = QGuiApplication::keyboardModifiers();
    return held.testFlag(Qt::ShiftModifier) && held.testFlag(Qt::ControlModifier);
}

QFileDialog* MakeExportFileDialog(QWidget* parent, const TSaveFileRequest& request) {
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(QStringLiteral("ExportSaveDialog"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->resize(860, 540); // Qt's default cuts the size, type and date columns
    dialog->setNameFilters(request.Filters);
    if (!request.Filters.isEmpty())
        dialog->selectNameFilter(request.Filters.first());
    dialog->setDefaultSuffix(request.DefaultSuffix);
    dialog->setDirectory(request.Folder);
    dialog->selectFile(request.FileName);
    // Qt swaps the extension of a typed name when the type changes; a bare name gets the chosen type's.
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& filter) {
        if (const QString suffix = suffixOfFilter(filter); !suffix.isEmpty())
            dialog->setDefaultSuffix(suffix);
    });
    return dialog;
}

void SetExportFileChooser(TExportFileChooser chooser) {
    fileChooser() = std::move(chooser);
}

void ExportShownDocument(QWidget* parent, const TDocViewContent& content) {
    // Read before the save dialog opens, because its own key events would change the modifiers.
    const bool testMode = ExportTestModeHeld();
    TExportProgressWindow progress(parent);
    TDocExportHost host;
    host.ChooseFile = [parent](const TSaveFileRequest& request) {
        return fileChooser() ? fileChooser()(parent, request) : chooseWithDialog(parent, request);
    };
    host.Progress = [&progress](const QString& what, int done, int total) {
        progress.step(what, done, total);
    };
    host.ProgressDone = [&progress] { progress.close(); };
    RunDocExport(content, testMode, host);
}
