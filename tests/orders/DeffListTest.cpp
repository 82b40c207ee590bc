// Shortage list: loading from ";" text files, .xls and .xlsx sheets, clearing, the cut of long
// texts to their columns, sending entries to the price-list search word by word, and mutated files.
#include "core/CodePage.h"
#include "core/grid/DBGrid.h"
#include "core/ib/IBDataSet.h"
#include "database/ConnectedFixture.h"
#include "orders/DeffListFormUnit.h"
#include "support/FuzzMutate.h"
#include "support/TypedInputs.h"
#include "support/Workstation.h"

#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <random>
#include <xlsxwriter.h>

using Dialogs::Button;
using Dialogs::Kind;

// Runs the shortage list window against a test database, with the dialogs answered from a script.
// Load() goes through the same actions as the tool bar, Entries() reads the stored rows back past
// the window, and Found collects what the window hands to its search callback. Form is a QPointer
// because closing the window deletes it, and a test has to notice that.
class DeffList : public ConnectedFixture {
protected:
    void SetUp() override
    {
        ConnectedFixture::SetUp();
        // The global is set as well as Form: the closing test expects both to become null.
        DeffListForm = new TDeffListForm(nullptr);
        Form = DeffListForm;
        Form->SetOnFind([this](const QString &text, bool replace) { Found << qMakePair(text, replace); });
        Form->show();
    }
    void TearDown() override
    {
        // The window goes before the base fixture is torn down. If a test has already closed it,
        // the pointer is null and the delete does nothing.
        delete Form.data();
        ConnectedFixture::TearDown();
    }

