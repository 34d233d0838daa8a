/*
 * Builds a dialog body for one party, a date and an amount, and runs its show, save and close
 * sequence. A derived class gives the texts and the list query through the layout and does the
 * storing in SaveDocument. On the first show FEditingDocID decides the path: zero fills the list
 * and blanks the fields, a positive ID keeps what was loaded. The dialog is accepted only when
 * SaveDocument returns without an exception.
 */
#include "documents/uMoneyDocForm.h"

#include "common/AppError.h"
#include "common/AppMessages.h"
#include "common/Clock.h"
#include "data/Sqlite.h"
#include "data/uDM.h"
#include "data/uErrorLog.h"
#include "documents/DocInputRefusal.h"
#include "ui/uUIStyle.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
const QColor kPartyMissing(196, 94, 58);
const QColor kPartyChosen(72, 44, 33);
} // namespace

TFmMoneyDoc::TFmMoneyDoc(const TMoneyDocLayout& layout, QWidget* parent) : QDialog(parent), FLayout(layout) {
    setObjectName(layout.ObjectName);
    setWindowTitle(layout.Caption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(layout.ClientSize);

    FBodyCard = new TFluentCardPanel(this);
    FBodyCard->setObjectName(QStringLiteral("FBodyCard"));
    SetWidgetTag(FBodyCard, StyleTag::CardPanel);
    cbParty = new QComboBox(FBodyCard);
    cbParty->setObjectName(layout.PartyBoxName);
    cbParty->setEditable(false);
    cbParty->setMinimumHeight(30);
    lblParty = new QLabel(layout.PartyLabelText, FBodyCard);
    lblParty->setObjectName(layout.PartyLabelName);
    lblParty->setBuddy(cbParty);
    dtPay = new QDateEdit(FBodyCard);
    dtPay->setObjectName(QStringLiteral("dtPay"));
    dtPay->setCalendarPopup(true);
    dtPay->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    dtPay->setDate(Clock::today());
    dtPay->setMinimumHeight(30);
    lblDate = new QLabel(QStringLiteral("Дата"), FBodyCard);
    lblDate->setObjectName(QStringLiteral("lblDate"));
    lblDate->setBuddy(dtPay);
    edAmount = new QLineEdit(FBodyCard);
    edAmount->setObjectName(QStringLiteral("edAmount"));
    edAmount->setMinimumHeight(30);
    lblAmount = new QLabel(QStringLiteral("Сумма"), FBodyCard);
    lblAmount->setObjectName(QStringLiteral("lblAmount"));
    lblAmount->setBuddy(edAmount);
    btnSave = new QPushButton(QStringLiteral("Сохранить"), FBodyCard);
    btnSave->setObjectName(layout.SaveButtonName);
    btnSave->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), FBodyCard);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Without this, focus on the button would make it the dialog's default; btnSave keeps that
    // role.
    btnCancel->setAutoDefault(false);
    SetModalResult(btnCancel, mrCancel);
    for (QPushButton* b : {btnSave, btnCancel})
        b->setMinimumSize(120, 32);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(10);
    grid->addWidget(lblParty, 0, 0);
    grid->addWidget(cbParty, 0, 1);
    grid->addWidget(lblDate, 1, 0);
    grid->addWidget(dtPay, 1, 1);
    grid->addWidget(lblAmount, 2, 0);
    grid->addWidget(edAmount, 2, 1);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    auto* body = new QVBoxLayout(FBodyCard);
    body->setContentsMargins(20, 16, 20, 16);
    body->addLayout(grid);
    body->addStretch(1);
    body->addLayout(buttons);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 12);
    root->addWidget(FBodyCard);

    // Both signals also fire for changes made in code, so loading a document or clearing the
    // amount refreshes the button too.
    connect(cbParty, &QComboBox::currentIndexChanged, this, [this] { UpdateState(); });
    connect(edAmount, &QLineEdit::textChanged, this, [this] { UpdateState(); });
    connect(btnSave, &QPushButton::clicked, this, &TFmMoneyDoc::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFmMoneyDoc::btnCancelClick);
    setTabOrder(cbParty, dtPay);
    setTabOrder(dtPay, edAmount);
    setTabOrder(edAmount, btnSave);
    setTabOrder(btnSave, btnCancel);

    ApplyFormStyle(this);
    UpdateState();
}

TFmMoneyDoc::~TFmMoneyDoc() = default;

qint64 TFmMoneyDoc::ChosenPartyID() const {
    return cbParty->currentIndex() < 0 ? 0 : cbParty->currentData().toLongLong();
}

void TFmMoneyDoc::UpdateState() {
    const bool chosen = cbParty->currentIndex() >= 0;
    // The kit styles labels through their palette; a style sheet of the label's own wins over it.
    lblParty->setStyleSheet(QStringLiteral("color: %1;").arg((chosen ? kPartyChosen : kPartyMissing).name()));
    // Only blankness is checked here: an amount such as "abc" enables the button and is left for
    // the save to judge.
    btnSave->setEnabled(chosen && !edAmount->text().trimmed().isEmpty());
}

void TFmMoneyDoc::FillParties() {
    TDataModule1* dm = &RequireDataModule();
    cbParty->clear();
    db::Statement st(dm->FDConnection1, FLayout.ListSql);
    while (st.next())
        cbParty->addItem(st.getText(1), st.getInt(0));
    // A box that is not editable selects its first entry when items are added to an empty list;
    // without this reset the first party would be chosen unnoticed.
    cbParty->setCurrentIndex(-1);
    UpdateState();
}

void TFmMoneyDoc::ChooseParty(qint64 id, const QString& storedName) {
    // The search runs over the user data, where FillParties puts the ID. If the query did not
    // return the stored party, the added entry lets ChosenPartyID still give the document's ID.
    int index = cbParty->findData(id);
    if (index < 0) {
        cbParty->addItem(storedName, id);
        index = cbParty->count() - 1;
    }
    cbParty->setCurrentIndex(index);
    UpdateState();
}

void TFmMoneyDoc::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored, and FShownOnce covers a repeated show from code. Either would otherwise wipe what
    // the user has typed.
    if (event->spontaneous() || FShownOnce)
        return;
    FShownOnce = true;
    FormShow();
}

void TFmMoneyDoc::FormShow() {
    if (FEditingDocID > 0)
        return; // a correction shows the loaded document as it is
    // A list that cannot be loaded is reported, and the date and amount are reset all the same.
    try {
        FillParties();
    } catch (const std::exception& e) {
        ShowError(exceptionMessage(e));
    }
    dtPay->setDate(Clock::today());
    edAmount->clear();
}

void TFmMoneyDoc::btnSaveClick() {
    // Refused input is shown as information and not logged, SilentStop ends the save without a
    // message, and other standard exceptions are logged and shown. Each handler returns before
    // accept(), so the dialog stays open with its input.
    try {
        SaveDocument();
    } catch (const TDocInputRefusal& e) {
        ShowInfo(e.message());
        return;
    } catch (const SilentStop&) {
        return;
    } catch (const std::exception& e) {
        LogError(&e, FLayout.Caption);
        ShowError(exceptionMessage(e));
        return;
    }
    accept();
}

void TFmMoneyDoc::btnCancelClick() {
    reject();
}
