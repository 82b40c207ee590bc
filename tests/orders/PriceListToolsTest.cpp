// The price-list window's information panel, status line, reference searches, tool bar, menus,
// scale editor buttons and blinking search field.
#include "PriceListFormFixture.h"
#include "core/Desktop.h"
#include "core/PictureBox.h"
#include "orders/DeffListFormUnit.h"
#include "orders/SprosListFormUnit.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

using Dialogs::Kind;

namespace {

// The texts come in menu order, and a separator gives an empty string, so an expected list must
// hold a QString() wherever the menu has a dividing line.
QStringList MenuTexts(const QMenu *Menu)
{
    QStringList texts;
    for (const QAction *a : Menu->actions())
        texts << a->text();
    return texts;
}

} // namespace

// Fixture for the tools around the price grid. A test prepares table rows, settings in Vars and
// HandOvers first, then calls Open() and usually Search() to make a row current. Timer handlers
// are mostly called directly, so that a check need not wait for the real interval.
class PriceListTools : public PriceListForm {
protected:
    void SetUp() override
    {
        PriceListForm::SetUp();
        Vars->DopInfoShow = true;
        // HandOvers is static and so outlives any one form. It is emptied here so that a test
        // starts without callbacks installed earlier.
        TPriceListForOrderForm::HandOvers = {};
    }
    void TearDown() override
    {
        // The callbacks capture local variables of the test body by reference, and those are gone
        // by now. They are dropped before the base class cleans up, so that nothing done there can
        // call into dead variables.
        TPriceListForOrderForm::HandOvers = {};
        SetUrlOpener({});
        PriceListForm::TearDown();
    }
    // The char format of the document character at Position.
    QTextCharFormat FormatAt(int Position)
    {
        // QTextCursor::charFormat() reports the character before the cursor. The cursor is
        // therefore moved one past Position: for Position 0 it ends at 1 and reads the format of
        // the first character. Position must lie before the end of the document.
        QTextCursor c(Form->RichEdit1->document());
        c.setPosition(Position);
        c.setPosition(Position + 1, QTextCursor::KeepAnchor);
        return c.charFormat();
    }
    // Expected font sizes are written as this value plus an offset, which keeps the checks
    // independent of the default font of the machine.
    qreal BaseSize() { return Form->RichEdit1->document()->defaultFont().pointSizeF(); }
    QString PicturePath(int GoodsID)
    {
        // Only the folder is created here. The picture file is left to the caller, so a path can
        // be given a good file or a damaged one.
        const QString path = Vars->GetDopInfoPicturePath(GoodsID);
        QDir().mkpath(QFileInfo(path).absolutePath());
        return path;
    }
};

TEST_F(PriceListTools, SearchWordsAreCp1251BytesInPercentForm)
{
    // The word is the first run of letters or digits after leading blanks, upper-cased, with one
    // %XX per CP1251 byte. "Ёлка" becomes Ё Л К А, that is A8 CB CA C0; Ё matters as a case
    // because its code lies apart from the other capitals, which fill C0 to DF. A name starting
    // with a hyphen has an empty run and gives an empty word.
    const struct {
        const char *Name, *Word;
    } cases[] = {
        {"5-НОК ТАБ", "%35"},                                // the run stops at the hyphen
        {"  аспирин кардио", "%C0%D1%CF%C8%D0%C8%CD"},       // upper-cased, up to the blank
        {"Ёлка", "%A8%CB%CA%C0"},
        {"NO-SHPA", "%4E%4F"},
        {"-тест", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DrugSearchWord(QString::fromUtf8(c.Name)), QString::fromLatin1(c.Word)) << c.Name;
    // The word is already in percent form and must go into the address unchanged. Encoding it a
    // second time would turn %35 into %2535.
    EXPECT_EQ(DrugSearchUrl1(QStringLiteral("%35")),
              QStringLiteral("https://www.rlsnet.ru/search.htm?encoding=windows-1251&word=%35"));
    EXPECT_EQ(DrugSearchUrl2(QStringLiteral("%35")), QStringLiteral("https://www.vidal.ru/search?t=all&q=%35&bad=on"));
}

TEST_F(PriceListTools, ReferencePicturesOpenTheSearchesOfTheCurrentName)
{
    QList<QUrl> opened;
    SetUrlOpener([&opened](const QUrl &Url) {
        opened << Url;
        return true;
    });
    Open();
    EXPECT_FALSE(Form->Image1->isVisibleTo(Form.get())); // ShowVidalSearch off
    EXPECT_TRUE(Form->Image2->isVisibleTo(Form.get()));
    QTest::mouseDClick(Form->Image2, Qt::LeftButton); // no rows: nothing
    EXPECT_TRUE(opened.isEmpty());
    Search(QStringLiteral("сироп"));
    QTest::mouseDClick(Form->Image2, Qt::LeftButton);
    // Image1 is hidden at this point, yet QTest delivers the double click to the widget itself, so
    // its handler can be checked without turning the setting on.
    QTest::mouseDClick(Form->Image1, Qt::LeftButton);
    // These nine bytes are АСПИРИНКА, the first word of the current name АСПИРИНКА СИРОП; the
    // blank ends the run.
    const QString word = QStringLiteral("%C0%D1%CF%C8%D0%C8%CD%CA%C0");
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], QUrl(DrugSearchUrl1(word)));
    EXPECT_EQ(opened[1], QUrl(DrugSearchUrl2(word)));
    EXPECT_TRUE(Script->Shown.isEmpty());

    Form.reset();
    Vars->ShowVidalSearch = true;
    Open();
    EXPECT_TRUE(Form->Image1->isVisibleTo(Form.get()));
}