    // Writes the lines in code page 1251 with CRLF ends. The path is the same on each call and the
    // file is truncated, so a second call replaces the first one's file.
    QString WriteText(const QStringList &lines)
    {
        const QString path = Dir.filePath(QStringLiteral("deff.txt"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const QString &line : lines)
            f.write(CodePage::ToCp1251(line + QStringLiteral("\r\n")));
        return path;
    }
    // Loads a file through the tool bar, answering the clearing question.
    void Load(const QString &path, bool sheet, bool clear = false)
    {
        // The answers must be queued before the action runs, in the order the dialogs appear: the
        // file first, then the clearing question.
        Script->AnswerFile(path).AnswerButton(clear ? Button::Yes : Button::No);
        sheet ? Form->LoadFromExcelExecute() : Form->LoadFromFileExecute();
    }
    // "GOODSNAME|MANUFNAME|REST|ORDER|LASTPRISE|GCOMMENT" of every entry in ID order.
    QStringList Entries()
    {
        // Ends a transaction still open, so that the select starts a new one and can see rows
        // committed since the last read.
        if (Tr->Active())
            Tr->Commit();
        QStringList out;
        // ORDER is a reserved word in SQL, hence the quotes around the column name.
        for (const QVariantList &r :
             Rows("select GOODSNAME, MANUFNAME, REST, \"ORDER\", LASTPRISE, GCOMMENT from DEFFECT order by ID")) {
            QStringList cells;
            for (const QVariant &v : r)
                cells << v.toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    // Gives an empty string when no log could be opened, so a test looking for a text in it fails
    // on that check.
    QString ErrorLogText() const
    {
        QFile f(Dir.filePath(QStringLiteral("ErrorLog.txt")));
        return f.open(QIODevice::ReadOnly) ? CodePage::FromCp1251(f.readAll()) : QString();
    }

    QPointer<TDeffListForm> Form;
    QList<QPair<QString, bool>> Found;
};

TEST_F(DeffList, TextFileFieldsAndBadLines)
{
    // One text for each column that cuts: 160 characters of name are stored as 150, 120 of
    // manufacturer as 100 and 170 of comment as 150.
    const QString longName = QString(160, QChar(0x0416));
    const QString longManuf = QString(120, QChar(0x0417));
    const QString longComment = QString(170, QLatin1Char('c'));
    // A text line holds name, manufacturer, order, stock, price, comment. Entries() puts the stock
    // before the order, so "5;2" here comes back as "2|5". The price is taken with a comma or a
    // point, blanks around the fields are dropped, and missing numbers become 0.
    const QString path = WriteText({
        " Аспирин 500 ; Байер ;5;2;10,50; срочно ",
        "Но-шпа",
        "",
        " ;Никто;1;1;1",
        "Плохая цена;З;1.2.3;1;1",
        "Цитрамон;;;;7.25;",
        longName + ";" + longManuf + ";1;1;1;" + longComment,
    });
    Load(path, false);
    EXPECT_EQ(Entries(), (QStringList{
                             "Аспирин 500|Байер|2|5|10.5|срочно",
                             "Но-шпа||0|0|0|",
                             "Цитрамон||0|0|7.25|",
                             QString(150, QChar(0x0416)) + "|" + QString(100, QChar(0x0417)) + "|1|1|1|" +
                                 QString(150, QLatin1Char('c')),
                         }));
    // The question comes even when there is nothing to clear: the answer was No, and the list
    // holds only the new entries.
    EXPECT_EQ(Script->Texts(Kind::Question), QStringList{"Очистить текущий список товаров перед загрузкой?"});
    EXPECT_TRUE(Script->Texts(Kind::Error).isEmpty());
    EXPECT_TRUE(ErrorLogText().contains("LoadFromFileExecute"));
    // The number counts the lines of the file, including the empty and the nameless one before it,
    // so that the user can find the line in an editor.
    EXPECT_TRUE(ErrorLogText().contains("Строка 5: Заказ '1.2.3' - неправильное число")) << ErrorLogText().toStdString();
    // Only the line with the bad number counts as not loaded; the empty line and the one without a
    // name are passed over silently.
    EXPECT_EQ(Script->Texts(Kind::Warning), QStringList{"Не загружено строк: 1\nСтрока 5: Заказ '1.2.3' - неправильное число"});
    EXPECT_EQ(Vars->DeffFileName, path);
    // The list shows the entries, sorted by name, and the panel the current one.
    EXPECT_EQ(Form->DBGridEh1->RowCount(), 4);
    EXPECT_EQ(Form->DBGridEh1->FieldValue(0, "GOODSNAME").toString(), QStringLiteral("Аспирин 500"));
    EXPECT_EQ(Form->LabelName->text(), QStringLiteral("Наименование:  Аспирин 500"));
    EXPECT_EQ(Form->LabelManuf->text(), QStringLiteral("Производитель: Байер"));
    EXPECT_EQ(Form->LabelComment->text(), QStringLiteral("Комментарий:   срочно"));
}

// A file of one line of 100 MB is no shortage list: refused at once, naming the file, with memory
// near the file's size.
TEST_F(DeffList, LineLongerThanTheFormatIsRefused)
{
    const QString path = Dir.filePath(QStringLiteral("one-line.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(CodePage::ToCp1251(QStringLiteral("Аспирин;Байер\r\n")));
        const QByteArray chunk(1 << 20, 'A');
        for (int i = 0; i < 100; ++i)
            f.write(chunk);
        f.write(CodePage::ToCp1251(QStringLiteral("\r\nАнальгин\r\n")));
    }
    Load(path, false);
    const QStringList errors = Script->Texts(Kind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("Строка 2 файла ") + path + QStringLiteral(" длиннее 1600 знаков")))
        << errors[0].toStdString();
    // The line read before the refusal stays in the list; the one after the long line is never
    // reached.
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("Аспирин|Байер|0|0|0|")});
}

TEST_F(DeffList, ClearingQuestionsAndIdRestart)
{
    const QString path = WriteText({"Анальгин", "Бисопролол"});
    Load(path, false);
    Load(path, false); // No: appended
    EXPECT_EQ(Entries().size(), 4);
    // Taken before the clearing: had the generator not been restarted, the new IDs would all lie
    // above this one.
    const int lastId = Scalar("select max(ID) from DEFFECT").toInt();
    // Leaves no transaction of the test's own open while the window clears the table and restarts
    // the generator.
    Commit();
    Load(path, false, true); // Yes: cleared, the generator restarted
    EXPECT_EQ(Entries(), (QStringList{"Анальгин||0|0|0|", "Бисопролол||0|0|0|"}));
    EXPECT_LT(Scalar("select max(ID) from DEFFECT").toInt(), lastId);
    // The first entry after the clearing is 1 again.
    EXPECT_EQ(Scalar("select min(ID) from DEFFECT").toInt(), 1);
    EXPECT_EQ(Scalar("select max(ID) from DEFFECT").toInt(), 2);
    Commit();

    Script->AnswerButton(Button::No);
    Form->ClearExecute();
    EXPECT_EQ(Entries().size(), 2);
    Script->AnswerButton(Button::Yes);
    Form->ClearExecute();
    EXPECT_TRUE(Entries().isEmpty());
    EXPECT_EQ(Form->DBGridEh1->RowCount(), 0);
    // Clearing by the action restarts the numbering too, and an entry added singly gets the first
    // ID just as a loaded one does.
    ASSERT_TRUE(Form->AddString("Цитрамон", "", 0, 1, 0, ""));
    EXPECT_EQ(Scalar("select ID from DEFFECT").toInt(), 1);
    // Skips the questions of the three loads above, one each; what remains are the two of
    // ClearExecute, whose wording is shorter.
    EXPECT_EQ(Script->Texts(Kind::Question).mid(3),
              (QStringList{"Очистить текущий список товаров?", "Очистить текущий список товаров?"}));
}

// Another workstation holds an entry: clearing is refused in plain words, and a load asked to clear first
// loads nothing over the old list.
TEST_F(DeffList, ClearingRefusedWhileAnotherWorkstationHoldsAnEntry)
{
    Load(WriteText({"Анальгин", "Бисопролол"}), false);
    TWorkstation other(Path);
    // Setting the column to itself changes no data, but the uncommitted update locks the row
    // against other transactions.
    other.Hold("update DEFFECT set GCOMMENT = GCOMMENT where GOODSNAME = 'Анальгин'");
    const QString held = EIBError::RefusalText(EIBError::TRefusal::Held);
    // Forgets the first load's dialogs, so that the texts checked below come from the refused
    // actions alone.
    Script->Shown.clear();
    Script->AnswerButton(Button::Yes);
    Form->ClearExecute();
    EXPECT_EQ(Script->Texts(Kind::Error), QStringList{held});
    Load(WriteText({"Цитрамон"}), false, true);
    // One box for each refused action. The second load was answered Yes, so it has to stop at the
    // failed clearing: going on would mix the new entry into the old list.
    EXPECT_EQ(Script->Texts(Kind::Error), (QStringList{held, held}));
    EXPECT_EQ(Entries(), (QStringList{"Анальгин||0|0|0|", "Бисопролол||0|0|0|"}));
    EXPECT_EQ(Form->DBGridEh1->RowCount(), 2);
    // Lets go of the row before the fixture is torn down.
    other.Write->Rollback();
}

TEST_F(DeffList, MissingOrCancelledFileChangesNothing)
{
    // A name set beforehand shows that neither a missing file nor a cancelled dialog overwrites
    // the remembered one.
    Vars->DeffFileName = Dir.filePath("old.xls");
    Script->AnswerFile(Dir.filePath("missing.txt"));
    Form->LoadFromFileExecute();
    EXPECT_EQ(Script->Texts(Kind::Error), QStringList{"Файл не найден"});
    Form->LoadFromExcelExecute(); // cancelled
    // The file is checked before the clearing question is asked, so nobody agrees to clear the
    // list for a file that cannot be loaded.
    EXPECT_TRUE(Script->Texts(Kind::Question).isEmpty());
    EXPECT_EQ(Vars->DeffFileName, Dir.filePath("old.xls"));
    EXPECT_TRUE(Entries().isEmpty());
    EXPECT_TRUE(Form->isVisible());
    // Leaving early must not keep the grid's painting switched off.
    EXPECT_TRUE(Form->DBGridEh1->updatesEnabled());
}

// The table of typed numbers as the order and the stock of a text file's line: parts of a pack are
// kept; a line with a value outside 0 to 999 999 is logged with its number and left out.
TEST_F(DeffList, TextFileQuantitiesTakeOnlyWhatTheColumnHolds)
{
    QStringList lines, expected;
    QStringList logged;
    // Positions in the text line: 2 is the order, 3 the stock. Each typed text is tried in both
    // while the other number stays 1.
    for (int field : {2, 3}) {
        for (const QString &typed : TypedInputs) {
            // The number in the name is that of the line about to be added, which keeps names
            // unique and ties an entry to its line.
            const QString name = QStringLiteral("Товар %1").arg(lines.size() + 1);
            QStringList values = {name, "", "1", "1", "5"};
            values[field] = typed;
            lines << values.join(';');
            const TTypedOutcome o = TypedOutcome(typed, TColumnKind::PackParts);
            if (o.Taken) {
                const QString value = QString::number(o.Value());
                // The stock comes first in Entries(): a value v typed as the order gives
                // "name||1|v|5|", typed as the stock "name||v|1|5|".
                expected << name + "||" + (field == 3 ? value : "1") + "|" + (field == 2 ? value : "1") + "|5|";
            } else {
                // The line has been added by now, so the size of the list is its number in the
                // file, counted from 1.
                logged << QStringLiteral("Строка %1: %2 %3").arg(lines.size()).arg(field == 2 ? "Заказ" : "Остаток", o.Told);
            }
        }
    }
    Load(WriteText(lines), false);
    QStringList entries = Entries();
    // Both sides are sorted the same way, so the comparison is about content and not about the
    // order of IDs.
    std::sort(expected.begin(), expected.end());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, expected);
    for (const QString &line : logged)
        EXPECT_TRUE(ErrorLogText().contains(line)) << line.toStdString();
    // Each line left out is told on the screen, and counted.
    ASSERT_EQ(Script->Texts(Kind::Warning).size(), 1);
    // The box lists every refused line in file order under their count, with the same texts as the
    // log.
    EXPECT_EQ(Script->Texts(Kind::Warning)[0],
              QStringLiteral("Не загружено строк: %1\n").arg(logged.size()) + logged.join('\n'));
    EXPECT_EQ(Scalar("select count(*) from DEFFECT where REST < 0 or \"ORDER\" < 0 or REST > 999999").toInt(), 0);
}

