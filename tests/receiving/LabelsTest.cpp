/*
 * Checks the price labels, stickers and rack cards of the receiving module, from the text rules up
 * to the printed page. The first group of tests builds label records by hand and needs no database
 * rows: it covers price and document texts, sorting, paging and positions. The second group fills
 * a small set of goods, prices and invoices, drives the label list form through scripted dialog
 * answers, and inspects the records, pages and dialogs that come out. Layout checks share one
 * helper that measures the prepared report, then writes it to PDF and reads the words back. Forms
 * are reached through global pointers, so the tests also check when those pointers become null.
 */
#include "receiving/GoodsListForLabelsFormUnit.h"
#include "receiving/PFLabelsUnit.h"
#include "receiving/PFRackCardUnit.h"
#include "receiving/DocsShowFormUnit.h"
#include "receiving/NaklDocFormUnit.h"
#include "receiving/NaklDocPrintUnit.h"

#include "NaklFixture.h"
#include "core/GlobalVarsUnit.h"
#include "core/report/ReportPainter.h"
#include "support/PdfWords.h"
#include "support/TypedInputs.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QListWidget>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

namespace {
// Items of one kind in the detail band of a page.
int Count(const TReportPage &page, TReportItem::Kind kind)
{
    int n = 0;
    for (const TReportItem *item : page.BandItems(TBandKind::Detail))
        n += item->Type == kind;
    return n;
}

// A price left at 0 gives a label without price text, as the zero case in PriceText shows, so
// tests of order or names can omit it.
TLabelsForPtint Label(const QString &supplier, const QString &goods, double price = 0)
{
    TLabelsForPtint l;
    l.SupplierName = supplier;
    l.GoodsName = goods;
    l.Price = price;
    return l;
}

// A text box of a label: its place from the label's top-left corner, its largest font, and whether
// its text stands on one line.
struct TLabelBox {
    QRectF Rect;
    double FontSize;
    // When false the text may wrap or hold its own line break, and just its total height and the
    // width of its lines are checked.
    bool OneLine;
};

// Every text of the labels (CellWidth x CellHeight, from the page's 10 mm margin corner) lies inside
// its box and fits it whole at its font, as laid out; and the printed PDF, read back, shows each
// text whole, word by word, inside its box. Returns the texts' font sizes by text.
QHash<QString, double> ExpectWholeInsideTheirBoxes(const TReportDocument &Doc, double CellWidth, double CellHeight,
                                                   const QList<TLabelBox> &Boxes)
{
    // Keyed by text, so a text that stands on several labels keeps the size of the last one
    // visited.
    QHash<QString, double> sizes;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("labels.pdf"));
    QString error;
    // EXPECT, not ASSERT, because a Google Test ASSERT returns without a value and cannot be used
    // in a function that returns a hash.
    EXPECT_TRUE(Report::WritePdf(Doc, pdf, &error)) << error.toStdString();
    const TPdfText printed = PdfWords(pdf);
    EXPECT_TRUE(printed.Error.isEmpty()) << printed.Error.toStdString();
    // The pool of printed words not yet matched to a text. Words are taken out as they are
    // claimed, so whatever remains at the end was printed where no text should be.
    QList<TPdfWord> unread = printed.Words;
    // Report rectangles are in millimetres while the words read from the PDF are measured in
    // points, so areas are converted before they are compared.
    const auto pt = [](const QRectF &mm) {
        return QRectF(MmToPt(mm.left()), MmToPt(mm.top()), MmToPt(mm.width()), MmToPt(mm.height()));
    };
    for (int p = 0; p < Doc.Pages.size(); ++p)
        for (const TReportItem *item : Doc.Pages[p].BandItems(TBandKind::Detail)) {
            if (item->Type != TReportItem::Kind::Text || item->Text.isEmpty())
                continue;
            const std::string what = item->Text.toStdString();
            // Finds the corner of the label that holds the item. A text at 56.9 mm with 46 mm
            // cells gives floor(46.9 / 46) = 1, so the corner is at 56 mm and the text lies 0.9 mm
            // inside its label.
            const QPointF corner(10 + std::floor((item->Rect.left() - 10) / CellWidth) * CellWidth,
                                 10 + std::floor((item->Rect.top() - 10) / CellHeight) * CellHeight);
            const QRectF place = item->Rect.translated(-corner);
            const TLabelBox *box = nullptr;
            // The tiny margin absorbs floating-point error from subtracting the corner. The loop
            // runs on after a match, so a text that lies in two boxes is judged by the later one
            // in the list.
            for (const TLabelBox &b : Boxes)
                if (b.Rect.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(place))
                    box = &b;
            // The words of a text skipped here stay in the pool, so they are reported a second
            // time at the end.
            if (!box) {
                ADD_FAILURE() << what << ": outside every box";
                continue;
            }
            sizes[item->Text] = item->Font.Size;
            EXPECT_LE(item->Font.Size, box->FontSize) << what;
            // Laid out: the lines it is painted in hold every word whole and fit the box.
            const QStringList lines = Report::TextLines(*item);
            // Line breaks and repeated spaces count as one space on both sides. A word split
            // between two lines would gain a space in the middle and fail, as would a word that
            // was cut off.
            EXPECT_EQ(lines.join(QLatin1Char(' ')).simplified(), item->Text.simplified()) << what;
            if (box->OneLine) {
                EXPECT_EQ(lines.size(), 1) << what;
            }
            // Padding is taken off twice, for the left and the right edge, since the line has to
            // fit the space between them.
            for (const QString &line : lines)
                EXPECT_LE(Report::TextWidth(line, item->Font), item->Rect.width() - 2 * item->Padding)
                    << what << ": " << line.toStdString();
            EXPECT_LE(Report::TextHeight(*item), item->Rect.height()) << what;
            // Printed: its words, in reading order, are its text, each inside its box.
            const QRectF area = pt(item->Rect);
            // A word belongs to a text when its centre lies in the item's exact rectangle; its
            // whole outline may then reach 0.3 mm beyond that.
            const QRectF bounds = pt(item->Rect.adjusted(-0.3, -0.3, 0.3, 0.3));
            QList<TPdfWord> words;
            // Runs backwards so that takeAt does not shift the indexes still to be visited, and
            // prepends so that the words keep their original order. Report pages count from 0 and
            // PDF words from page 1, hence p + 1.
            for (qsizetype i = unread.size() - 1; i >= 0; --i)
                if (unread[i].Page == p + 1 && area.contains(unread[i].Box.center()))
                    words.prepend(unread.takeAt(i));
            std::sort(words.begin(), words.end(), [](const TPdfWord &a, const TPdfWord &b) {
                // Tops that differ by at most 1 point count as the same line and are ordered from
                // left to right; otherwise the higher word comes first.
                return qAbs(a.Box.top() - b.Box.top()) > 1 ? a.Box.top() < b.Box.top() : a.Box.left() < b.Box.left();
            });
            QString read;
            for (const TPdfWord &w : words) {
                read += w.Text;
                EXPECT_TRUE(bounds.contains(w.Box)) << what << ": " << w.Text.toStdString() << " printed out of its box";
                if (box->OneLine) {
                    // After sorting, the first word is the topmost, so a word more than about a
                    // point lower means that the text wrapped in print.
                    EXPECT_NEAR(w.Box.top(), words.first().Box.top(), 1) << what;
                }
            }
            // The words were joined without spaces, so the expected text loses its spaces and line
            // breaks too: "1 234-50 Руб." is compared as "1234-50Руб.".
            EXPECT_EQ(read, QString(item->Text).remove(QRegularExpression(QStringLiteral("\\s")))) << what;
        }
    for (const TPdfWord &w : unread)
        ADD_FAILURE() << w.Text.toStdString() << " printed outside every text";
    return sizes;
}
} // namespace

