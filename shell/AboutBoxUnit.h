// The "О программе" dialog: product picture, program and database versions, the product's site.
#pragma once
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// The address of the product's site shown in the About window.
extern const char AboutSiteUrl[];

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *Owner = nullptr);
    ~TAboutBox() override;

    QFrame *Panel1 = nullptr;
    QLabel *Label15 = nullptr; // the product picture
    QLabel *Label11 = nullptr; // the site's address
    QLabel *Label16 = nullptr; // "Version ID: "
    QLabel *Label4 = nullptr;  // "1." + ProgramVersion + " (" + DBVersion + ")"
    QPushButton *SpeedButton1 = nullptr;

    int DBVersion = 0;
    int ProgramVersion = 0;

    void FormCreate();
    void Label11MouseEnter();
    void Label11MouseLeave();
    void Label11DblClick();
    void SpeedButton1Click();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
};

// The open About window, or null.
extern TAboutBox *AboutBox;
