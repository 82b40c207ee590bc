// The goods picture window: one goods item's picture large, above the other windows, while the
// pharmacist goes on working. It loads nothing itself: the opener gives it picture and caption.
#pragma once
#include <QPixmap>
#include <QWidget>

class QPushButton;

// A picture scaled to fit with its proportions kept, centred.
class TPictureBox : public QWidget {
    Q_OBJECT
public:
    explicit TPictureBox(QWidget *Parent = nullptr);
    const QPixmap &Picture() const { return FPicture; }
    void SetPicture(const QPixmap &Value);
    // Where the picture is drawn in the control.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap FPicture;
};

class TDopInfoForm : public QWidget {
    Q_OBJECT
public:
    // Modeless, on top, centred over the main window; freed when closed.
    explicit TDopInfoForm(QWidget *Owner = nullptr);
    ~TDopInfoForm() override; // FormDestroy: clears DopInfoForm

    TPictureBox *imageInfo;
    QWidget *Panel1;
    QPushButton *SpeedButton1; // "Закрыть"

    void FormResize();
    void SpeedButton1Click() { close(); }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
};

// The open picture window, or null.
extern TDopInfoForm *DopInfoForm;
