#pragma once
#include <QWidget>

class TDataModule1;

// Catalog section window over the shared data module's dataset.
class TFmIngredients : public QWidget {
    Q_OBJECT
public:
    explicit TFmIngredients(QWidget* parent = nullptr);
    ~TFmIngredients() override;

private:
    TDataModule1& FDM;
};
