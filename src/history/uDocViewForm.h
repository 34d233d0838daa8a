#pragma once
// Read-only views of posted documents, opened from the history. Each operation shows its view modally and
// returns true when an administrator corrected the document from it (the history then re-reads).
#include <QtGlobal>

class QWidget;

struct TFmPurchaseDocView {
    static bool ExecuteForPurchaseDoc(qint64 APurchaseDocID, qint64 ALegacyPurchaseID, QWidget* parent = nullptr);
};
struct TFmSaleDocView {
    static bool ExecuteForSaleDoc(qint64 ASaleDocID, qint64 ALegacySaleID, QWidget* parent = nullptr);
};
struct TFmReturnDocView {
    static bool ExecuteForReturnDoc(qint64 AReturnDocID, QWidget* parent = nullptr);
};
struct TFmProductionDocView {
    static bool ExecuteForProductionDoc(qint64 AProductionDocID, qint64 ALegacyBatchID, QWidget* parent = nullptr);
};
struct TFmSalaryDocView {
    static bool ExecuteForSalaryDoc(qint64 ASalaryDocID, qint64 ALegacySalaryID, QWidget* parent = nullptr);
};
struct TFmPaymentDocView {
    static bool ExecuteForPaymentDoc(qint64 APaymentDocID, qint64 ALegacyPaymentID, QWidget* parent = nullptr);
};
struct TFmWriteOffDocView {
    static bool ExecuteForWriteOffDoc(qint64 AWriteOffDocID, QWidget* parent = nullptr);
    static bool ExecuteForLegacyIngredientWriteOff(qint64 ALegacyID, QWidget* parent = nullptr);
    static bool ExecuteForLegacyProductWriteOff(qint64 ALegacyID, QWidget* parent = nullptr);
};
