#pragma once
#include <QWidget>

class TDataModule1;

// Catalog section window over the shared data module's dataset.
class TFmProducts : public QWidget {
    Q_OBJECT
public:
    explicit TFmProducts(QWidget* parent = nullptr);
    ~TFmProducts() override;

private:
    TDataModule1& FDM;
};
