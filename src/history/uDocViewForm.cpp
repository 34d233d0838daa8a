// Placeholder until the document views are built: every view says so in Russian.
#include "history/uDocViewForm.h"

#include "common/AppMessages.h"

namespace {
bool notYet() {
    ShowInfo(QStringLiteral("Просмотр документов появится в следующей версии."));
    return false;
}
} // namespace

bool TFmPurchaseDocView::ExecuteForPurchaseDoc(qint64, qint64, QWidget*) { return notYet(); }
bool TFmSaleDocView::ExecuteForSaleDoc(qint64, qint64, QWidget*) { return notYet(); }
bool TFmReturnDocView::ExecuteForReturnDoc(qint64, QWidget*) { return notYet(); }
bool TFmProductionDocView::ExecuteForProductionDoc(qint64, qint64, QWidget*) { return notYet(); }
bool TFmSalaryDocView::ExecuteForSalaryDoc(qint64, qint64, QWidget*) { return notYet(); }
bool TFmPaymentDocView::ExecuteForPaymentDoc(qint64, qint64, QWidget*) { return notYet(); }
bool TFmWriteOffDocView::ExecuteForWriteOffDoc(qint64, QWidget*) { return notYet(); }
bool TFmWriteOffDocView::ExecuteForLegacyIngredientWriteOff(qint64, QWidget*) { return notYet(); }
bool TFmWriteOffDocView::ExecuteForLegacyProductWriteOff(qint64, QWidget*) { return notYet(); }