TEST_F(PriceListTools, PromotionWithoutDescriptionIsOneBoldLargerParagraph)
{
    AddRow({20, 9, QStringLiteral("АКЦИОННЫЙ СИРОП"), QStringLiteral("ОЗОН"), 5, 10, {}, {}, 1, 3});
    // The empty DESCRIPTION is the point of this row: the panel has to fall back to its stock
    // sentence.
    Exec("insert into ACTIONS (SUPPLIERID, ACTIONID, IMGID, DESCRIPTION) values (9, 3, 0, '')");
    Commit();
    Open();
    Search(QStringLiteral("акционный"));
    Form->TimerInfoTimer();
    const QString title = QStringLiteral("АКЦИЯ:");
    EXPECT_EQ(Form->RichEdit1->toPlainText(),
              title + QStringLiteral(" Товар участвует в акции, подробности узнавайте у продавца."));
    const int length = int(Form->RichEdit1->toPlainText().size());
    // The title has 6 characters, so the positions are 0 and 5 at its two ends, 7 just after the
    // blank that follows it, and the last character of the text. Testing the edges shows where the
    // red stops.
    for (int at : {0, int(title.size()) - 1, int(title.size()) + 1, length - 1}) {
        SCOPED_TRACE(at);
        const QTextCharFormat f = FormatAt(at);
        EXPECT_EQ(f.fontWeight(), QFont::Bold);
        EXPECT_DOUBLE_EQ(f.fontPointSize(), BaseSize() + 4);
        // Two truth values are compared, so the check works both ways: positions 0 and 5 must be
        // red, and 7 and the last one must not be.
        EXPECT_EQ(f.foreground().color() == QColor(255, 0, 0), at < title.size());
    }
    EXPECT_FALSE(Form->ImageInfo->isVisibleTo(Form.get())); // no picture file

    // A description of its own is the promotion's text.
    Exec("update ACTIONS set DESCRIPTION = 'Два по цене одного'");
    Commit();
    // The table was changed behind the open dataset, so the current record is read again before
    // the panel is refilled.
    Form->IBDataSetPrice->RefreshRecord();
    Form->TimerInfoTimer();
    EXPECT_EQ(Form->RichEdit1->toPlainText(), title + QStringLiteral(" Два по цене одного"));
}