TEST_F(DeffList, SheetsUpToTheFirstEmptyNameCell)
{
    // The .xls fixture: a title row, two entries, a row whose name is blanks, an empty row, a late row.
    const QStringList expected = {
        "Наименование|Производитель|0|0|0|Комментарий",
        "Аспирин таб. 500мг №10|Байер|5|2|10.5|срочно",
        "Но-шпа||1.25|0|7.3|",
    };
    Load(QStringLiteral(TOLVARO_SOURCE_DIR "/tests/core/data/deff.xls"), true);
    EXPECT_EQ(Entries(), expected);

    const QString xlsx = Dir.filePath("deff.xlsx");
    lxw_workbook *wb = workbook_new(QFile::encodeName(xlsx).constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    // In a sheet the stock stands before the order, the other way round from a text file. A
    // nullptr leaves the cell unwritten. The heading row is expected as an entry with zeros, since
    // its words in the number columns are no error, and the price typed as the text "7,30" is read
    // as 7.3. Neither the row with a blank name nor anything below it gives an entry.
    const char *texts[][6] = {{"Наименование", "Производитель", "Остаток", "Заказ", "Цена", "Комментарий"},
                              {"Аспирин таб. 500мг №10", "Байер", nullptr, nullptr, nullptr, "срочно"},
                              {"Но-шпа", nullptr, nullptr, nullptr, "7,30", nullptr},
                              {"  ", nullptr, nullptr, nullptr, nullptr, nullptr},
                              {nullptr, "без имени", nullptr, nullptr, nullptr, nullptr},
                              {"После пустой строки", nullptr, nullptr, nullptr, nullptr, nullptr}};
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
            if (texts[r][c])
                worksheet_write_string(ws, r, c, texts[r][c], nullptr);
    // These go in as numeric cells, so both ways a sheet can hold a number, as number and as text,
    // are read in one load.
    worksheet_write_number(ws, 1, 2, 5, nullptr);
    worksheet_write_number(ws, 1, 3, 2, nullptr);
    worksheet_write_number(ws, 1, 4, 10.5, nullptr);
    worksheet_write_number(ws, 2, 2, 1.25, nullptr);
    worksheet_write_number(ws, 2, 3, 0, nullptr);
    // Closing is what writes the workbook to disk and frees it, so it must come before the load.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    // Clearing first means the same expected list can only come from the .xlsx file, not from the
    // rows of the .xls one.
    Load(xlsx, true, true);
    EXPECT_EQ(Entries(), expected);
    EXPECT_EQ(Vars->DeffFileName, xlsx);
    EXPECT_TRUE(Script->Texts(Kind::Error).isEmpty());
    // The next sheet load proposes the last workbook.
    Form->LoadFromExcelExecute();
    // No answer is queued for this call, so the file dialog is the last thing shown and nothing is
    // loaded.
    EXPECT_EQ(Script->Shown.last().kind, Kind::OpenFile);
    EXPECT_EQ(Script->Shown.last().proposal, xlsx);
}

// A sheet row with a number outside its column is left out, told on the screen and counted; the rows
// around it load.
TEST_F(DeffList, SheetRowsWithBadNumbersAreLeftOutAndTold)
{
    const QString xlsx = Dir.filePath("bad.xlsx");
    lxw_workbook *wb = workbook_new(QFile::encodeName(xlsx).constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    worksheet_write_string(ws, 0, 0, "Анальгин", nullptr);
    worksheet_write_string(ws, 1, 0, "Бисопролол", nullptr);
    // Column 2 is the stock and column 3, used in the next row, the order. Unlike the heading
    // words in the test above, these texts are refused and do not become 0; "1e3" is refused too,
    // though it is a number in exponent form.
    worksheet_write_string(ws, 1, 2, "1.2.3", nullptr);
    worksheet_write_string(ws, 2, 0, "Цитрамон", nullptr);
    worksheet_write_string(ws, 2, 3, "1e3", nullptr);
    worksheet_write_string(ws, 3, 0, "Валидол", nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    Load(xlsx, true);
    EXPECT_EQ(Entries(), (QStringList{"Анальгин||0|0|0|", "Валидол||0|0|0|"}));
    EXPECT_TRUE(Script->Texts(Kind::Error).isEmpty());
    // Rows are told counted from 1, as a spreadsheet shows them: index 1 is "Строка 2".
    EXPECT_EQ(Script->Texts(Kind::Warning),
              QStringList{"Не загружено строк: 2\nСтрока 2: '1.2.3' - неправильное число\nСтрока 3: '1e3' - неправильное число"});
    // A negative stock is no stock: its row is left out as well.
    const QString negative = Dir.filePath("negative.xlsx");
    wb = workbook_new(QFile::encodeName(negative).constData());
    ws = workbook_add_worksheet(wb, nullptr);
    worksheet_write_string(ws, 0, 0, "Бисопролол", nullptr);
    worksheet_write_number(ws, 0, 2, -2, nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    Load(negative, true);
    // One box from each of the two loads so far, as the script's record has not been cleared.
    ASSERT_EQ(Script->Texts(Kind::Warning).size(), 2);
    EXPECT_EQ(Script->Texts(Kind::Warning).last(), "Не загружено строк: 1\nСтрока 1: '-2' - отрицательное значение");
    // The load did not clear, so the two entries of the first sheet are still there and nothing
    // has joined them.
    EXPECT_EQ(Entries().size(), 2);

    // A valid text line under an .xls name: the content decides, and the file is refused as a
    // whole with an error box, not row by row with a warning.
    const QString text = Dir.filePath("not-a-book.xls");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Анальгин;З;1;1;1\r\n");
    // Closed before the load so that the buffered text is in the file when the window reads it.
    f.close();
    Load(text, true);
    EXPECT_EQ(Script->Texts(Kind::Error).size(), 1);
    EXPECT_TRUE(Script->Texts(Kind::Error).last().contains("Список не загружен. Файл не является книгой Excel"));
    EXPECT_EQ(Entries().size(), 2);
    EXPECT_TRUE(Form->DBGridEh1->updatesEnabled());
}

TEST_F(DeffList, RowsGoToTheSearchWordByWord)
{
    Load(WriteText({"Анальгин таб. 500мг", "Но-шпа форте"}), false);
    ASSERT_EQ(Form->DBGridEh1->RowCount(), 2);
    // The list is sorted by name, so the first row is "Анальгин таб. 500мг" and the next one
    // "Но-шпа форте".
    Form->IBQueryDeff->First();
    // Each send of the same row adds a word until the whole name has gone. The name has three
    // words, so the fourth send repeats the third. The text goes out in capitals with replace set
    // to true.
    for (int i = 0; i < 4; ++i)
        Form->SendCurrentRow();
    Form->IBQueryDeff->Next(); // another row starts again at one word
    Form->SendCurrentRow();
    Form->SendCurrentRow();
    Form->SendCurrentRow();
    EXPECT_EQ(Found, (QList<QPair<QString, bool>>{{"АНАЛЬГИН", true},
                                                   {"АНАЛЬГИН ТАБ.", true},
                                                   {"АНАЛЬГИН ТАБ. 500МГ", true},
                                                   {"АНАЛЬГИН ТАБ. 500МГ", true},
                                                   {"НО-ШПА", true},
                                                   {"НО-ШПА ФОРТЕ", true},
                                                   {"НО-ШПА ФОРТЕ", true}}));
    Found.clear();
    QMenu menu;
    // The menu is built for the current row, now "Но-шпа форте", with one item for each word.
    Form->FillWordMenu(menu);
    QStringList items;
    for (QAction *a : menu.actions())
        items << a->text();
    EXPECT_EQ(items, (QStringList{"Но-шпа", "форте"}));
    menu.actions().at(1)->trigger();
    // A word picked from the menu goes out as it is written in the name, not in capitals, and with
    // replace false.
    EXPECT_EQ(Found, (QList<QPair<QString, bool>>{{"форте", false}}));
    // Enter in the grid sends the row as a double click does.
    Found.clear();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    ASSERT_TRUE(Form->DBGridEh1->OnKeyDown(&enter));
    EXPECT_EQ(Found.size(), 1);
}

TEST_F(DeffList, ClosingFreesTheWindowAndClearsTheInstance)
{
    Load(WriteText({"Анальгин"}), false);
    Form->close();
    // The window is not yet gone when close() returns; its deletion needs the event loop, which
    // this wait keeps running.
    QTRY_VERIFY_WITH_TIMEOUT(Form.isNull(), 10000);
    EXPECT_TRUE(DeffListForm.isNull());
    // Closing discards only the window: the entries stay stored for the next time it is opened.
    EXPECT_EQ(Entries(), QStringList{"Анальгин||0|0|0|"});
}

TEST_F(DeffList, MutatedTextFilesEndWithAnOutcome)
{
    const QByteArray seed = CodePage::ToCp1251(QStringLiteral("Аспирин 500;Байер;5;2;10,50;срочно\r\n"
                                                              "Но-шпа\r\n"
                                                              "Цитрамон;;;;7.25;\r\n"));
    // A fixed seed repeats the same series of random numbers on each run, so a failing round can
    // be run again.
    std::mt19937 random(20261214);
    const QString path = Dir.filePath(QStringLiteral("fuzz.txt"));
    int loaded = 0;
    for (int round = 0; round < 60; ++round) {
        const QByteArray bytes = Mutate(seed, random);
        // Mutated bytes may be unprintable; percent-encoded, the input of a failing round can be
        // read in the output and rebuilt.
        SCOPED_TRACE(bytes.toPercentEncoding().toStdString());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        // Cleared in each round, so the entries checked below come from this round's bytes alone.
        Load(path, false, true);
        const QStringList entries = Entries();
        loaded += int(entries.size());
        // A file with n line-end characters has at most n + 1 lines, and a line gives at most one
        // entry. The unchanged seed has three CRLF pairs, so its bound is 7 for its 3 entries.
        EXPECT_LE(entries.size(), bytes.count('\n') + bytes.count('\r') + 1);
        for (const QString &e : entries)
            EXPECT_FALSE(e.section('|', 0, 0).isEmpty());
        // The record is not cleared between rounds, so this covers all rounds so far. Bad lines
        // may be told as warnings, but must not end the load with an error.
        EXPECT_TRUE(Script->Texts(Kind::Error).isEmpty());
        EXPECT_TRUE(Form->DBGridEh1->updatesEnabled());
    }
    // Keeps the test from passing on empty lists: the 60 rounds must load more than one entry each
    // on average, where the unchanged seed would give 3.
    EXPECT_GT(loaded, 60);
}
