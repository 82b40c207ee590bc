/*
 * Builds a frameless splash window with a program name and, when the data folder has one, a logo
 * picture over it. The constructor creates the labels and the one-shot timer, then calls
 * FormCreate, which starts the timer, loads the picture and centres the window. The window does
 * not close itself: the timer's active state is the sign for its owner.
 */
#include "shell/LogoFormUnit.h"

#include "core/Dialogs.h"
#include "core/GlobalVarsUnit.h"
#include "core/IniFile.h"
#include "core/Strings.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QScreen>
#include <QTimer>

TLogoForm *LogoForm = nullptr;

TLogoForm::TLogoForm(QWidget *parent, bool QuietStart)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), Quiet(QuietStart)
{
    setObjectName(QStringLiteral("LogoForm"));
    resize(475, 273);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    Label1 = new QLabel(QStringLiteral("Tolvaro"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont font(QStringLiteral("Times New Roman"), 32);
    font.setBold(true);
    Label1->setFont(font);
    Label1->adjustSize();
    Label1->move(165, 134);

    // Created after the label, so drawn above it; transparent while empty.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);
    Image1->setGeometry(rect());

    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TLogoForm::Timer1Timer);

    FormCreate();
}

QString TLogoForm::LogoFileName()
{
    QString dataFolder;
    try {
        const TIniFile ini(ProgramFolder() + QStringLiteral("setup.ini"));
        dataFolder = IncludeTrailingSlash(ini.ReadString(QStringLiteral("DB"), QStringLiteral("DBFilesPath"), QString()));
    } catch (const std::exception &) {
        // An unreadable setup.ini reads as no data folder.
    }
    // With no data folder read, the path is relative and is looked up from the working directory.
    return dataFolder + QStringLiteral("logo/logo.bmp");
}

void TLogoForm::FormCreate()
{
    Timer1->setInterval(3000);
    Timer1->start();

    const QString picture = LogoFileName();
    if (QFileInfo::exists(picture)) {
        QImageReader reader(picture);
        const QImage image = reader.read();
        // A picture that fails to load leaves the name label and the 475 by 273 size in place.
        if (image.isNull()) {
            if (!Quiet)
                Dialogs::ShowError(QStringLiteral("Картинка не читается (") + picture + QStringLiteral(")"));
        } else {
            Image1->setPixmap(QPixmap::fromImage(image));
            resize(image.width(), image.height());
            Image1->setGeometry(rect());
        }
    }
    // Centred only now, because the picture may have changed the window's size. A width of 475 on
    // an available width of 1920 starting at 0 gives a left edge of 959 - 237 = 722.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TLogoForm::Timer1Timer() { Timer1->stop(); }
