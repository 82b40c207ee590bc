// Boxes of the dialog seam on a small screen: a long list is cut with "… и ещё N", the whole text
// goes to the error log, and the real box stays on the screen.
#include "core/CodePage.h"
#include "core/Dialogs.h"
#include "core/GlobalVarsUnit.h"
#include "support/ScreenFit.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QScreen>
#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

QStringList Goods(int Count, const QString &Prefix = QStringLiteral("Анальгин табл. 500 мг №"))
{
    QStringList list;
    for (int i = 1; i <= Count; ++i)
        list << Prefix + QString::number(i);
    return list;
}

// The number in a line "… и ещё N", or -1.
int MoreCount(const QString &Line)
{
    const QString head = QStringLiteral("… и ещё ");
    if (!Line.startsWith(head))
        return -1;
    bool ok = false;
    const int n = Line.mid(head.size()).toInt(&ok);
    return ok ? n : -1;
}

// What of each paragraph's list a box shows, and how many items it says it left out.
struct TShownList {
    QStringList Items;
    int More = 0;
};

QList<TShownList> ShownLists(const QString &Text)
{
    QList<TShownList> lists;
    for (const QString &paragraph : Text.split(QStringLiteral("\n\n"))) {
        TShownList list;
        for (const QString &line : paragraph.split(QLatin1Char('\n')).mid(1)) {
            if (MoreCount(line) >= 0)
                list.More += MoreCount(line);
            else
                list.Items << line;
        }
        lists << list;
    }
    return lists;
}

} // namespace

TEST(DialogsSeam, ALongListIsCutWithItsCount)
{
    struct Case {
        const char *Name;
        QStringList Paragraphs; // first line a heading, then the items
        bool Cut;
    };
    const QString several = QStringLiteral("Товар в нескольких строках накладной по разным ценам, назначена наибольшая цена:");
    const QString noScale = QStringLiteral("Не выбрана шкала наценки «НДС 10%», товар остался без цены отпуска:");
    const QList<Case> cases = {
        {"short", {QStringLiteral("Цены не изменены.")}, false},
        {"a list that fits", {(QStringList{several} + Goods(10)).join('\n')}, false},
        {"one long list", {(QStringList{several} + Goods(60)).join('\n')}, true},
        {"two long lists",
         {(QStringList{noScale} + Goods(60)).join('\n'), (QStringList{several} + Goods(45, "Бинт стерильный №")).join('\n')},
         true},
        {"a long list and a short one", {(QStringList{noScale} + Goods(3)).join('\n'), (QStringList{several} + Goods(200)).join('\n')},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString text = c.Paragraphs.join(QStringLiteral("\n\n"));
        Dialogs::TScriptedDialogs script;
        Dialogs::ShowWarning(text);
        ASSERT_EQ(script.Shown.size(), 1);
        const QString shown = script.Shown[0].text;
        if (!c.Cut) {
            EXPECT_EQ(shown, text);
            continue;
        }
        EXPECT_LE(shown.split('\n').size(), Dialogs::BoxMaxLines + 2) << shown.toStdString();
        // Every heading stays; each list shows its first items in order and counts the rest.
        const QList<TShownList> lists = ShownLists(shown);
        ASSERT_GE(lists.size(), c.Paragraphs.size());
        for (int p = 0; p < c.Paragraphs.size(); ++p) {
            const QStringList lines = c.Paragraphs[p].split('\n');
            EXPECT_TRUE(shown.contains(lines[0]));
            const QStringList items = lines.mid(1);
            EXPECT_GE(lists[p].Items.size(), std::min<qsizetype>(items.size(), 3));
            EXPECT_EQ(lists[p].Items, items.mid(0, lists[p].Items.size()));
            EXPECT_EQ(lists[p].Items.size() + lists[p].More, items.size());
        }
    }
}

TEST(DialogsSeam, ALongLineIsCutWithAMark)
{
    const QString line = QStringLiteral("Ошибка ") + QStringLiteral("0123456789").repeated(200);
    Dialogs::TScriptedDialogs script;
    Dialogs::ShowError(line);
    const QString shown = script.Shown.value(0).text;
    EXPECT_LT(shown.size(), 1000);
    EXPECT_TRUE(shown.startsWith(line.left(100)));
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
}

TEST(DialogsSeam, TheWholeCutTextGoesToTheErrorLog)
{
    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    {
        TGlobalVars vars;
        GlobalVars = &vars;
        Dialogs::TScriptedDialogs script;
        const QStringList goods = Goods(80);
        Dialogs::ShowWarning(QStringLiteral("Цена не изменена:\n") + goods.join('\n'), nullptr, QStringLiteral("Переоценка"));
        const QString shown = script.Shown.value(0).text;
        EXPECT_TRUE(shown.contains(QStringLiteral("… и ещё "))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("Весь текст записан в журнал ошибок (ErrorLog.txt)."))) << shown.toStdString();
        QFile log(dir.filePath(QStringLiteral("ErrorLog.txt")));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString logged = CodePage::FromCp1251(log.readAll());
        for (const QString &g : goods)
            EXPECT_TRUE(logged.contains(g + QStringLiteral("\r\n"))) << g.toStdString();
        EXPECT_TRUE(logged.contains(QStringLiteral("Переоценка")));
        // An error the log holds already is written once.
        GlobalVars->WriteErrorLog(QStringLiteral("Модуль"), QStringLiteral("Функция"), goods.join('\n'), true);
        QFile again(dir.filePath(QStringLiteral("ErrorLog.txt")));
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        EXPECT_EQ(CodePage::FromCp1251(again.readAll()).count(QStringLiteral("Анальгин табл. 500 мг №80")), 2);
        GlobalVars = nullptr;
    }
    SetProgramFolder(QString());
}