// For the functions and forms that work on label records given to them directly. It sets just the
// formats that the expected strings depend on.
class LabelTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These settings are shared by the whole program. With the comma as the decimal mark, the
        // hyphen in "1 234-50" can come only from the label code, and PriceText checks afterwards
        // that the comma is still there.
        FormatSettings().DecimalSeparator = QLatin1Char(',');
        FormatSettings().ThousandSeparator = QLatin1Char(' ');
        FormatSettings().ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    }
};

TEST_F(LabelTextTest, PriceText)
{
    // Price, no-price flag, expected text. Either a zero price or the flag gives an empty text, so
    // 99 with the flag set prints nothing. A price below one rouble keeps its zero: 0.5 becomes
    // "0-50 Руб.".
    const QList<std::tuple<double, bool, QString>> cases = {
        {1234.5, false, "1 234-50 Руб."}, {0.5, false, "0-50 Руб."},       {1000, false, "1 000-00 Руб."},
        {1234567.891, false, "1 234 567-89 Руб."}, {12.345, false, "12-35 Руб."}, {0, false, ""},
        {99, true, ""},
        // A price typed with half a kopeck is printed as it rounds: 2.345 is stored below the half.
        {2.345, false, "2-35 Руб."}, {8.675, false, "8-68 Руб."},
    };
    for (const auto &[price, noPrice, text] : cases)
        EXPECT_EQ(LabelPriceText(price, noPrice), text) << price;
    // The workstation's own decimal mark is left alone.
    EXPECT_EQ(FormatSettings().DecimalSeparator, QLatin1Char(','));
}

TEST_F(LabelTextTest, DocumentLines)
{
    TLabelsForPtint l;
    // The padding around the supplier and the incoming number has to be trimmed, since the
    // expected lines hold neither.
    l.SupplierName = "  Протек ";
    l.DocNom = 17;
    l.DocDate = QDate(2026, 3, 2);
    l.InNom = " СФ-9 ";
    l.InDate = QDate(2026, 3, 1);
    l.OrderDate = QDate(2026, 2, 27);
    TLabelsForPtint noInNom = l;
    // A blank incoming number counts as missing. When incoming numbers are switched on, the result
    // is an empty line, not a return to the document's own number 17.
    noInNom.InNom = "  ";
    TLabelsForPtint noDoc = l;
    noDoc.DocNom = 0;
    TLabelsForPtint orderNoDate = l;
    // With no order date the price label prints 30.12.1899, which is day zero of the OLE date
    // scale, instead of dropping the date.
    orderNoDate.OrderDate = QDate();
    // label, from order, incoming number on: price label line, sticker line
    const QList<std::tuple<TLabelsForPtint, bool, bool, QString, QString>> cases = {
        {l, true, false, "Протек от 27.02.2026", "СФ №: 17\nот 02.03.2026"},
        {l, true, true, "Протек от 27.02.2026", "СФ №: СФ-9\nот 01.03.2026"},
        {orderNoDate, true, false, "Протек от 30.12.1899", "СФ №: 17\nот 02.03.2026"},
        {l, false, true, "СФ №: СФ-9 от 01.03.2026", "СФ №: СФ-9\nот 01.03.2026"},
        {noInNom, false, true, "", ""},
        {l, false, false, "СФ №: 17 от 02.03.2026", "СФ №: 17\nот 02.03.2026"},
        {noDoc, false, false, "", ""},
    };
    // Printed with a failure to tell which row of the table broke.
    int i = 0;
    for (const auto &[label, fromOrder, inNom, text, sticker] : cases) {
        // From an order, the price label shows supplier and order date whatever the incoming
        // number setting is. The sticker function takes no order flag, so its text depends on the
        // incoming number setting alone.
        EXPECT_EQ(LabelDocText(label, fromOrder, inNom), text) << i;
        EXPECT_EQ(StickerDocText(label, inNom), sticker) << i;
        ++i;
    }
}

