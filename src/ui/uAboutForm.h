#pragma once
#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The maker's contact details: installation settings in app_settings.ini, section [About].
struct TAboutContacts {
    QString Site;            // key Site
    QString SupportEmail;    // key SupportEmail
    QString MessengerName;   // key MessengerName
    QString MessengerHandle; // key MessengerHandle
};
TAboutContacts LoadAboutContacts();
// The memo's lines: product, version, an empty line, then the contact lines.
QStringList AboutInfoLines(const TAboutContacts& contacts);

// "О программе": the program's name, its version and the maker's contacts. A modeless dialog built in
// code; the memo is filled anew each time the window is shown.
class TFmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFmAbout(QWidget* parent = nullptr);

    QLabel* lblTitle = nullptr;
    QPlainTextEdit* memInfo = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void btnCloseClick();
};
