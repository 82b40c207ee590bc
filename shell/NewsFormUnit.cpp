/*
 * Builds the what's-new dialog for the running version and shows a local HTML page, or a plain
 * notice when that page can't be used. The constructor lays out the widgets first and then calls
 * FormCreate, which reads GlobalVars to fill them, so GlobalVars must exist by then. The check box
 * state goes back to GlobalVars when the dialog finishes.
 */
#include "shell/NewsFormUnit.h"

#include "core/GlobalVarsUnit.h"
#include "shell/LocalBrowserUnit.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TNewsForm *NewsForm = nullptr;

TNewsForm::TNewsForm(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("NewsForm"));
    resize(699, 544);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // The notice lies behind the browser.
    auto *page = new QWidget(this);
    auto *pageLayout = new QGridLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    Label1 = new QLabel(QStringLiteral("Файл новостей не найден.\nИли возможность просмотра HTML страниц отключена"), page);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    QFont font = Label1->font();
    font.setPointSize(19);
    Label1->setFont(font);
    pageLayout->addWidget(Label1, 0, 0);
    WebBrowser1 = new TLocalBrowser(page);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    // Both widgets share cell 0,0 and the later sibling is stacked on top, so the notice shows
    // only once the browser is gone.
    pageLayout->addWidget(WebBrowser1, 0, 0);
    layout->addWidget(page, 1);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *bottom = new QHBoxLayout(Panel1);
    CheckBox1 = new QCheckBox(QStringLiteral("Больше не показывать это окно"), Panel1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setStyleSheet(QStringLiteral("color: red;"));
    SpeedButton1 = new QPushButton(QStringLiteral("Закрыть"), Panel1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setFlat(true);
    // Keeps Enter from pressing the button and closing the dialog.
    SpeedButton1->setAutoDefault(false);
    bottom->addWidget(CheckBox1);
    bottom->addStretch(1);
    bottom->addWidget(SpeedButton1);
    bottom->addStretch(1);
    // Balances the check box's width on the right, so the two equal stretches centre the button.
    bottom->addSpacing(CheckBox1->sizeHint().width());
    layout->addWidget(Panel1);
    connect(SpeedButton1, &QPushButton::clicked, this, &TNewsForm::SpeedButton1Click);

    // With an available area of 1920x1040 at the origin, 959,519 minus 349,271 puts the window at
    // 610,248.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormCreate();
}

TNewsForm::~TNewsForm()
{
    if (NewsForm == this)
        NewsForm = nullptr;
}

QString TNewsForm::NewsFileName()
{
    if (!GlobalVars || GlobalVars->DBFilesPath.isEmpty())
        return QString();
    // No separator is added, so DBFilesPath must end with one; version 57 gives "home/new57.htm"
    // below it.
    return GlobalVars->DBFilesPath + QStringLiteral("home/new") + QString::number(GlobalVars->Version) + QStringLiteral(".htm");
}

bool TNewsForm::NewsFileExists()
{
    const QString name = NewsFileName();
    return !name.isEmpty() && QFileInfo(name).isFile();
}

void TNewsForm::FormCreate()
{
    setWindowTitle(QStringLiteral("Новое в версии 1.") + QString::number(GlobalVars->Version));
    CheckBox1->setChecked(!GlobalVars->ShowNews);
    if (!GlobalVars->NoShowHTMLPages && NewsFileExists()) {
        WebBrowser1->Navigate(NewsFileName());
    } else {
        // Deleting the browser also takes it out of the layout and uncovers Label1.
        delete WebBrowser1;
        WebBrowser1 = nullptr;
    }
}

void TNewsForm::SpeedButton1Click() { reject(); }

void TNewsForm::done(int r)
{
    // The button, Esc and the window's close box all end here through reject(), so the choice is
    // kept whichever way the dialog closes.
    GlobalVars->ShowNews = !CheckBox1->isChecked();
    QDialog::done(r);
}