TEST_F(LabelTextTest, SortBySupplierThenGoodsByCharacterCodes)
{
    // " Катрен" with its leading space has to sort together with "Катрен". If the space counted,
    // "Бинт" would come before "Анальгин", as a space precedes the letters.
    QList<TLabelsForPtint> labels = {Label("Протек", "аспирин"), Label(" Катрен", "Бинт"), Label("Протек", "Аспирин"),
                                     Label("Катрен", "Анальгин"), Label("Протек", "Аспирин Кардио"),
                                     Label("", "Йод")};
    SortLabels(labels);
    QStringList order;
    for (const TLabelsForPtint &l : labels)
        order << l.SupplierName.trimmed() + "/" + l.GoodsName;
    // Capitals before small letters in code page 1251; a text that begins another comes first.
    EXPECT_EQ(order, QStringList({"/Йод", "Катрен/Анальгин", "Катрен/Бинт", "Протек/Аспирин", "Протек/Аспирин Кардио",
                                  "Протек/аспирин"}));
}

TEST_F(LabelTextTest, PriceLabelPagesAndPlaces)
{
    QList<TLabelsForPtint> labels;
    // A page holds 6 x 7 = 42 labels, so 43 leave exactly one for the second page. The two-digit
    // names keep text order and number order the same, which the position checks below rely on.
    for (int i = 0; i < 43; ++i) {
        TLabelsForPtint l = Label("Протек", QString("Товар %1").arg(i, 2, 10, QLatin1Char('0')), 1234.5);
        l.PointName = " Аптека 1 ";
        l.DocNom = 5;
        l.DocDate = QDate(2026, 3, 2);
        labels << l;
    }
    TPFLabelsForm form;
    form.SetLabels(&labels);
    const TReportDocument doc = form.Prepare();
    ASSERT_EQ(doc.Pages.size(), 2);
    EXPECT_TRUE(doc.Pages[0].Setup.Landscape());
    // Left one past the last index, 42, once the labels have been laid out.
    EXPECT_EQ(form.LabelIndex, 43);
    const TReportPage &first = doc.Pages[0];
    EXPECT_EQ(first.Texts(TBandKind::Detail).count("1 234-50 Руб."), 42);
    EXPECT_EQ(doc.Pages[1].Texts(TBandKind::Detail).count("1 234-50 Руб."), 1);
    EXPECT_EQ(Count(first, TReportItem::Kind::Frame), 84); // the frame and the price box of each label
    EXPECT_EQ(first.Texts(TBandKind::Detail).count("Аптека 1"), 42);
    EXPECT_EQ(first.Texts(TBandKind::Detail).count("СФ №: 5 от 02.03.2026"), 42);

    // Six across from the left margin, 46 mm apart; seven rows 26.5 mm apart.
    const TReportItem *a = first.FindText("Товар 00");
    const TReportItem *b = first.FindText("Товар 01");
    const TReportItem *g = first.FindText("Товар 06");
    const TReportItem *last = first.FindText("Товар 41");
    ASSERT_TRUE(a && b && g && last);
    // The page margin of 10 mm plus the offset of the name inside its label.
    EXPECT_NEAR(a->Rect.left(), 10 + 0.9, 1e-6);
    EXPECT_NEAR(a->Rect.top(), 10 + 4.4, 1e-6);
    EXPECT_NEAR(b->Rect.left() - a->Rect.left(), 46.0, 1e-6);
    EXPECT_NEAR(g->Rect.top() - a->Rect.top(), 26.5, 1e-6);
    EXPECT_NEAR(g->Rect.left(), a->Rect.left(), 1e-6);
    // Index 41 is 6 x 6 + 5, the last place in the seventh row, so it lies six row steps below the
    // first.
    EXPECT_NEAR(last->Rect.top() - a->Rect.top(), 6 * 26.5, 1e-6);
    EXPECT_TRUE(a->Font.Bold);
    EXPECT_DOUBLE_EQ(a->Font.Size, 11);
    const TReportItem *price = first.FindText("1 234-50 Руб.");
    EXPECT_DOUBLE_EQ(price->Font.Size, 16);
    EXPECT_NEAR(price->Rect.top(), 10 + 14.2, 1e-6);

    // Printing again starts from the first label; no price when asked.
    form.NoPrice = true;
    // The same form is used again while LabelIndex stands at 43. Unless Prepare began anew, no
    // label would be left for this document.
    const TReportDocument again = form.Prepare();
    EXPECT_EQ(again.Pages.size(), 2);
    EXPECT_FALSE(again.Pages[0].Texts().contains("1 234-50 Руб."));
    EXPECT_TRUE(again.Pages[0].Texts().contains("Товар 00"));
}

