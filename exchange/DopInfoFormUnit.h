// The goods picture window: one goods item's picture large, above the other windows, while the
// pharmacist goes on working. It loads nothing itself: the opener gives it picture and caption.
#pragma once
#include "core/PictureBox.h"

#include <QPixmap>
#include <QWidget>

class QPushButton;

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

// Shows a goods picture large: creates the window when none is open, otherwise reuses it with the
// new picture and the trimmed goods name as caption (the price-list window's double-click).
void ShowDopInfoPicture(QWidget *Owner, const QPixmap &Picture, const QString &GoodsName);