TEST_F(PriceListTools, AdditionalInformationSkipsEmptyParagraphs)
{
    // Three kinds of emptiness are covered: NOTES holds only blanks, CONTRAINDICATIONS is null and
    // SYNONYMS is an empty string. None of them may leave a title without text in the panel.
    Exec("insert into DOPINFO (ID, GOODSID, NOTES, APPLICATION, CONTRAINDICATIONS, ACTION, STRUCTURE, SYNONYMS, "
         "FGROUP) values (50, 3, '  ', 'Простуда', null, 'Жаропонижающее', 'Кислота', '', 'Анальгетики')");
    Commit();
    Open();
    Search(QStringLiteral("сироп"));
    Form->TimerInfoTimer();
    // Four lines come from the filled DOPINFO columns. The name at the top and the producer at the
    // bottom are not in that insert; they belong to the price row.
    EXPECT_EQ(Form->RichEdit1->toPlainText(), QStringList({QStringLiteral("Наименование: АСПИРИНКА СИРОП"),
                                                           QStringLiteral("Показания: Простуда"),
                                                           QStringLiteral("Действие: Жаропонижающее"),
                                                           QStringLiteral("Состав: Кислота"),
                                                           QStringLiteral("Фармгруппа: Анальгетики"),
                                                           QStringLiteral("Производитель: ОЗОН")})
                                                  .join(QChar::ParagraphSeparator)
                                                  .replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
    // A title with its colon maroon, bold and 2 points larger; the text after it as before.
    const QTextBlock second = Form->RichEdit1->document()->findBlockByNumber(1);
    // "Показания:" has its colon at offset 9 and a blank at 10, so 9 is the last character of the
    // title and 11 the first of the text.
    const QTextCharFormat title = FormatAt(second.position() + 9);
    EXPECT_EQ(title.foreground().color(), QColor(128, 0, 0));
    EXPECT_EQ(title.fontWeight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(title.fontPointSize(), BaseSize() + 2);
    const QTextCharFormat text = FormatAt(second.position() + 11);
    EXPECT_NE(text.fontWeight(), QFont::Bold);
    EXPECT_NE(text.foreground().color(), QColor(128, 0, 0));
    EXPECT_NE(text.fontPointSize(), BaseSize() + 2);

    // No title: the text alone, unformatted; an empty text adds nothing.
    Form->RichEdit1->clear();
    Form->AddInfoLine(QString(), QStringLiteral("Только текст"));
    // With a blank text the title is dropped too, so neither call adds even an empty paragraph.
    Form->AddInfoLine(QStringLiteral("Пусто"), QStringLiteral(" "));
    Form->AddActionLine(QStringLiteral("Пусто"), QString());
    EXPECT_EQ(Form->RichEdit1->toPlainText(), QStringLiteral("Только текст"));
    EXPECT_NE(FormatAt(0).fontWeight(), QFont::Bold);
}

TEST_F(PriceListTools, PictureFileShownDamagedEmptyAndHandedToThePictureWindow)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The format is named explicitly, so it does not depend on the ending of the file name.
    ASSERT_TRUE(image.save(PicturePath(3), "JPG"));
    {
        // The inner block closes the file, which writes its bytes to disk before the form tries to
        // read it.
        QFile damaged(PicturePath(8));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        // The data starts with FF D8 like a JPEG and then turns into plain text: the file exists
        // but cannot be decoded.
        damaged.write("\xFF\xD8 not a picture");
    }
    struct {
        QWidget *Owner = nullptr;
        QSize Size;
        QString Name;
        int Calls = 0;
    } shown;
    TPriceListForOrderForm::HandOvers.ShowPicture = [&shown](QWidget *Owner, const QPixmap &Picture,
                                                            const QString &Name) {
        // The old count is read before the assignment replaces the whole structure, so Calls keeps
        // counting while the other fields hold the latest call.
        shown = {Owner, Picture.size(), Name, shown.Calls + 1};
    };
    Open();
    Search(QStringLiteral("сироп"));
    Form->TimerInfoTimer();
    EXPECT_TRUE(Form->ImageInfo->isVisibleTo(Form.get()));
    EXPECT_EQ(Form->ImageInfo->Picture().size(), QSize(40, 20));
    QTest::mouseDClick(Form->ImageInfo, Qt::LeftButton);
    EXPECT_EQ(shown.Calls, 1);
    EXPECT_EQ(shown.Owner, Form.get());
    EXPECT_EQ(shown.Size, QSize(40, 20));
    EXPECT_EQ(shown.Name, QStringLiteral("АСПИРИНКА СИРОП"));

    Search(QStringLiteral("собак"));
    Form->TimerInfoTimer();
    // A damaged file keeps the picture box visible but empty, whereas a row without a file hides
    // the box, as the promotion test checks.
    EXPECT_TRUE(Form->ImageInfo->isVisibleTo(Form.get()));
    EXPECT_TRUE(Form->ImageInfo->Picture().isNull());

    // A failing picture window is logged, without a box.
    TPriceListForOrderForm::HandOvers.ShowPicture = [](QWidget *, const QPixmap &, const QString &) {
        throw std::runtime_error("no window");
    };
    // The handler has to catch the exception itself and log it under its own name. If it escaped,
    // the test would fail at this call.
    Form->ImageInfoDblClick();
    EXPECT_TRUE(ErrorLogText().contains(QStringLiteral("ImageInfoDblClick")));
    EXPECT_TRUE(Script->Shown.isEmpty());
}

TEST_F(PriceListTools, StatusLineFollowsTheRowAndHiddenPanelStaysAsItWas)
{
    // The blanks around the name are deliberate: the status line must show it trimmed.
    AddRow({21, 7, QStringLiteral(" НОВИНКА КАПЛИ "), QStringLiteral("ЗАВОД"), 10, 10, QDate(2027, 3, 4)});
    // An empty PACKING must leave out the packing part of the status line altogether, and 12.5
    // must appear with a comma and two decimals, as 12,50.
    Exec("update PRICELIST set RPRICE = 12.5, PACKING = '' where ID = 21");
    Commit();
    Open();
    EXPECT_TRUE(Form->Panel1->isVisibleTo(Form.get()));
    Search(QStringLiteral("капли"));
    EXPECT_EQ(Form->Label3->text(),
              QStringLiteral("НОВИНКА КАПЛИ (ЗАВОД) Срок годности:04.03.2027 Цена реестра: 12,50 "));
    EXPECT_TRUE(Form->TimerInfo->isActive());
    // Here the real timer is awaited instead of calling its handler. It must stop after firing,
    // and the panel then stays empty because this row has no information to show, even though it
    // has a name and a producer.
    QTRY_VERIFY_WITH_TIMEOUT(!Form->TimerInfo->isActive(), 10000);
    EXPECT_EQ(Form->RichEdit1->toPlainText(), QString());

    // Panel off: the setting follows, only the status line changes.
    Form->RichEdit1->setPlainText(QStringLiteral("как было"));
    Form->DopInfo->trigger();
    EXPECT_FALSE(Vars->DopInfoShow);
    EXPECT_FALSE(Form->Panel1->isVisibleTo(Form.get()));
    Search(QStringLiteral("аспирин"));
    // The search may leave several rows, so the row is chosen by its ID. Moving to it must update
    // the status line even with the panel hidden.
    ASSERT_TRUE(Form->IBDataSetPrice->Locate("ID", 2));
    EXPECT_EQ(Form->Label3->text(), QStringLiteral("ТАБЛЕТКИ АСПИРИН (ФАРМСТАНДАРТ) Упаковка: уп "));
    Form->TimerInfoTimer();
    EXPECT_EQ(Form->RichEdit1->toPlainText(), QStringLiteral("как было"));

    // Shown again: filled at once.
    Form->DopInfo->trigger();
    EXPECT_TRUE(Vars->DopInfoShow);
    EXPECT_TRUE(Form->Panel1->isVisibleTo(Form.get()));
    // The marker is gone without a call to the timer handler, so switching the panel on refills it
    // by itself.
    EXPECT_EQ(Form->RichEdit1->toPlainText(), QString());
}

TEST_F(PriceListTools, ToolBarMenusAndPanelSwitches)
{
    QList<QAction *> reports;
    QStringList triggered;
    for (const char *text : {"Товары", "Поиск серий", "Печать ценников", "Отчет по приходу товаров", "Расхождения",
                             "Отложенный спрос", "Поиск в заказах"}) {
        // The actions get no parent, so they belong to the test, which deletes them at its end.
        // They must live through both openings of the form, since the callback returns the same
        // pointers each time.
        auto *a = new QAction(QString::fromUtf8(text));
        QObject::connect(a, &QAction::triggered, [&triggered, a] { triggered << a->text(); });
        reports << a;
    }
    TPriceListForOrderForm::HandOvers.ReportItems = [&reports] { return reports; };
    Vars->DeffShowButton = false;
    Open();

    const struct {
        QToolButton *Button;
        const char *Caption, *Hint;
    } buttons[] = {{Form->ToolButton1, "Расш.Фильтр", "Расширенный фильтр"},
                   {Form->ToolButton8, "Отчеты", "Открыть подбор из списка деффектуры"},
                   {Form->ToolButton5, "Доп. инфо", "Дополнительна информация о товаре"},
                   {Form->ToolButton3, "Группы", "Показать список групп товаров"},
                   {Form->ToolButton2, "Поставщики", "Выбор поставщиков"},
                   {Form->ToolButton4, "Опции", ""},
                   {Form->ToolButton7, "Печать", "Печать прайса"},
                   {Form->ToolButton6, "В заказ", "Вернуться в заказ"}};
    for (const auto &b : buttons) {
        EXPECT_EQ(b.Button->text(), QString::fromUtf8(b.Caption));
        if (*b.Hint) { // without a hint of its own the caption is shown
            EXPECT_EQ(b.Button->toolTip(), QString::fromUtf8(b.Hint)) << b.Caption;
        }
    }
    // The tool bar lays its buttons out when events are handled.
    QTRY_VERIFY_WITH_TIMEOUT(!Form->ToolButton8->isVisibleTo(Form.get()), 10000);
    EXPECT_TRUE(Form->ToolButton5->isVisibleTo(Form.get()));

    // Seven report items were handed over but only six follow the separator: "Отложенный спрос"
    // already stands above it and must not appear twice.
    EXPECT_EQ(MenuTexts(Form->DefPopupMenu),
              (QStringList{QStringLiteral("Деффектура"), QStringLiteral("Отложенный спрос"), QString(),
                           QStringLiteral("Товары"), QStringLiteral("Поиск серий"), QStringLiteral("Печать ценников"),
                           QStringLiteral("Отчет по приходу товаров"), QStringLiteral("Расхождения"),
                           QStringLiteral("Поиск в заказах")}));
    // The menu holds the very action that was handed over, so triggering it reaches the lambda
    // connected above.
    Form->DefPopupMenu->actions().last()->trigger();
    EXPECT_EQ(triggered, QStringList{QStringLiteral("Поиск в заказах")});
    EXPECT_EQ(MenuTexts(Form->PricePopupMenu), (QStringList{QStringLiteral("Настройка"), QStringLiteral("Печать"),
                                                            QStringLiteral("Поставщики"), QStringLiteral("Копировать")}));

    // Options panel switch and its setting.
    EXPECT_TRUE(Form->PanelOptions->isVisibleTo(Form.get()));
    // Triggering flips the switch from on to off. The new state goes into Vars, which is why the
    // form opened later in this test starts with the panel hidden.
    Form->SpowSetUpPanel->trigger();
    EXPECT_FALSE(Vars->SpowSetUpPanel);
    EXPECT_FALSE(Form->PanelOptions->isVisibleTo(Form.get()));
    EXPECT_TRUE(Form->ToolButton4->isCheckable() && !Form->ToolButton4->isChecked());

    // Copy puts the trimmed name on the clipboard.
    Search(QStringLiteral("сироп"));
    Form->CopyToCb->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("АСПИРИНКА СИРОП"));

    // Print: the grid's preview with the header.
    QString previewClass;
    // The answer has to be prepared before Print is triggered, because the preview is shown and
    // closed within that call. Rejecting it prints nothing.
    Script->AnswerDialog([&previewClass](QDialog &d) {
        previewClass = QString::fromLatin1(d.metaObject()->className());
        return int(QDialog::Rejected);
    });
    Form->Print->trigger();
    EXPECT_EQ(previewClass, QStringLiteral("QPrintPreviewDialog"));
    EXPECT_EQ(Form->PrintDBGridEh1.CenterHeader, QStringList{QStringLiteral("Прайс лист")});
    EXPECT_EQ(Form->PrintDBGridEh1.DBGridEh, Form->DBGridEh1);

    // Shown again with the settings as they now stand.
    Form.reset();
    Vars->DeffShowButton = true;
    Open();
    QTRY_VERIFY_WITH_TIMEOUT(Form->ToolButton8->isVisibleTo(Form.get()), 10000);
    EXPECT_FALSE(Form->PanelOptions->isVisibleTo(Form.get()));
    // A QAction that is destroyed removes itself from the menus holding it, so the actions can be
    // deleted while the form is still open.
    qDeleteAll(reports);
}