// Prices up to 99 999 999,99 on one line and names of three lines and more, whole inside their
// boxes on price labels and stickers: at the layouts' font sizes, smaller only where they must.
TEST_F(LabelTextTest, PricesAndNamesStayWholeInsideTheirBoxes)
{
    const QStringList names = {
        QStringLiteral("Анальгин"),
        QStringLiteral("Амоксициллин+Клавулановая кислота таб. покр. пленочной обол. 875 мг+125 мг №14"),
        QStringLiteral("Ацетилсалициловая кислота+Магния гидроксид таблетки покрытые пленочной оболочкой "
                       "150 мг+30,39 мг №100 во флаконе полимерном"),
    };
    // From a price that fits easily to the longest one; each is paired with each name, which makes
    // twelve labels.
    const QList<double> prices = {999.99, 1234.5, 12450, 99999999.99};
    QList<TLabelsForPtint> labels;
    for (const QString &name : names)
        for (double price : prices) {
            TLabelsForPtint l = Label(QStringLiteral("Протек"), name, price);
            l.PointName = QStringLiteral("Аптека 1");
            l.DocNom = 5;
            l.DocDate = QDate(2026, 3, 2);
            labels << l;
        }

    TPFLabelsForm priceLabels;
    priceLabels.SetLabels(&labels);
    // The boxes from top to bottom are the point, the goods name, the price and the document line.
    // The price alone must stay on one line, so a long one has to shrink instead of wrapping.
    const QHash<QString, double> labelSizes = ExpectWholeInsideTheirBoxes(
        priceLabels.Prepare(), 46.0, 26.5,
        {{QRectF(0.8, 0.8, 44.7, 4.0), 8, false},
         {QRectF(0.9, 4.4, 44.7, 9.8), 11, false},
         {QRectF(0.9, 14.2, 44.7, 8.2), 16, true},
         {QRectF(0.8, 22.8, 44.7, 2.9), 6, false}});
    // What fits keeps the layout's size.
    EXPECT_EQ(labelSizes.value(QStringLiteral("Анальгин")), 11);
    EXPECT_EQ(labelSizes.value(QStringLiteral("12 450-00 Руб.")), 16);
    EXPECT_EQ(labelSizes.value(QStringLiteral("Аптека 1")), 8);
    // The same price box keeps 16 for "12 450-00 Руб.", so the reduction has to depend on the text
    // and not be applied to the whole sheet.
    EXPECT_LT(labelSizes.value(QStringLiteral("99 999 999-99 Руб.")), 16);
    EXPECT_LT(labelSizes.value(names[1]), 11);

    TPFLabels1Form stickers;
    stickers.SetLabels(&labels);
    // A sticker has two boxes, a price on one line and a document text on two. At 21.3 mm the
    // price box is less than half as wide as on a price label, so "12 450-00 Руб." already has to
    // shrink here.
    const QHash<QString, double> stickerSizes = ExpectWholeInsideTheirBoxes(
        stickers.Prepare(), 23.0, 11.1,
        {{QRectF(1.0, 0.4, 21.3, 4.6), 10, true}, {QRectF(0.8, 5.3, 21.4, 5.4), 6, false}});
    EXPECT_EQ(stickerSizes.value(QStringLiteral("999-99 Руб.")), 10);
    EXPECT_EQ(stickerSizes.value(QStringLiteral("СФ №: 5\nот 02.03.2026")), 6);
    EXPECT_LT(stickerSizes.value(QStringLiteral("12 450-00 Руб.")), 10);
}

TEST_F(LabelTextTest, StickerPages)
{
    QList<TLabelsForPtint> labels;
    // Twelve across and seventeen down make 204 stickers, so the 205th opens the second page.
    for (int i = 0; i < 205; ++i) {
        TLabelsForPtint l = Label("Протек", "Товар", 0.5);
        l.DocNom = 5;
        l.DocDate = QDate(2026, 3, 2);
        labels << l;
    }
    TPFLabels1Form form;
    form.SetLabels(&labels);
    const TReportDocument doc = form.Prepare();
    ASSERT_EQ(doc.Pages.size(), 2);
    const TReportPage &first = doc.Pages[0];
    EXPECT_EQ(first.Texts(TBandKind::Detail).count("0-50 Руб."), 204);
    EXPECT_EQ(first.Texts(TBandKind::Detail).count("СФ №: 5\nот 02.03.2026"), 204);
    EXPECT_FALSE(first.Texts().contains("Товар")); // no goods name on a sticker
    EXPECT_EQ(doc.Pages[1].Texts(TBandKind::Detail).count("0-50 Руб."), 1);
    // Twelve across 23 mm apart; the 13th starts the second row 11.1 mm lower.
    QList<const TReportItem *> prices;
    // The stickers carry identical texts, so a search by text could not tell them apart; they are
    // collected in band order and addressed by index.
    for (const TReportItem *item : first.BandItems(TBandKind::Detail))
        if (item->Text == "0-50 Руб.")
            prices << item;
    EXPECT_NEAR(prices[1]->Rect.left() - prices[0]->Rect.left(), 23.0, 1e-6);
    EXPECT_NEAR(prices[12]->Rect.top() - prices[0]->Rect.top(), 11.1, 1e-6);
    // Index 203 is 16 x 12 + 11, the last sticker of the seventeenth row, sixteen steps below the
    // first.
    EXPECT_NEAR(prices[203]->Rect.top() - prices[0]->Rect.top(), 16 * 11.1, 1e-6);
}

