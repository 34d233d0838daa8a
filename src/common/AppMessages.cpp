/*
 * Packs each message or question into a MessageRequest, fills in a missing caption and heading,
 * and hands it to the installed presenter. The public functions differ in the kind, flags and
 * button texts they set. The presenter pointer is shared by the whole program and is not deleted
 * here, so its owner must reset it before destroying the presenter.
 */
#include "common/AppMessages.h"

namespace {
DialogPresenter* g_presenter = nullptr;

MsgAnswer present(const MessageRequest& r) {
    if (g_presenter)
        return g_presenter->present(r);
    // With no one to ask, the answer is the declining one: No for a choice or a yes/no question,
    // Cancel where the question offers it, and OK for a plain message. ConfirmYesNo therefore
    // returns false.
    if (r.variant == MessageRequest::Variant::Choice || (r.question && !r.withCancel))
        return MsgAnswer::No;
    return r.question ? MsgAnswer::Cancel : MsgAnswer::OK;
}
} // namespace

void setDialogPresenter(DialogPresenter* presenter) {
    g_presenter = presenter;
}
DialogPresenter* dialogPresenter() {
    return g_presenter;
}

QString defaultCaption(MsgKind kind, bool question) {
    if (question)
        return QStringLiteral("Подтверждение");
    // Information and Confirmation both take the default branch, so a Confirmation sent without
    // the question flag is captioned as a plain message.
    switch (kind) {
    case MsgKind::Warning:
        return QStringLiteral("Внимание");
    case MsgKind::Error:
        return QStringLiteral("Ошибка");
    default:
        return QStringLiteral("Сообщение");
    }
}

QString defaultHeading(MsgKind kind, bool question) {
    if (question)
        return QStringLiteral("Подтвердите действие");
    switch (kind) {
    case MsgKind::Warning:
        return QStringLiteral("Требуется внимание");
    case MsgKind::Error:
        return QStringLiteral("Нужно исправить");
    default:
        return QStringLiteral("Информация");
    }
}

QString pickText(const QString& given, const QString& fallback) {
    return given.trimmed().isEmpty() ? fallback : given;
}

namespace {
MessageRequest messageRequest(const QString& text, const QString& caption, MsgKind kind, bool question,
                              const QString& heading, bool red, bool withCancel) {
    MessageRequest r;
    r.kind = kind;
    r.question = question;
    r.withCancel = withCancel;
    r.redHeading = red;
    r.text = text;
    r.caption = pickText(caption, defaultCaption(kind, question));
    r.heading = pickText(heading, defaultHeading(kind, question));
    return r;
}
} // namespace

MsgAnswer ShowAppMessage(const QString& text, const QString& caption, MsgKind kind) {
    return present(messageRequest(text, caption, kind, false, QString(), false, false));
}
MsgAnswer ShowInfo(const QString& text, const QString& caption) {
    return ShowAppMessage(text, caption, MsgKind::Information);
}
MsgAnswer ShowWarning(const QString& text, const QString& caption) {
    return ShowAppMessage(text, caption, MsgKind::Warning);
}
MsgAnswer ShowError(const QString& text, const QString& caption) {
    return ShowAppMessage(text, caption, MsgKind::Error);
}
MsgAnswer ShowWarningTitled(const QString& text, const QString& heading, const QString& caption) {
    return present(messageRequest(text, caption, MsgKind::Warning, false, heading, true, false));
}
bool ConfirmYesNo(const QString& text, const QString& caption) {
    // Only Yes counts as consent; any other answer from the presenter gives false.
    return present(messageRequest(text, caption, MsgKind::Confirmation, true, QString(), false, false)) ==
           MsgAnswer::Yes;
}
MsgAnswer ConfirmYesNoCancel(const QString& text, const QString& caption) {
    return present(messageRequest(text, caption, MsgKind::Confirmation, true, QString(), false, true));
}
MsgAnswer AskChoice(const QString& text, const QString& caption, const QString& heading,
                    const QString& yesText, const QString& noText, MsgKind kind) {
    // The question flag is set whatever the kind, so a blank caption becomes the confirmation one
    // even for a Warning. The kind still decides the heading colour: red for Warning alone.
    MessageRequest r = messageRequest(text, caption, kind, true, heading, kind == MsgKind::Warning, false);
    r.variant = MessageRequest::Variant::Choice;
    r.yesText = yesText;
    r.noText = noText;
    return present(r);
}