// The real box of a long warning on a 1024x768 screen: on the screen, its button in sight.
TEST(DialogsSeam, TheRealBoxOfALongListStaysOnTheScreen)
{
    if (!SmallScreen::InChild())
        return SmallScreen::RunInChild(1024, 768);
    Dialogs::TQtDialogs real;
    Dialogs::TDialogProvider *previous = Dialogs::SetProvider(&real);
    for (const QString &text : {QStringLiteral("Цена не изменена:\n") + Goods(60).join('\n'),
                                QStringLiteral("Ошибка ") + QStringLiteral("0123456789 ").repeated(300)}) {
        QStringList problems{QStringLiteral("no box")};
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            problems = NotFitting(*box);
            problems.removeIf([](const QString &p) { return p.endsWith(QStringLiteral("cannot be resized")); });
            const QRect screen = box->screen()->availableGeometry();
            for (QAbstractButton *button : box->buttons())
                if (!screen.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())))
                    problems << QStringLiteral("button off the screen");
            box->accept();
        });
        Dialogs::ShowWarning(text);
        EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    }
    Dialogs::SetProvider(previous);
}

// A file dialog starts in the folder last used for its action, else in the data folder, never in the
// working folder; a bare file name proposed lies in that folder.
TEST(DialogsSeam, FileDialogsStartInTheDataFolderOrTheFolderLastUsed)
{
    QTemporaryDir data, other;
    ASSERT_TRUE(data.isValid() && other.isValid());
    TGlobalVars vars;
    GlobalVars = &vars;
    const auto reset = qScopeGuard([] { GlobalVars = nullptr; });
    vars.DBFilesPath = data.path() + QLatin1Char('/');
    const QString txt = QStringLiteral("Файл TXT (*.txt)"), csv = QStringLiteral("Файл CSV (*.csv)");
    Dialogs::TScriptedDialogs scripted;
    scripted.AnswerFile(QDir(other.path()).filePath(QStringLiteral("orders.txt")));
    EXPECT_EQ(Dialogs::SaveFileName(QStringLiteral("Экспорт (старт)"), QString(), txt),
              QDir(other.path()).filePath(QStringLiteral("orders.txt")));
    EXPECT_EQ(scripted.Shown.last().proposal, data.path());
    // The same action again: the folder last used; another action: the data folder.
    Dialogs::SaveFileName(QStringLiteral("Экспорт (старт)"), QString(), txt);
    EXPECT_EQ(scripted.Shown.last().proposal, other.path());
    Dialogs::OpenFileName(QStringLiteral("Экспорт (старт)"), QString(), csv);
    EXPECT_EQ(scripted.Shown.last().proposal, data.path());
    Dialogs::SaveFileName(QStringLiteral("Отчёт (старт)"), QStringLiteral("report.csv"), csv);
    EXPECT_EQ(scripted.Shown.last().proposal, QDir(data.path()).filePath(QStringLiteral("report.csv")));
    // A folder the caller names is kept.
    Dialogs::FolderName(QStringLiteral("Каталог (старт)"), other.path());
    EXPECT_EQ(scripted.Shown.last().proposal, other.path());
    // Without a data folder: the home folder, not the working one.
    vars.DBFilesPath.clear();
    Dialogs::OpenFileName(QStringLiteral("Загрузка (старт)"), QString(), csv);
    EXPECT_EQ(scripted.Shown.last().proposal, QDir::homePath());
}