TEST_F(PriceListTools, ScaleEditButtonsReloadTheEditedScale)
{
    Exec("insert into SCALE_HEADER (ID, NAME) values (1, 'Обычная')");
    Exec("insert into SCALE_BODY (ID, SCALEID, DLIMIT, ULIMIT, \"PERCENT\") values (1, 1, 0, 1000, 50)");
    Commit();
    QList<int> edited;
    // This callback plays the part of the scale editor: it changes the percentage in the table and
    // commits, leaving the form to notice that its scale must be read again.
    TPriceListForOrderForm::HandOvers.EditScale = [&](QWidget *Owner, int ID) {
        EXPECT_EQ(Owner, Form.get());
        edited << ID;
        Exec("update SCALE_BODY set \"PERCENT\" = 100 where SCALEID = :S", {{"S", ID}});
        Commit();
    };
    Open();
    Form->SpeedButton2Click(); // no scale picked: nothing
    Form->SpeedButton4Click();
    EXPECT_TRUE(edited.isEmpty());
    // The scale is found by its ID, stored as item data, so its place in the list does not matter.
    Form->DBLookupComboboxEh1->setCurrentIndex(Form->DBLookupComboboxEh1->findData(1));
    Search(QStringLiteral("сироп"));
    // A markup of 50 percent gives 12, which fits a base price of 8: 8 * 1.5 = 12. After the edit
    // to 100 percent the same row must give 8 * 2 = 16.
    EXPECT_DOUBLE_EQ(Field("APTPRICE").toDouble(), 12.0);
    Form->SpeedButton2->click();
    EXPECT_EQ(edited, QList<int>{1});
    // No new search is made after the click, so the changed price shows that the button itself
    // reloads the scale and recalculates the current row.
    EXPECT_DOUBLE_EQ(Field("APTPRICE").toDouble(), 16.0);
}

