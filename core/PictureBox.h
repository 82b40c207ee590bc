// A picture scaled to fit its control with its proportions kept, centred.
#pragma once
#include <QPixmap>
#include <QWidget>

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