// Adds the database side: a second point, three goods, their retail prices and invoice 5 with two
// lines. The tests count on these rows, so a change here shifts expected prices, label counts and
// card counts further down.
class LabelsTest : public NaklFixture {
protected:
    void SetUp() override
    {
        // The base class goes first, because the rows and settings below are added on top of what
        // it prepares.
        NaklFixture::SetUp();
        FormatSettings().ThousandSeparator = QLatin1Char(' ');
        AddPoint(2, "Аптека 2");
        AddGoods(10, 1, "A1", "Цитрамон", "Фармстандарт");
        AddGoods(11, 2, "B2", "Бинт", "Навтекс");
        // Goods 12 gets no retail price and no line on invoice 5. The tests for empty labels and
        // for missing prices depend on both.
        AddGoods(12, 1, "C3", "Аспирин", "Байер");
        const QDateTime t(QDate(2026, 3, 1), QTime(10, 0));
        // One day older than the next price of the same goods, so 1234.5 is the current one and 10
        // must not show up on a label.
        AddRetailPrice(1, 10, t.addDays(-1), 10);
        AddRetailPrice(2, 10, t, 1234.5);
        AddRetailPrice(3, 11, t, 7);
        AddRetailPrice(4, 11, t, 8.25); // same time: the higher ID is current
        AddNakl(5, 17, QDate(2026, 3, 2), 1, 1, " СФ-99 ", QDate(2026, 3, 1));
        AddLine(1, 5, 10, 3, 100, 300, "S1");
        AddLine(2, 5, 11, 1, 5, 5);
    }
    void TearDown() override
    {
        // The form goes before the base class takes its fixture down. If the test has already
        // deleted it, or never opened it, the pointer is null and the delete does nothing.
        delete Form.data();
        NaklFixture::TearDown();
    }
    TGoodsListForLabelsForm *Open()
    {
        // The form has no parent to delete it, so TearDown does. The global pointer is set as
        // well, because the program finds the open list through it.
        Form = GoodsListForLabelsForm = new TGoodsListForLabelsForm(nullptr);
        return Form;
    }
    static QStringList Items(const QListWidget *list)
    {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
        return items;
    }
    // A guarded pointer: it turns null when the form is destroyed elsewhere, which keeps TearDown
    // from deleting it twice.
    QPointer<TGoodsListForLabelsForm> Form;
};

TEST_F(LabelsTest, DefaultPointAndEntryTexts)
{
    TGoodsListForLabelsForm *f = Open();
    EXPECT_EQ(f->PointID(), 1);
    EXPECT_FALSE(f->FromOrder);
    // The name is trimmed for the list and an omitted count means 1. Adding the same goods again
    // makes a second entry and does not raise the first one's count.
    f->AddGoods(10, "  Цитрамон  ", 5);
    f->AddGoods(10, "Цитрамон", 5, 3);
    EXPECT_EQ(Items(f->ListBox1), QStringList({"Цитрамон ( 1 шт. )", "Цитрамон ( 3 шт. )"}));
    f->SetPointID(2);
    EXPECT_EQ(f->DBLookupComboBoxPoint->currentText(), "Аптека 2");
}

TEST_F(LabelsTest, LabelRecordsOfInvoiceAndGoodsEntries)
{
    TGoodsListForLabelsForm *f = Open();
    f->OrderNom = 44;
    f->OrderDate = QDate(2026, 2, 20);
    f->AddGoods(10, "Цитрамон", 5, 2);   // invoice entry
    f->AddGoods(11, "Бинт", 0, 1);       // goods entry
    f->AddGoods(12, "Аспирин", 5, 1);    // not on that invoice: empty texts
    f->AddGoods(12, "Аспирин", 0, 0);    // no label
    f->AddGoods(12, "Аспирин", 0, -2);   // no label
    const QList<TLabelsForPtint> labels = f->BuildLabels();
    // An entry yields as many records as its count, and zero or negative counts yield none: 2 + 1
    // + 1 + 0 + 0 = 4.
    ASSERT_EQ(labels.size(), 4);
    // Sorted by supplier, then goods: the empty one first, then Катрен, then Протек.
    EXPECT_EQ(labels[0].GoodsName, "");
    // The goods have no line on invoice 5, yet the entry still takes a label: no name and a zero
    // price, but with the point filled in.
    EXPECT_EQ(labels[0].Price, 0);
    EXPECT_EQ(labels[0].PointName, "Аптека 1");
    EXPECT_EQ(labels[1].SupplierName, "Катрен");
    EXPECT_EQ(labels[1].Price, 8.25);
    // The form's order number and date go to the goods entry. The invoice entry has its document
    // number instead, and its OrderNom stays 0.
    EXPECT_EQ(labels[1].OrderNom, 44);
    EXPECT_EQ(labels[1].OrderDate, QDate(2026, 2, 20));
    EXPECT_EQ(labels[1].DocNom, 0);
    const TLabelsForPtint &c = labels[2];
    EXPECT_EQ(c.SupplierName, "Протек");
    EXPECT_EQ(c.GoodsName, "Цитрамон");
    EXPECT_EQ(c.Price, 1234.5);
    EXPECT_EQ(c.DocNom, 17);
    EXPECT_EQ(c.DocDate, QDate(2026, 3, 2));
    EXPECT_EQ(c.InNom.trimmed(), "СФ-99");
    EXPECT_EQ(c.InDate, QDate(2026, 3, 1));
    EXPECT_EQ(c.Sery, "S1");
    EXPECT_EQ(c.OrderNom, 0);
    EXPECT_EQ(labels[3].GoodsName, "Цитрамон");

    // The printed labels: the goods entry shows no document line, the invoice one its own number.
    TPFLabelsForm pf;
    pf.SetLabels(&labels);
    const QStringList texts = pf.Prepare().Pages.value(0).Texts(TBandKind::Detail);
    EXPECT_EQ(texts.count("1 234-50 Руб."), 2);
    EXPECT_EQ(texts.count("8-25 Руб."), 1);
    EXPECT_EQ(texts.count("СФ №: 17 от 02.03.2026"), 2);
    // Prepare reads this setting on each run, so the same form with the same records now prints
    // the incoming number.
    GlobalVars->inNomToLabels = true;
    EXPECT_EQ(pf.Prepare().Pages.value(0).Texts(TBandKind::Detail).count("СФ №: СФ-99 от 01.03.2026"), 2);
    pf.FromOrder = true;
    EXPECT_EQ(pf.Prepare().Pages.value(0).Texts(TBandKind::Detail).count("Катрен от 20.02.2026"), 1);
}

