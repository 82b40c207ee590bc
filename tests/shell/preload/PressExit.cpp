// Preloaded into Tolvaro by the tests, as a user at the program would: once the main window is up it
// presses "Выход", and once the question "Закрыть программу?" is open it creates the file named by
// TOLVARO_TEST_QUESTION_SHOWN (and answers nothing). With TOLVARO_TEST_BOX_SHOWN instead it presses
// nothing and creates that file once a box of the start is open.
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>

namespace {

void Watch()
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer] {
        if (const QString box = qEnvironmentVariable("TOLVARO_TEST_BOX_SHOWN"); !box.isEmpty()) {
            if (qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                timer->stop();
                QFile shown(box);
                shown.open(QIODevice::WriteOnly);
            }
            return;
        }
        static bool pressed = false;
        if (!pressed) {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *exit = w->findChild<QToolButton *>(QStringLiteral("ToolButton16"));
                if (w->objectName() == QLatin1String("MainForm") && w->isVisible() && exit && exit->isEnabled() &&
                    !QApplication::activeModalWidget()) {
                    pressed = true;
                    QMetaObject::invokeMethod(exit, &QToolButton::click, Qt::QueuedConnection);
                }
            }
            return;
        }
        const auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && box->text() == QStringLiteral("Закрыть программу?")) {
            timer->stop();
            QFile shown(qEnvironmentVariable("TOLVARO_TEST_QUESTION_SHOWN"));
            shown.open(QIODevice::WriteOnly);
        }
    });
    timer->start(50);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(Watch)
