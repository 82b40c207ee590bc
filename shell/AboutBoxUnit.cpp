/*
 * Builds the About dialog in code and fills in the product name and the version numbers. The
 * constructor creates the widgets and ends with FormCreate, which reads the global objects and
 * writes the labels. The site address is a plain label that an event filter turns into a link:
 * hovering underlines it and a double click opens it.
 */
#include "shell/AboutBoxUnit.h"

#include "core/DBUnit.h"
#include "core/Desktop.h"
#include "core/GlobalVarsUnit.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TAboutBox *AboutBox = nullptr;
const char AboutSiteUrl[] = "https://tolvaro.example/";

TAboutBox::TAboutBox(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("О программе"));
    resize(372, 393);
    auto *layout = new QVBoxLayout(this);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(2);
    auto *panel = new QVBoxLayout(Panel1);

    // The product picture: the product's name drawn large.
    Label15 = new QLabel(Panel1);
    Label15->setObjectName(QStringLiteral("Label15"));
    Label15->setMinimumSize(297, 92);
    Label15->setAlignment(Qt::AlignCenter);
    QFont picture(QStringLiteral("Times New Roman"));
    picture.setPointSize(36);
    picture.setBold(true);
    Label15->setFont(picture);
    panel->addWidget(Label15, 0, Qt::AlignHCenter | Qt::AlignTop);
    panel->addStretch(1);

    Label11 = new QLabel(QString::fromLatin1(AboutSiteUrl), Panel1);
    Label11->setObjectName(QStringLiteral("Label11"));
    Label11->setMinimumWidth(345);
    Label11->setAlignment(Qt::AlignCenter);
    Label11->setStyleSheet(QStringLiteral("color: blue;"));
    Label11->setCursor(Qt::PointingHandCursor);
    Label11->setToolTip(QStringLiteral("Ссылка на сайт программы"));
    // QLabel has no signals for hovering or double clicks, so its events are caught in eventFilter
    // of this dialog.
    Label11->installEventFilter(this);
    panel->addWidget(Label11, 0, Qt::AlignHCenter);

    auto *version = new QHBoxLayout;
    Label16 = new QLabel(QStringLiteral("Version ID: "), Panel1);
    Label16->setObjectName(QStringLiteral("Label16"));
    QFont bold = Label16->font();
    bold.setBold(true);
    Label16->setFont(bold);
    Label4 = new QLabel(Panel1);
    Label4->setObjectName(QStringLiteral("Label4"));
    version->addWidget(Label16);
    version->addWidget(Label4);
    version->addStretch(1);
    panel->addLayout(version);
    layout->addWidget(Panel1, 1);

    SpeedButton1 = new QPushButton(QStringLiteral("Закрыть"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setFlat(true);
    layout->addWidget(SpeedButton1, 0, Qt::AlignHCenter);
    connect(SpeedButton1, &QPushButton::clicked, this, &TAboutBox::SpeedButton1Click);

    // Centres on Owner with the size set by resize above. An Owner at (100, 100) of 1000 x 800 has
    // its centre at (599, 499); less (185, 196) this gives (414, 303). geometry() is in screen
    // coordinates only when Owner is a top-level window.
    if (Owner)
        move(Owner->geometry().center() - rect().center());
    // Must stay last, as it writes to Label4 and Label15.
    FormCreate();
}

TAboutBox::~TAboutBox()
{
    // The pointer is cleared only when it names this dialog, so destroying a second one leaves it
    // alone.
    if (AboutBox == this)
        AboutBox = nullptr;
}

void TAboutBox::FormCreate()
{
    // Without DBModule or GlobalVars the numbers fall back to 0 and the label reads "1.0 (0)".
    // With program version 57 and database version 12 it reads "1.57 (12)".
    DBVersion = DBModule ? DBModule->GetDBVersion() : 0;
    ProgramVersion = GlobalVars ? GlobalVars->Version : 0;
    Label4->setText(QStringLiteral("1.") + QString::number(ProgramVersion) + QStringLiteral(" (") +
                    QString::number(DBVersion) + QStringLiteral(")"));
    Label15->setText(GlobalVars ? GlobalVars->ProductName : QString());
}

void TAboutBox::Label11MouseEnter()
{
    QFont font = Label11->font();
    font.setUnderline(true);
    Label11->setFont(font);
}

void TAboutBox::Label11MouseLeave()
{
    QFont font = Label11->font();
    font.setUnderline(false);
    Label11->setFont(font);
}

void TAboutBox::Label11DblClick() { OpenWebUrl(QString::fromLatin1(AboutSiteUrl)); }

void TAboutBox::SpeedButton1Click() { reject(); }

bool TAboutBox::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == Label11) {
        switch (Event->type()) {
        case QEvent::Enter:
            Label11MouseEnter();
            break;
        case QEvent::Leave:
            Label11MouseLeave();
            break;
        case QEvent::MouseButtonDblClick:
            Label11DblClick();
            // The double click ends here; Enter and Leave go on to the base class and the label
            // after the underline has changed.
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}
