/*
 * Shows one goods picture in a white window that stays on top. ShowDopInfoPicture() is the way in:
 * it builds the window when DopInfoForm is null, then sets picture and caption through that
 * pointer. The constructor stores the window in DopInfoForm and the destructor clears it, so the
 * pointer decides between creating and reusing.
 */
#include "exchange/DopInfoFormUnit.h"

#include "core/MainWindow.h"
#include "core/TabOrder.h"

#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TDopInfoForm *DopInfoForm = nullptr;

TDopInfoForm::TDopInfoForm(QWidget *Owner) : QWidget(Owner, Qt::Window | Qt::WindowStaysOnTopHint)
{
    UseReadingOrder(this);
    setObjectName(QStringLiteral("DopInfoForm"));
    setAttribute(Qt::WA_DeleteOnClose); // FormClose: freed
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    resize(697, 510);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    imageInfo = new TPictureBox(this);
    imageInfo->setObjectName(QStringLiteral("imageInfo"));
    layout->addWidget(imageInfo, 1);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(41);
    layout->addWidget(Panel1);
    SpeedButton1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Закрыть"), Panel1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setFlat(true);
    SpeedButton1->setGeometry(0, 7, 90, 28);
    connect(SpeedButton1, &QPushButton::clicked, this, &TDopInfoForm::SpeedButton1Click);
    Panel1->installEventFilter(this);

    if (QWidget *main = MainWindow())
        move(main->frameGeometry().center() - rect().center());
    DopInfoForm = this;
}

TDopInfoForm::~TDopInfoForm()
{
    // Compared first, so that destroying one window does not clear the pointer to another one
    // created since.
    if (DopInfoForm == this)
        DopInfoForm = nullptr;
}

bool TDopInfoForm::eventFilter(QObject *Watched, QEvent *Event)
{
    // The panel follows the window through the layout: the button is placed once the panel has its width.
    if (Watched == Panel1 && Event->type() == QEvent::Resize)
        FormResize();
    return QWidget::eventFilter(Watched, Event);
}

// Centres the button in the panel and keeps its height: with a panel 697 wide and the button 90, x
// = (697 - 90) / 2 = 303.
void TDopInfoForm::FormResize()
{
    // Integer division truncating towards zero: negative when the panel is narrower than the button.
    SpeedButton1->move((Panel1->width() - SpeedButton1->width()) / 2, SpeedButton1->y());
}

void ShowDopInfoPicture(QWidget *Owner, const QPixmap &Picture, const QString &GoodsName)
{
    // The result of new needs no variable, because the constructor has set DopInfoForm by the next
    // line. Owner counts only at creation.
    if (!DopInfoForm)
        new TDopInfoForm(Owner);
    DopInfoForm->imageInfo->SetPicture(Picture);
    DopInfoForm->setWindowTitle(GoodsName.trimmed());
    DopInfoForm->show();
}
