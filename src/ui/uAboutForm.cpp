#include "ui/uAboutForm.h"

#include "config/IniFile.h"
#include "config/uAppConfig.h"
#include "ui/ScreenFit.h"
#include "ui/uUIStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The build passes the project version, which the package carries too.
const QString kVersion = QStringLiteral(" " CRUMBEL_VERSION);

QString valueOrNotSet(const QString& value) {
    return value.isEmpty() ? QStringLiteral("не указан") : value;
}

} // namespace

TAboutContacts LoadAboutContacts() {
    const IniFile ini(HostPath(GetAppSettingsPath()));
    const QString section = QStringLiteral("About");
    TAboutContacts c;
    c.Site = ini.readString(section, QStringLiteral("Site")).trimmed();
    c.SupportEmail = ini.readString(section, QStringLiteral("SupportEmail")).trimmed();
    c.MessengerName = ini.readString(section, QStringLiteral("MessengerName")).trimmed();
    c.MessengerHandle = ini.readString(section, QStringLiteral("MessengerHandle")).trimmed();
    return c;
}

QStringList AboutInfoLines(const TAboutContacts& contacts) {
    const QString messenger =
        contacts.MessengerName.isEmpty() ? QStringLiteral("Мессенджер") : contacts.MessengerName;
    return {
        QStringLiteral("Программа: Крамбель"),
        QStringLiteral("Версия программы:") + kVersion,
        QString(),
        QStringLiteral("Сайт: ") + valueOrNotSet(contacts.Site),
        QStringLiteral("Техподдержка: ") + valueOrNotSet(contacts.SupportEmail),
        messenger + QStringLiteral(": ") + valueOrNotSet(contacts.MessengerHandle),
    };
}

TFmAbout::TFmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFmAbout"));
    setWindowTitle(QStringLiteral("О программе"));
    // Dialog border: no maximise button, and the user cannot resize it. A window manager offers resizing
    // whenever the minimum and maximum sizes differ, so both are the designed 560 x 390 (the largest of
    // its allowed sizes, 480 x 320 to 560 x 390, and the only one the program ever sets).
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    setFixedSize(560, 390);
    setFont(QFont(QStringLiteral("Segoe UI"), 10));

    lblTitle = new QLabel(QStringLiteral("Информация о программе"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setAccessibleName(QStringLiteral("Информация о программе"));
    lblTitle->setFixedHeight(24);

    memInfo = new QPlainTextEdit(this);
    memInfo->setObjectName(QStringLiteral("memInfo"));
    memInfo->setAccessibleName(QStringLiteral("Сведения о программе"));
    memInfo->setReadOnly(true);
    memInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lblTitle->setBuddy(memInfo);

    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAccessibleName(QStringLiteral("Закрыть"));
    btnClose->setFixedSize(110, 30);
    connect(btnClose, &QPushButton::clicked, this, &TFmAbout::btnCloseClick);

    // The title at (16, 16), the memo from (16, 48) to 56 above the bottom, the button 16 from the right
    // and bottom edges; the layout keeps them anchored when the size changes.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    layout->addWidget(lblTitle);
    layout->addSpacing(8);
    layout->addWidget(memInfo, 1);
    layout->addSpacing(10);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    ApplyFormStyle(this);
    CentreWindowOnScreen(this);
}

void TFmAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFmAbout::FormShow() {
    memInfo->clear();
    memInfo->setPlainText(AboutInfoLines(LoadAboutContacts()).join(QLatin1Char('\n')));
}

void TFmAbout::btnCloseClick() {
    close();
}