TEST_F(LabelsTest, PrintingOpensThePreviewOnlyWithLabels)
{
    Dialogs::TScriptedDialogs dialogs;
    TGoodsListForLabelsForm *f = Open();
    // An empty list, and then a list whose single entry has a count of 0, both end without a
    // dialog.
    f->PrintExecute(0);
    f->AddGoods(10, "Цитрамон", 5, 0);
    f->PrintExecute(1);
    EXPECT_TRUE(dialogs.Shown.isEmpty());
    f->AddGoods(10, "Цитрамон", 5, 1);
    // The argument picks the layout: 0 prints price labels and 1 prints stickers.
    f->PrintExecute(0);
    f->PrintExecute(1);
    ASSERT_EQ(dialogs.Shown.size(), 2);
    EXPECT_EQ(dialogs.Shown[0].kind, Dialogs::Kind::Modal);
    EXPECT_EQ(dialogs.Shown[0].caption, "Ценники");
    EXPECT_EQ(dialogs.Shown[1].caption, "Этикетки");
    // Both preview forms are gone once their dialogs have closed, while the list keeps its
    // entries, including the one with a count of 0.
    EXPECT_FALSE(PFLabelsForm);
    EXPECT_FALSE(PFLabels1Form);
    EXPECT_EQ(f->Entries().size(), 2);
}

TEST_F(LabelsTest, CountsAddedEditedAndDeleted)
{
    Dialogs::TScriptedDialogs dialogs;
    TGoodsListForLabelsForm *f = Open();
    // With this box ticked, picked goods are added without choosing an invoice: the count is asked
    // for at once and NaklID stays 0.
    f->CheckBoxNoNakl->setChecked(true);
    // Answers are used up in the order given, one for each prompt; the false stands for a
    // cancelled prompt.
    dialogs.AnswerInput("4").AnswerInput("x").AnswerInput("", false);
    f->GoodsSelected(10, "Цитрамон");
    f->GoodsSelected(11, "Бинт");    // not a number: 1
    f->GoodsSelected(12, "Аспирин"); // cancelled: 1
    EXPECT_EQ(Items(f->ListBox1), QStringList({"Цитрамон ( 4 шт. )", "Бинт ( 1 шт. )", "Аспирин ( 1 шт. )"}));
    EXPECT_EQ(f->Entries()[0].NaklID, 0);
    EXPECT_EQ(dialogs.Shown[0].caption, "Количестко ценников");

    f->EditCountExecute(); // nothing selected
    f->ListBox1->setCurrentRow(0);
    // The count becomes 7, then a fraction is refused and a cancel ignored, so 7 stays both times.
    // When adding, the same two outcomes give 1 instead.
    dialogs.AnswerInput("7").AnswerInput("1,5").AnswerInput("", false);
    f->EditCountExecute();
    EXPECT_EQ(f->Entries()[0].Count, 7);
    f->EditCountExecute();
    f->EditCountExecute();
    EXPECT_EQ(f->Entries()[0].Count, 7);
    EXPECT_EQ(f->ListBox1->item(0)->text(), "Цитрамон ( 7 шт. )");
    f->ListBox1->setCurrentRow(1);
    f->DeleteExecute();
    EXPECT_EQ(Items(f->ListBox1), QStringList({"Цитрамон ( 7 шт. )", "Аспирин ( 1 шт. )"}));
    // The selection stays at the same row, now the entry that followed. Deleting the last row
    // moves it up by one, so repeated deleting always has a target here.
    EXPECT_EQ(f->ListBox1->currentRow(), 1);
    f->DeleteExecute();
    EXPECT_EQ(f->ListBox1->currentRow(), 0);
    EXPECT_EQ(f->Entries().size(), 1);
}

// The table of typed numbers as a label count, when an entry is added and when its count is edited:
// a count outside 1 to 9 999 is refused aloud, the entry keeping 1 or its count.
TEST_F(LabelsTest, TypedCountsTakeOnlyOneToNineThousand)
{
    Dialogs::TScriptedDialogs dialogs;
    TGoodsListForLabelsForm *f = Open();
    f->CheckBoxNoNakl->setChecked(true);
    QList<QPair<QString, TTypedOutcome>> cases;
    for (const QString &typed : TypedInputs)
        cases.append({typed, TypedOutcome(typed, TColumnKind::LabelCount)});
    // The upper limit from both sides: 9 999 is taken, even with its group space, and 10000 is
    // refused. The largest 32-bit integer must be refused with the same message and not wrap
    // around.
    cases.append({"9 999", {true, 9999000, {}}});
    cases.append({"10000", {false, 0, "'10000' - больше 9 999"}});
    cases.append({"2147483647", {false, 0, "'2147483647' - больше 9 999"}});
    for (const auto &[typed, o] : cases) {
        SCOPED_TRACE(typed.toStdString());
        // The dialog log grows over the whole loop, so the number of errors so far marks where the
        // messages of this case begin.
        const int errors = dialogs.Texts(Dialogs::Kind::Error).size();
        dialogs.AnswerInput(typed);
        f->GoodsSelected(10, "Цитрамон");
        const int added = o.Taken ? int(o.Value()) : 1;
        EXPECT_EQ(f->Entries().last().Count, added);
        // Editing works on the selected row, and the entry just added is the last one.
        f->ListBox1->setCurrentRow(f->ListBox1->count() - 1);
        // Sets a count other than 1 first. A refused edit has to leave 7, which could not be told
        // from a reset to 1 if the entry still held its initial count.
        dialogs.AnswerInput("7");
        f->EditCountExecute();
        dialogs.AnswerInput(typed);
        f->EditCountExecute();
        EXPECT_EQ(f->Entries().last().Count, o.Taken ? added : 7);
        EXPECT_EQ(f->ListBox1->currentItem()->text(), QStringLiteral("Цитрамон ( %1 шт. )").arg(f->Entries().last().Count));
        // Refused input is reported twice, once on adding and once on editing; accepted input
        // causes no error.
        const QStringList told = o.Taken ? QStringList() : QStringList{o.Told, o.Told};
        EXPECT_EQ(dialogs.Texts(Dialogs::Kind::Error).mid(errors), told);
    }
}

