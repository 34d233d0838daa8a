#pragma once
#include <QString>

// Every message, warning, error and question of the program goes through one presenter.
// The window layer installs the real dialogs; tests install a scripted responder.
enum class MsgKind { Warning = 0, Error = 1, Information = 2, Confirmation = 3 };
enum class MsgAnswer { OK, Yes, No, Cancel };

struct MessageRequest {
    enum class Variant { Message, Choice };
    Variant variant = Variant::Message;
    MsgKind kind = MsgKind::Information;
    QString caption; // window title, defaults already applied
    QString heading; // heading inside the card, defaults already applied
    QString text;
    bool question = false;
    bool withCancel = false;
    bool redHeading = false;
    QString yesText; // choice dialog only
    QString noText;  // choice dialog only
};

class DialogPresenter {
public:
    virtual ~DialogPresenter() = default;
    virtual MsgAnswer present(const MessageRequest& request) = 0;
};

// The presenter in use; nullptr means none (a message then answers as if Esc were pressed).
void setDialogPresenter(DialogPresenter* presenter);
DialogPresenter* dialogPresenter();

// Default caption and heading by kind; question rows win over the kind.
QString defaultCaption(MsgKind kind, bool question);
QString defaultHeading(MsgKind kind, bool question);
// A caller's text replaces the default only when it is not blank; it is then used untrimmed.
QString pickText(const QString& given, const QString& fallback);

MsgAnswer ShowAppMessage(const QString& text, const QString& caption, MsgKind kind);
MsgAnswer ShowInfo(const QString& text, const QString& caption = QString());
MsgAnswer ShowWarning(const QString& text, const QString& caption = QString());
MsgAnswer ShowError(const QString& text, const QString& caption = QString());
MsgAnswer ShowWarningTitled(const QString& text, const QString& heading, const QString& caption = QString());
bool ConfirmYesNo(const QString& text, const QString& caption = QString());
MsgAnswer ConfirmYesNoCancel(const QString& text, const QString& caption = QString());
MsgAnswer AskChoice(const QString& text, const QString& caption, const QString& heading,
                    const QString& yesText, const QString& noText, MsgKind kind = MsgKind::Confirmation);
