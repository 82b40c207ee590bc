// The splash window shown while the main window is being created.
#pragma once
#include <QWidget>

class QLabel;
class QTimer;

class TLogoForm : public QWidget {
    Q_OBJECT
public:
    // Quiet: a logo that cannot be loaded is not reported (a command-line run shows no box).
    explicit TLogoForm(QWidget *parent = nullptr, bool QuietStart = false);

    QLabel *Label1 = nullptr;
    QLabel *Image1 = nullptr;
    // Enabled while the splash must stay; its one shot disables it.
    QTimer *Timer1 = nullptr;
    bool Quiet = false;

    void FormCreate();
    void Timer1Timer();
    // The data folder's logo: DBFilesPath from setup.ini in the program folder + "logo/logo.bmp".
    static QString LogoFileName();
};

extern TLogoForm *LogoForm;