TEST_F(LabelsTest, InvoiceChosenForAPickedGoodsItem)
{
    Dialogs::TScriptedDialogs dialogs;
    TGoodsListForLabelsForm *f = Open();
    // Without the no-invoice box, picking goods opens the invoice list under the name of the
    // goods. The entry is added once an invoice has been selected there.
    f->GoodsSelected(10, "Цитрамон");
    ASSERT_TRUE(DocsShowForm);
    EXPECT_EQ(DocsShowForm->windowTitle(), "Цитрамон");
    EXPECT_TRUE(f->Entries().isEmpty());
    dialogs.AnswerInput("2");
    DocsShowForm->SelectDocExecute();
    ASSERT_EQ(f->Entries().size(), 1);
    EXPECT_EQ(f->Entries()[0].NaklID, 5);
    EXPECT_EQ(f->Entries()[0].Count, 2);
    // No event loop runs in the test, so a deferred deletion has to be delivered by hand before
    // the pointer can be seen to turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(DocsShowForm);
}

TEST_F(LabelsTest, RackCards)
{
    Exec("update NAKL_BODY set SRTDATE = :D, RPRICE = :P where ID = 1", {QDate(2027, 5, 1), 12.5});
    // Nine more lines join the two from the set-up. Eleven cards at ten to a page leave one for
    // the second page.
    for (int i = 0; i < 9; ++i)
        AddLine(10 + i, 5, 12, i + 1, 1, 1);
    TPFRackCard card;
    card.NaklId = 5;
    const TReportDocument doc = card.Prepare();
    ASSERT_EQ(doc.Pages.size(), 2);
    EXPECT_FALSE(doc.Pages[0].Setup.Landscape());
    const QStringList first = doc.Pages[0].Texts(TBandKind::Detail);
    EXPECT_EQ(first.count("Стелажная карточка"), 10);
    EXPECT_EQ(doc.Pages[1].Texts(TBandKind::Detail).count("Стелажная карточка"), 1);
    EXPECT_TRUE(first.contains("Цитрамон"));
    EXPECT_TRUE(first.contains("Фармстандарт"));
    EXPECT_TRUE(first.contains("01.05.2027"));
    EXPECT_TRUE(first.contains("12,50"));
    EXPECT_TRUE(first.contains("Количество:"));

    // An unknown invoice gives no card texts; value(0) supplies an empty page if the document has
    // none, so the check works either way.
    card.NaklId = 999;
    EXPECT_TRUE(card.Prepare().Pages.value(0).Texts(TBandKind::Detail).isEmpty());
}

// Two goods whose long names differ only at their end, with long makers: each card shows its name and
// maker whole, smaller where they must be, so that no two cards of different goods read alike.
TEST_F(LabelsTest, RackCardsShowLongNamesWhole)
{
    const QString name = QStringLiteral("Ацетилсалициловая кислота+Магния гидроксид таблетки покрытые пленочной "
                                        "оболочкой 150 мг+30,39 мг во флаконе полимерном с контролем первого вскрытия №");
    AddGoods(20, 1, "L3", name + QStringLiteral("3"),
             QStringLiteral("Такеда ГмбХ, производственная площадка Ораниенбург (Германия) для ООО Такеда Фармасьютикалс"));
    AddGoods(21, 1, "L7", name + QStringLiteral("7"), QStringLiteral("Полисан НТФФ ООО (Россия, Санкт-Петербург)"));
    AddLine(20, 5, 20, 12, 1, 1);
    AddLine(21, 5, 21, 7, 1, 1);
    // There is no condition on purpose of the check: all lines get the long price and a date, so
    // these fields are measured at full length on each card.
    Exec("update NAKL_BODY set SRTDATE = :D, RPRICE = :P", {QDate(2027, 5, 1), 99999999.99});
    TPFRackCard card;
    card.NaklId = 5;
    const TReportDocument doc = card.Prepare();
    // Below the title, name and maker, three rows pair a caption 27.6 mm wide with its value: 4.2
    // + 27.6 = 31.8, where the value boxes begin. The name alone gets a tall box, as it may need
    // several lines.
    const QHash<QString, double> sizes = ExpectWholeInsideTheirBoxes(
        doc, 95.0, 53.7,
        {{QRectF(21.7, 4.2, 51.6, 6.1), 14, true},
         {QRectF(4.2, 12.7, 87.0, 13.0), 11, false},
         {QRectF(4.2, 25.4, 87.0, 4.5), 10, false},
         {QRectF(4.2, 31.8, 27.6, 4.5), 10, true},
         {QRectF(4.2, 38.1, 27.6, 4.5), 10, true},
         {QRectF(4.2, 44.5, 27.6, 4.5), 10, true},
         {QRectF(31.8, 31.8, 59.4, 4.5), 10, true},
         {QRectF(31.8, 38.1, 59.4, 4.5), 10, true},
         {QRectF(31.8, 44.5, 59.4, 4.5), 10, true}});
    EXPECT_EQ(sizes.value(QStringLiteral("Цитрамон")), 11);
    EXPECT_LT(sizes.value(name + QStringLiteral("3")), 11);
    // Shrinking has a lower bound: the name has to fit by wrapping as well, not by becoming too
    // small to read.
    EXPECT_GE(sizes.value(name + QStringLiteral("3")), Report::MinReadableSize);
    EXPECT_TRUE(sizes.contains(name + QStringLiteral("7")));
    EXPECT_LT(sizes.value(QStringLiteral("Такеда ГмбХ, производственная площадка Ораниенбург (Германия) для ООО Такеда "
                                         "Фармасьютикалс")),
              10);
}

