// The application object's set-up: Qt's own texts in Russian, dialogs without a window system.
#include "core/ApplicationUnit.h"
#include "core/Dialogs.h"
#include "support/ChildRun.h"
#include "support/TestMain.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

// These tests check process-wide set-up that widgets take on when they are built: installed
// translators, the locale for dates, the dialog defaults and the font. A translator is installed
// first, the widgets are built under it and their texts read, and then it is removed so that later
// widgets are in English again. The file dialog fills its list in the background, so those tests
// poll its tree view until a row appears. The date test runs itself again in a child process,
// where the environment it needs is set from the start.
TEST(Application, QtStandardTextsComeOutRussian)
{
    std::unique_ptr<QTranslator> translator(TApplication::InstallQtTranslations());
    ASSERT_TRUE(translator) << "Qt's Russian translations (qt6-translations-l10n) are not installed";
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Open);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    EXPECT_EQ(box.button(QDialogButtonBox::Open)->text(), QStringLiteral("Открыть"));
    QMessageBox message(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
    // A message box may put a mnemonic "&" into a button's text, so it is removed before
    // comparing.
    EXPECT_EQ(message.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Да"));
    // The check below depends on this removal: a box built from here on finds no translator and
    // shows Qt's built-in "Cancel".
    QCoreApplication::removeTranslator(translator.get());
    QDialogButtonBox english(QDialogButtonBox::Cancel);
    EXPECT_EQ(english.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
}

// Qt's file dialog in Russian, where Qt's own translations leave words out: a folder's type is "Папка".
TEST(Application, QtFileDialogSpeaksRussian)
{
    std::unique_ptr<QTranslator> translator(TApplication::InstallQtTranslations());
    ASSERT_TRUE(translator);
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Заказы")));
    QFileDialog dialog(nullptr, QStringLiteral("Сохранить"), dir.path(), QStringLiteral("Файл CSV (*.csv)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    QTreeView *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    QStringList rows;
    // Polled by qWaitFor. It starts from an empty list each time, so rows from an earlier,
    // half-filled state of the model are not counted twice.
    const auto read = [&] {
        rows.clear();
        const QAbstractItemModel *model = view->model();
        for (int r = 0; model && r < model->rowCount(view->rootIndex()); ++r) {
            QStringList cells;
            for (int c = 0; c < 3; ++c)
                cells << model->index(r, c, view->rootIndex()).data().toString();
            rows << cells.join(QStringLiteral(" | "));
        }
        return !rows.isEmpty();
    };
    ASSERT_TRUE(QTest::qWaitFor(read, 10000));
    // The temporary folder holds just the one subfolder made above, so a second row would mean the
    // view is rooted somewhere else.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("Заказы | "))) << rows[0].toStdString();
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral(" | Папка"))) << rows[0].toStdString();
    QStringList headers;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        headers << view->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{QStringLiteral("Имя"), QStringLiteral("Размер"), QStringLiteral("Тип"),
                                    QStringLiteral("Дата изменения")}));
    QCoreApplication::removeTranslator(translator.get());
}

// Qt's file dialog writes its dates by the system locale's time category: Russian with the LC_TIME the
// program sets at its start, whatever language the rest of the system speaks.
TEST(Application, QtFileDialogDatesAreRussian)
{
    // Set is the expected LC_TIME value, and an empty Set means the environment is left alone.
    // LC_TIME outranks LANG, so "C" over a Russian LANG still needs the change. LC_ALL outranks
    // both, so with LC_ALL=C setting LC_TIME would do nothing and the result is empty.
    struct Case {
        const char *All, *Time, *Lang, *Set;
    } cases[] = {
        {"", "", "C.UTF-8", "ru_RU.UTF-8"}, {"", "", "en_US.UTF-8", "ru_RU.UTF-8"}, {"", "C", "ru_RU.UTF-8", "ru_RU.UTF-8"},
        {"", "", "ru_RU.UTF-8", ""},        {"", "ru_RU.KOI8-R", "C", ""},          {"C", "", "", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TApplication::RussianDatesLocale(c.All, c.Time, c.Lang), QByteArray(c.Set))
            << c.All << " " << c.Time << " " << c.Lang;

    // The variable tells the two runs apart. The parent starts the child and returns with its
    // result, and the child skips this block and goes on to the dialog. LC_ALL is passed empty,
    // because a value there would override LC_TIME.
    if (qEnvironmentVariable("TOLVARO_DATES_CHILD") != QStringLiteral("1")) {
        const QByteArray set = TApplication::RussianDatesLocale({}, "C", "C");
        return RunCurrentTestInChild({{QStringLiteral("TOLVARO_DATES_CHILD"), QStringLiteral("1")},
                                      {QStringLiteral("LC_ALL"), QString()},
                                      {QStringLiteral("LANG"), QStringLiteral("C")},
                                      {QStringLiteral("LC_TIME"), QString::fromLatin1(set)}});
    }
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("заказ.csv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QFileDialog dialog(nullptr, QStringLiteral("Открыть"), dir.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    QTreeView *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    QString date;
    // Column 3 is the modification date. An empty cell counts as not ready yet, so the wait goes
    // on until the model has read the file's details.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QAbstractItemModel *model = view->model();
        date = model && model->rowCount(view->rootIndex()) > 0 ? model->index(0, 3, view->rootIndex()).data().toString()
                                                               : QString();
        return !date.isEmpty();
    }, 10000));
    // Yesterday is accepted too, because midnight may pass between creating the file and this
    // check.
    EXPECT_TRUE(date.startsWith(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))) ||
                date.startsWith(QDate::currentDate().addDays(-1).toString(QStringLiteral("dd.MM.yyyy"))))
        << date.toStdString();
}

TEST(Application, WithoutWindowDialogsEveryQuestionGetsItsDefault)
{
    // No provider installed (a console program): nothing waits, defaults are taken.
    EXPECT_TRUE(Dialogs::AskYesNo(QStringLiteral("Продолжить?")));
    EXPECT_FALSE(Dialogs::AskYesNo(QStringLiteral("Удалить?"), nullptr, QString(), Dialogs::Button::No));
    Dialogs::ShowError(QStringLiteral("Ошибка"));
    QString value = QStringLiteral("5");
    // With nobody to answer, Input reports a refusal and leaves the caller's value as it was, so
    // "5" must survive.
    EXPECT_FALSE(Dialogs::Input(QStringLiteral("Количество"), QStringLiteral("Введите"), value));
    EXPECT_EQ(value, QStringLiteral("5"));
    EXPECT_TRUE(Dialogs::OpenFileName(QStringLiteral("Файл")).isEmpty());
}

TEST(Application, TestsRunWithTheShippedFont)
{
    EXPECT_EQ(TestFontFamily, QStringLiteral("DejaVu Sans"));
    QLabel label(QStringLiteral("Накладная №15"));
    const QFontInfo info(label.font());
    EXPECT_EQ(info.family(), TestFontFamily);
    EXPECT_EQ(info.pointSize(), 9);
    // Cyrillic comes from the font itself.
    EXPECT_TRUE(QFontMetrics(label.font()).inFont(QChar(0x0416)));
}
