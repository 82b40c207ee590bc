// A check box whose text wraps at blanks when its place is narrower than the text: it is never cut,
// and it asks for no more width than its longest word at least.
#pragma once
#include <QCheckBox>

class TWrapCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TWrapCheckBox(const QString &Text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int Width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &Pos) const override;

private:
    // The indicator and the space after it: where the text begins.
    int TextLeft() const;
    // The height of the text wrapped at Width.
    int TextHeight(int Width) const;
};
