// Throttled progress, the busy guard, loads the user waits for and outside programs waited for without freezing the windows.
#include "core/BusyGuard.h"
#include "core/LogProgress.h"
#include "core/Processes.h"

#include <QCoreApplication>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QObject>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using TEvents = QList<QPair<int, int>>;

} // namespace

TEST(ThrottledProgress, EveryStepWithoutInterval)
{
    TEvents events;
    TProgressEvent event;
    TThrottledProgress progress(event, 0);
    event = [&](int max, int pos) { events << qMakePair(max, pos); }; // set after the object is made
    progress.Start(3);
    EXPECT_TRUE(progress.Step(1));
    EXPECT_TRUE(progress.Step(2));
    progress.Finish();
    EXPECT_EQ(events, (TEvents{{3, 0}, {3, 1}, {3, 2}}));
}

TEST(ThrottledProgress, LongIntervalShowsStartAndLastPositionOnly)
{
    TEvents events;
    const TProgressEvent event = [&](int max, int pos) { events << qMakePair(max, pos); };
    TThrottledProgress progress(event, 60000);
    progress.Start(1000);
    for (int i = 1; i < 1000; ++i)
        EXPECT_FALSE(progress.Step(i));
    progress.Finish();
    progress.Finish(); // nothing pending any more
    EXPECT_EQ(events, (TEvents{{1000, 0}, {1000, 999}}));

    // A new run starts at once whatever the interval.
    progress.Start(5);
    progress.Finish();
    EXPECT_EQ(events.last(), qMakePair(5, 0));
    EXPECT_EQ(events.size(), 3);
}

TEST(ThrottledProgress, ReportsPumpEvents)
{
    const TProgressEvent none;
    TThrottledProgress progress(none, 0);
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    progress.Start(1);
    EXPECT_TRUE(timerRan);
}

TEST(BusyGuard, NestsAndReachesOwners)
{
    QObject window;
    auto *module = new QObject(&window);
    QObject other;
    EXPECT_FALSE(TBusyGuard::IsBusy(&window));
    {
        TBusyGuard outer(module);
        EXPECT_TRUE(TBusyGuard::IsBusy(module));
        EXPECT_TRUE(TBusyGuard::IsBusy(&window));
        EXPECT_FALSE(TBusyGuard::IsBusy(&other));
        {
            TBusyGuard inner(module);
            EXPECT_TRUE(TBusyGuard::IsBusy(&window));
        }
        EXPECT_TRUE(TBusyGuard::IsBusy(&window)); // the outer guard still holds
    }
    EXPECT_FALSE(TBusyGuard::IsBusy(&window));
    EXPECT_FALSE(TBusyGuard::IsBusy(nullptr));

    // A target destroyed inside its guard.
    auto *shortLived = new QObject(&window);
    {
        TBusyGuard guard(shortLived);
        delete shortLived;
        EXPECT_FALSE(TBusyGuard::IsBusy(&window));
    }
    TBusyGuard none(nullptr);
}

// A load the user waits for shows the busy cursor while it holds the thread, and the clicks and keys made
// meanwhile, which wait in the queue, reach nobody when it ends, but for the keys typed into the field that had
// the focus all along; nested loads end with the last. What the user does afterwards goes through.
TEST(BusyLoad, DropsTheInputMadeWhileItWorks)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *button = new QPushButton(QStringLiteral("Удалить"), &window);
    auto *typing = new QLineEdit(&window);
    auto *other = new QLineEdit(&window);
    layout->addWidget(button);
    layout->addWidget(typing);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    typing->setFocus();
    ASSERT_EQ(QGuiApplication::focusObject(), typing);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    // As the window system queues them while the thread is held: a click, and a key to the window, which hands
    // it to its focus.
    const auto userInput = [&](const QString &Key) {
        const QPointF at = button->rect().center();
        const QPointF global = button->mapToGlobal(at);
        QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                            Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                            Qt::NoButton, Qt::NoModifier));
        const int key = Qt::Key_A + (Key[0].unicode() - 'a');
        QCoreApplication::postEvent(window.windowHandle(), new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, Key));
    };
    {
        TBusyLoad load(&window);
        EXPECT_TRUE(TBusyGuard::IsBusy(&window));
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            TBusyLoad inner(typing);
            userInput(QStringLiteral("a"));
        }
        // Still inside the outer load: the cursor stays, the window is busy.
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(TBusyGuard::IsBusy(&window));
        userInput(QStringLiteral("b"));
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(TBusyGuard::IsBusy(&window));
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(typing->text(), QStringLiteral("ab")); // typed on into the field being typed in

    // The focus moved meanwhile (a window shown when the load ends, say): its keys are dropped, and so are
    // those still on their way to the field left.
    {
        TBusyLoad load(&window);
        userInput(QStringLiteral("c"));
        other->setFocus();
        userInput(QStringLiteral("d"));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(typing->text(), QStringLiteral("ab"));
    EXPECT_TRUE(other->text().isEmpty());

    userInput(QStringLiteral("e"));
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(other->text(), QStringLiteral("e"));

    // A load ended early (before a box telling how it went) ends once.
    {
        TBusyLoad load(&window);
        userInput(QStringLiteral("f"));
        load.Finish();
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(TBusyGuard::IsBusy(&window));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

namespace {

// A list whose Del asks before it deletes, with a real box.
class TAskingList : public QWidget {
public:
    using QWidget::QWidget;
    int Asked = 0;
    int Deleted = 0;
    bool BusyWhenAsked = false;

protected:
    void keyPressEvent(QKeyEvent *Event) override
    {
        if (Event->key() != Qt::Key_Delete)
            return QWidget::keyPressEvent(Event);
        ++Asked;
        BusyWhenAsked = TBusyGuard::IsBusy(window()) || QGuiApplication::overrideCursor();
        if (QMessageBox::question(this, QStringLiteral("Удаление"), QStringLiteral("Удалить документ?")) ==
            QMessageBox::Yes)
            ++Deleted;
    }
};

// Answers the next box shown with Return, as the user would; closes it after a long wait so that a box left
// without keys fails the test instead of holding it.
void AnswerNextBoxWithReturn(bool &Answered)
{
    auto *poll = new QTimer;
    auto *clock = new QElapsedTimer;
    clock->start();
    QObject::connect(poll, &QTimer::timeout, [poll, clock, &Answered] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box && clock->elapsed() < 20000)
            return;
        if (box) {
            QTest::keyClick(box, Qt::Key_Return);
            if (QApplication::activeModalWidget() == box && clock->elapsed() < 20000)
                return; // the key did not reach it: try again until the wait is over
            if (QApplication::activeModalWidget() == box)
                static_cast<QDialog *>(box)->reject();
            else
                Answered = true;
        }
        poll->stop();
        poll->deleteLater();
        delete clock;
    });
    poll->start(20);
}

} // namespace

