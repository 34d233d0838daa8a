#pragma once
#include <QApplication>

// The program's application object: exceptions escaping an event handler go to the application-wide
// handler (logged and shown) instead of tearing the event loop down.
class CrumbelApplication : public QApplication {
public:
    CrumbelApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
