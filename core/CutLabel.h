// A label for a value read from data: on one line, as wide as its place allows; a text longer than
// that is cut with "…" on screen and shown whole under the mouse. It never widens its window.
#pragma once
#include <QLabel>

class TCutLabel : public QLabel {
    Q_OBJECT
public:
    explicit TCutLabel(QWidget *parent = nullptr);

    // The text does not fit the label's width and is drawn cut.
    bool IsCut() const;
    // No wider than a few dozen characters asks for, and as narrow as nothing at least.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
};
