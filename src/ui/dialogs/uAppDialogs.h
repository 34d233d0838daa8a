#pragma once
#include "common/AppMessages.h"
#include <memory>

#include <QDialog>
#include <exception>
#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class TFluentCardPanel;

// The program's own message dialog: a card with a heading, the wrapped text and one to three buttons,
// sized to the text. Built complete in the constructor so its geometry can be read before it is shown.
class AppMessageDialog : public QDialog {
    Q_OBJECT
public:
    explicit AppMessageDialog(const MessageRequest& request, QWidget* parent = nullptr);

    MsgAnswer answer() const { return m_answer; }
    // Height of the message area (L) after clamping.
    int messageHeight() const { return m_messageHeight; }
    TFluentCardPanel* card() const { return m_card; }
    QLabel* headingLabel() const { return m_heading; }
    QLabel* messageLabel() const { return m_message; }
    QPushButton* defaultButton() const { return m_defaultButton; }
    QPushButton* escapeButton() const { return m_escapeButton; }

    // Text height as the dialog measures it: word-wrapped into the given width with the window font.
    static int measureTextHeight(const QString& text, int width);

protected:
    // Shared construction for the two-button choice variant.
    struct Layout {
        int clientWidth;
        int textWidth;
        int buttonWidth;
    };
    AppMessageDialog(const MessageRequest& request, const Layout& layout, QWidget* parent);

    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

    QPushButton* addButton(const QString& text, const QString& name, MsgAnswer answer, int rightOffset);
    void setDefaultAndEscape(QPushButton* defaultButton, QPushButton* escapeButton) {
        m_defaultButton = defaultButton;
        m_escapeButton = escapeButton;
    }
    void finish(const MessageRequest& request);

private:
    void build(const MessageRequest& request, const Layout& layout);

    MsgAnswer m_answer = MsgAnswer::Cancel;
    int m_messageHeight = 0;
    int m_buttonTop = 0;
    int m_buttonWidth = 110;
    TFluentCardPanel* m_card = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_message = nullptr;
    QScrollArea* m_messageScroll = nullptr;
    QPushButton* m_defaultButton = nullptr;
    QPushButton* m_escapeButton = nullptr;

    void reject() override; // the window's close button answers Cancel
};

// Two buttons named by the caller: the first answers Yes (default), the second No (also Esc).
class AppChoiceDialog : public AppMessageDialog {
    Q_OBJECT
public:
    explicit AppChoiceDialog(const MessageRequest& request, QWidget* parent = nullptr);
};

// Shows the dialogs above modally.
class WidgetDialogPresenter : public DialogPresenter {
public:
    MsgAnswer present(const MessageRequest& request) override;
};
// The dialog a request asks for (the choice dialog or the ordinary one), built but not shown.
std::unique_ptr<AppMessageDialog> CreateAppDialog(const MessageRequest& request);

void InstallWidgetDialogPresenter();

// A modal window shown while a stay-on-top window is up (the start-up splash) would open behind it:
// it takes the same hint then. Call before showing the window.
void KeepAboveTopmostWindows(QWidget* window);

// The application-wide handler for exceptions escaping event handlers.
class TAppDialogExceptionBridge {
public:
    void HandleException(QObject* sender, const std::exception& e);
    bool handling() const { return FHandling; }

private:
    bool FHandling = false;
};

// Creates the single bridge when missing and makes it the application's exception handler.
void InstallAppExceptionHandler();
// The installed bridge, or nullptr.
TAppDialogExceptionBridge* AppExceptionBridge();
// For windows that catch an error to stay usable: logged and shown like an uncaught one
// (a plain ShowError when no bridge is installed); a SilentStop is ignored.
void HandleAppException(const std::exception& e);

// The plain display used when an exception arrives while the previous one is still being shown.
// Replaceable so that tests can watch it; the default shows a minimal window and writes to stderr.
using FallbackExceptionDisplay = std::function<void(const QString& errorClass, const QString& message)>;
void SetFallbackExceptionDisplay(FallbackExceptionDisplay display);
void ShowFallbackException(const std::exception& e);
