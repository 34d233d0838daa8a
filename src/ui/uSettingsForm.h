#pragma once
#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class TFluentCardPanel;

// The theme window ("Оформление"): applies the interface style. Opened modeless, one at a time.
class TFmSettings : public QDialog {
    Q_OBJECT
public:
    explicit TFmSettings(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void btnApplyClick();
    void btnCloseClick();

private:
    void layoutControls();

    TFluentCardPanel* pnlCard = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblTheme = nullptr;
    QComboBox* cbTheme = nullptr;
    QPushButton* btnApply = nullptr;
    QPushButton* btnClose = nullptr;
};
