#pragma once
#include <QMainWindow>

// The main window ("Главное меню"); its dashboard arrives with the main window work.
class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormMain(QWidget* parent = nullptr);
};