TEST_F(PriceListTools, SearchFieldFrameBlinksOnlyWhenEnabled)
{
    Vars->BlinkingEnabled = false;
    Open();
    // The timer runs even with blinking disabled, so a changed setting takes effect at the next
    // tick without reopening the form.
    EXPECT_TRUE(Form->TimerBlinking->isActive());
    Form->TimerBlinkingTimer();
    EXPECT_FALSE(Form->BlinkFrameShown());
    Vars->BlinkingEnabled = true;
    Vars->BlinkingColor = 0x00FF00;
    // Each enabled tick flips the frame: on, off, on. The running timer cannot slip in a tick of
    // its own between these calls, because no events are handled here.
    Form->TimerBlinkingTimer();
    EXPECT_TRUE(Form->BlinkFrameShown());
    EXPECT_EQ(Form->BlinkColor, 0x00FF00);
    Form->TimerBlinkingTimer();
    EXPECT_FALSE(Form->BlinkFrameShown());
    EXPECT_NE(Form->BlinkColor, 0x00FF00);
    Form->TimerBlinkingTimer();
    EXPECT_TRUE(Form->BlinkFrameShown());
}

TEST_F(PriceListTools, ShortageAndDemandListsSearchThisWindow)
{
    Open();
    // The old text is there to show that opening the list clears the search field.
    Form->Edit1->setText(QStringLiteral("старое"));
    Form->deffect->trigger();
    ASSERT_NE(DeffListForm, nullptr);
    EXPECT_TRUE(Form->Edit1->text().isEmpty());
    EXPECT_EQ(DeffListForm->parent(), Form.get());
    EXPECT_TRUE(DeffListForm->isVisible());
    TDeffListForm *first = DeffListForm;
    Form->deffect->trigger();
    // The second trigger must reuse the open list; a second one would leave two windows behind a
    // single global pointer.
    EXPECT_EQ(DeffListForm, first); // one instance

    // A shortage entry sent from the list runs this window's search.
    ASSERT_TRUE(DeffListForm->AddString(QStringLiteral("АСПИРИНКА СИРОП 100МЛ"), QString(), 0, 2, 0, QString()));
    // The new entry has to be in the displayed list before it can be the current row that is sent.
    DeffListForm->RefreshList();
    DeffListForm->SendCurrentRow();
    // Only the first word of the entry is used for the search. The full text with "100МЛ" is not
    // in the name АСПИРИНКА СИРОП, while the first word finds row 3.
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("АСПИРИНКА"));
    EXPECT_EQ(Ids(), QList<int>{3});

    Form->SprosFormShow->trigger();
    ASSERT_NE(SprosListForm, nullptr);
    EXPECT_EQ(SprosListForm->parent(), Form.get());
    EXPECT_TRUE(SprosListForm->isVisible());
    // The field held АСПИРИНКА from the search above, so this shows that the demand list clears it
    // as well.
    EXPECT_TRUE(Form->Edit1->text().isEmpty());

    // Back to the order closes the shortage list.
    Form->GoToOrderExecute();
    // The pointer is polled while events run, since the list may be destroyed only after the call
    // has returned.
    QTRY_VERIFY_WITH_TIMEOUT(DeffListForm == nullptr, 10000);
}
