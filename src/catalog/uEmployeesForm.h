#pragma once
#include <QWidget>

class TDataModule1;

// Catalog section window over the shared data module's dataset.
class TFmEmployees : public QWidget {
    Q_OBJECT
public:
    explicit TFmEmployees(QWidget* parent = nullptr);
    ~TFmEmployees() override;

private:
    TDataModule1& FDM;
};
