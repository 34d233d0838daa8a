#include "ui/uMain.h"

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Главное меню"));
    resize(1175, 780);
}
