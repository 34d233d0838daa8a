/*
 * Builds a small fixed-size dialog that offers one interface style and applies it. The constructor
 * creates the controls on a card panel, connects the two buttons, passes the window to
 * ApplyFormStyle and then places the controls by hand. Pressing the apply button sets the theme
 * index, saves it, restyles the visible windows and reports success. An exception on that path
 * goes to HandleAppException instead of leaving the slot.
 */
#include "ui/uSettingsForm.h"

#include "common/AppMessages.h"
#include "ui/ScreenFit.h"
#include "ui/dialogs/uAppDialogs.h"
#include "ui/uUIStyle.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

namespace {
constexpr int kWidth = 560;
constexpr int kHeight = 300; // the size constraints win over the designed 280
} // namespace

TFmSettings::TFmSettings(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFmSettings"));
    setWindowTitle(QStringLiteral("Оформление"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(kWidth, kHeight);

    pnlCard = new TFluentCardPanel(this);
    pnlCard->setObjectName(QStringLiteral("pnlCard"));
    SetWidgetTag(pnlCard, StyleTag::CardPanel);
    pnlCard->setBackgroundColor(QColor(0xF8, 0xF4, 0xEF));
    pnlCard->setCardColor(QColor(0xFF, 0xFD, 0xFA));
    pnlCard->setBorderColor(QColor(0xEC, 0xE4, 0xDC));
    pnlCard->setCornerRadius(22);

    lblTitle = new QLabel(QStringLiteral("Выберите стиль интерфейса"), pnlCard);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    // Bold has to be set before ApplyFormStyle runs: styling reads the flag and gives a bold label
    // 10 points and the main text colour, a plain one 9 points and the muted colour.
    QFont bold = lblTitle->font();
    bold.setBold(true);
    lblTitle->setFont(bold);
    lblTheme = new QLabel(QStringLiteral("Стиль:"), pnlCard);
    lblTheme->setObjectName(QStringLiteral("lblTheme"));

    cbTheme = new QComboBox(pnlCard);
    cbTheme->setObjectName(QStringLiteral("cbTheme"));
    cbTheme->setEditable(false);
    cbTheme->addItem(QStringLiteral("Ivory Day"));
    lblTheme->setBuddy(cbTheme);

    btnApply = new QPushButton(QStringLiteral("Применить"), pnlCard);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnClose = new QPushButton(QStringLiteral("Закрыть"), pnlCard);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Enter in the list must not press a button the user did not choose.
    btnApply->setAutoDefault(false);
    // Enter still presses whichever button has the focus, through the key filter that
    // ApplyFormStyle installs on push buttons.
    btnClose->setAutoDefault(false);
    connect(btnApply, &QPushButton::clicked, this, &TFmSettings::btnApplyClick);
    connect(btnClose, &QPushButton::clicked, this, &TFmSettings::btnCloseClick);

    cbTheme->setCurrentIndex(0);
    setTabOrder(cbTheme, btnApply);
    setTabOrder(btnApply, btnClose);

    // Comes after all controls exist, because styling visits only the children present at that
    // moment. It also moves pnlCard from the dialog onto a client panel that fills the dialog, so
    // the coordinates in layoutControls stay valid.
    ApplyFormStyle(this);
    layoutControls();
    cbTheme->setFocus();

    CentreWindowOnScreen(this);
}

void TFmSettings::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layoutControls();
}

void TFmSettings::layoutControls() {
    // A resize that arrives before the card is built finds a null pointer here; the constructor
    // calls this method itself once the controls exist.
    if (!pnlCard)
        return;
    // With the fixed 560 x 300 window the card is 528 x 268. The list then starts at 102 and is
    // 528 - 122 = 406 wide, ending 20 pixels before the card's right edge, in line with the title.
    pnlCard->setGeometry(16, 16, width() - 32, height() - 32);
    const int cw = pnlCard->width();
    lblTitle->setGeometry(20, 20, cw - 40, 26);
    lblTheme->setGeometry(20, 68, 72, 24);
    cbTheme->setGeometry(102, 64, cw - 122, 30);
    btnApply->setGeometry(102, 158, 160, 32);
    // QRect::right() is x + width - 1, here 261, so the added 1 gives the true edge and 16 is the
    // gap: the second button starts at 278.
    btnClose->setGeometry(btnApply->geometry().right() + 1 + 16, 158, 160, 32);
}

void TFmSettings::btnApplyClick() {
    try {
        // The list holds only the first theme.
        SetThemeIndex(0);
        // Saving comes before restyling, so an exception here skips both the restyling and the
        // success message.
        SaveThemeSetting();
        ReapplyStyleToAllForms();
        ShowInfo(QStringLiteral("Стиль применен."));
    } catch (const std::exception& e) {
        HandleAppException(e);
    }
}

void TFmSettings::btnCloseClick() {
    close();
}