TEST_F(LabelsTest, InvoiceDocumentHandsItsLinesOver)
{
    Dialogs::TScriptedDialogs dialogs;
    AddNakl(6, 18, QDate(2026, 3, 3), 2, 1);
    AddLine(3, 6, 10, 1, 1, 1);
    AddLine(4, 6, 10, 2, 1, 2); // the same goods twice: two entries
    AddLine(5, 6, 12, 1, 1, 1);
    InstallNaklDocPrintHandOvers();
    // The hand-overs are static and outlive the document form. The guard clears them even when an
    // ASSERT leaves the test early, so later tests do not find them installed.
    const auto reset = qScopeGuard([] { TNaklDocForm::HandOvers.PrintLabels = TNaklDocForm::HandOvers.RackCards = {}; });
    QPointer<TNaklDocForm> doc = new TNaklDocForm(nullptr, &Panel);
    ASSERT_TRUE(doc->EditNakl(6));
    ASSERT_TRUE(doc->PrintLabels->isEnabled());
    doc->PrintLabels->trigger();
    ASSERT_TRUE(GoodsListForLabelsForm);
    TGoodsListForLabelsForm *list = GoodsListForLabelsForm;
    EXPECT_EQ(list->parent(), doc.data());
    EXPECT_EQ(Items(list->ListBox1), QStringList({"Цитрамон ( 1 шт. )", "Цитрамон ( 1 шт. )", "Аспирин ( 1 шт. )"}));
    EXPECT_EQ(list->Entries()[2].NaklID, 6);
    // Opened on its own, the list starts at point 1; opened from this invoice it stands at point
    // 2.
    EXPECT_EQ(list->PointID(), 2);
    // Open already: only brought forward.
    doc->PrintLabels->trigger();
    EXPECT_EQ(GoodsListForLabelsForm, list);
    // A second trigger must not add the invoice's lines again.
    EXPECT_EQ(list->Entries().size(), 3);

    // With prices on the lines, the question about goods without a price does not come up, so the
    // first dialog recorded is the preview itself.
    Exec("update NAKL_BODY set RPRICE = 10 where NAKLID = 6");
    doc->RackCards->trigger();
    ASSERT_TRUE(PFRackCard);
    EXPECT_EQ(PFRackCard->NaklId, 6);
    EXPECT_EQ(PFRackCard->parent(), doc.data());
    EXPECT_EQ(dialogs.Shown.value(0).caption, "Стелажная карточка");
    // Both go with the document.
    delete doc.data();
    // The document is the parent of both forms, so Qt deletes them along with it and the global
    // pointers turn null.
    EXPECT_FALSE(GoodsListForLabelsForm);
    EXPECT_FALSE(PFRackCard);
}

// Goods without a price are never printed with an empty price field unasked: the box names them, and
// the labels or cards are printed without them or not at all.
TEST_F(LabelsTest, GoodsWithoutAPriceAreLeftOutOrThePrintCancelled)
{
    // Аспирин (12) has no retail price; Цитрамон has one.
    for (const auto &[answer, printed] : {std::pair{Dialogs::Button::Cancel, false}, {Dialogs::Button::Ok, true}}) {
        Dialogs::TScriptedDialogs dialogs;
        QList<TLabelsForPtint> shown;
        // The first answer goes to the question and the second to the preview. The labels are
        // copied while the preview is open, because its form no longer exists after PrintExecute
        // returns.
        dialogs.AnswerButton(answer).AnswerDialog([&](QDialog &) {
            shown = *PFLabelsForm->Labels;
            return 0;
        });
        TGoodsListForLabelsForm *f = Open();
        f->AddGoods(10, "Цитрамон", 5, 1);
        f->AddGoods(12, "Аспирин", 0, 2);
        f->PrintExecute(0);
        ASSERT_GE(dialogs.Shown.size(), 1);
        EXPECT_EQ(dialogs.Shown[0].kind, Dialogs::Kind::Question);
        EXPECT_EQ(dialogs.Shown[0].text, "Нет цены у товаров:\nАспирин\n\nНапечатать ценники без этих товаров (ОК) или "
                                         "отменить печать (Отмена)?");
        // Cancel ends with the question alone; OK is followed by the preview.
        ASSERT_EQ(dialogs.Shown.size(), printed ? 2 : 1);
        if (printed) {
            // Both labels of Аспирин are dropped, and the one of Цитрамон remains. The question
            // names Аспирин once although its count is 2.
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown[0].GoodsName, "Цитрамон");
        }
        // The next pass opens a new list, so this one has to go first; TearDown would delete just
        // the latest.
        delete Form.data();
    }

    // Rack cards: a line without a price is named; the cards of the others are printed.
    Exec("update NAKL_BODY set RPRICE = 12.5 where ID = 1");
    for (const auto &[answer, printed] : {std::pair{Dialogs::Button::Cancel, false}, {Dialogs::Button::Ok, true}}) {
        Dialogs::TScriptedDialogs dialogs;
        dialogs.AnswerButton(answer);
        TPFRackCard card;
        card.NaklId = 5;
        card.Preview();
        ASSERT_EQ(dialogs.Shown.size(), printed ? 2 : 1);
        EXPECT_EQ(dialogs.Shown[0].text, "Нет цены у товаров:\nБинт\n\nНапечатать стеллажные карточки без этих "
                                         "товаров (ОК) или отменить печать (Отмена)?");
        if (printed)
            EXPECT_EQ(dialogs.Shown[1].caption, "Стелажная карточка");
    }
}