// A key queued during a load that opens a box reaches its field only when the load is over, and the box takes
// Return; a box shown by what runs while the queue is emptied takes Return too.
TEST(BusyLoad, BoxOpenedByQueuedInputTakesKeys)
{
    TAskingList window;
    window.setFocusPolicy(Qt::StrongFocus);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.setFocus();
    ASSERT_EQ(QGuiApplication::focusObject(), &window);

    bool answered = false;
    {
        TBusyLoad load(&window);
        QCoreApplication::postEvent(window.windowHandle(),
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier));
        AnswerNextBoxWithReturn(answered);
    }
    EXPECT_EQ(window.Asked, 0); // not while the queue was emptied
    QElapsedTimer clock;
    clock.start();
    while ((window.Asked == 0 || QApplication::activeModalWidget()) && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(window.Asked, 1);
    EXPECT_FALSE(window.BusyWhenAsked);
    EXPECT_TRUE(answered);
    EXPECT_EQ(window.Deleted, 1); // Return takes the default button

    // A box raised while the queue is emptied (an error told by a handler, say).
    bool errorAnswered = false;
    int errorResult = -1;
    {
        TBusyLoad load(&window);
        QTimer::singleShot(0, [&] {
            AnswerNextBoxWithReturn(errorAnswered);
            errorResult = QMessageBox::critical(&window, QStringLiteral("Ошибка"), QStringLiteral("Не прочитан"));
        });
    }
    EXPECT_TRUE(errorAnswered);
    EXPECT_EQ(errorResult, QMessageBox::Ok);
}

TEST(ExecProgram, ExitCodesStartFailuresAndTimeOut)
{
    const TProgramResult ok = ExecProgram("/bin/sh", {"-c", "exit 3"});
    EXPECT_TRUE(ok.Started);
    EXPECT_TRUE(ok.Finished);
    EXPECT_EQ(ok.ExitCode, 3);
    EXPECT_TRUE(ok.ErrorText.isEmpty());

    const TProgramResult missing = ExecProgram("/nonexistent/program", {});
    EXPECT_FALSE(missing.Started);
    EXPECT_FALSE(missing.ErrorText.isEmpty());

    QElapsedTimer clock;
    clock.start();
    const TProgramResult slow = ExecProgram("/bin/sleep", {"30"}, QString(), 300);
    EXPECT_TRUE(slow.Started);
    EXPECT_FALSE(slow.Finished);
    EXPECT_FALSE(slow.ErrorText.isEmpty());
    EXPECT_LT(clock.elapsed(), 20000);

    const TProgramResult crashed = ExecProgram("/bin/sh", {"-c", "kill -9 $$"});
    EXPECT_TRUE(crashed.Started);
    EXPECT_FALSE(crashed.Finished);
}

TEST(ExecProgram, WindowsKeepWorkingWhileWaiting)
{
    // Timers fire while the program runs; the run still ends with the program.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    const TProgramResult run = ExecProgram("/bin/sleep", {"0.5"});
    EXPECT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_GT(ticks, 0);
}
