#pragma once
#include <QWidget>

class TDataModule1;

// Catalog section window over the shared data module's dataset.
class TFmCustomers : public QWidget {
    Q_OBJECT
public:
    explicit TFmCustomers(QWidget* parent = nullptr);
    ~TFmCustomers() override;

private:
    TDataModule1& FDM;
};
