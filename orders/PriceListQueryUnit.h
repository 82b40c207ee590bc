// The price-list window's logic without widgets: the statement built from the search text, the
// options and the chosen suppliers; the calculated fields, display texts and colours of a price row;
// the quantity rules of a pick; the word suggestions.
#pragma once
#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class TPriceCalk;

// A piece of a statement with the values of its :NAME parameters.
struct TSqlCondition {
    QString Text;
    QVariantMap Params;
    bool IsEmpty() const { return Text.trimmed().isEmpty(); }
};

// The extended filter: name words that must all occur (A), of which one must occur (B), and the same
// for the manufacturer (C, D).
struct TExtFilter {
    QString A, B, C, D;
    bool IsEmpty() const;
};

// What the price query is built from.
struct TPriceQueryOptions {
    int OrderID = 0;
    QString SearchText;
    QStringList SupplierIDs;       // decimal IDs; empty: every active supplier
    int MaxRecordCount = 0;        // 0: no limit
    bool FirstWord = false;
    bool NoShowNilQuantity = false;
    bool ShowOnlyNew = false;
    bool NoShowSrok = false;
    bool ShowActionGoods = false;
    bool NoShowRejected = false;
    bool NoShowVetGoods = false;
    int MAutoNews = 1;
    int MAutoSrok = 12;
    TExtFilter ExtFilter;          // replaces the name words when set
    struct TSort {
        QString FieldName;
        bool Descending = false;
    };
    QList<TSort> Sort;
    // Rows the walks of a search sorted by one column take in all; 0: as its conditions suggest.
    int SortWalk = 0;
    // The order's lines are read from ORDER_BODY_SEARCH, where the search's own transaction copied
    // them (it cannot see the order document's uncommitted ones).
    bool OrderLinesCopied = false;
    // A word that every row shown holds (one of IndexableWords), through whose names in the word index the
    // rows are read, each name holding IndexAlso's words too (the other indexable words), instead of every
    // current row; a sort that walks an index (or unsorted: by ID) walks IndexWalkSteps steps first (none:
    // only the word index; see BuildSelect), the word index giving only the rest; sorted by the goods name
    // alone, the names are walked in order. Empty: no index.
    QString IndexWord;
    QStringList IndexAlso;
    int IndexWalkSteps = 0;
    // Where every step is walked: the rows its second step takes (0: the default steps; SortWalk, where set,
    // stands for the first).
    int IndexSecondStep = 0;
    // The counts hold no name of IndexWord and every list's words are written: the search is expected to find
    // no row (a name given by hand brings its words to the word index, not to the counts).
    bool IndexFindsNone = false;
    // Every supplier is active (as the counts were read): the rows need no test of their supplier.
    bool EveryRowActive = false;
    // A word read without the word index, sorted along merged walks: the rows the walk's second step takes,
    // sized from the counts to reach the limit (0: the rows after the first step are sorted from every row).
    int ScanSecondStep = 0;
};

namespace PriceListQuery {

// Fields the rows may be sorted by.
const QStringList &SortableFields();

// The search text split into name words and manufacturer words (upper-cased, blanks dropped).
struct TSearchWords {
    QStringList Name;
    QStringList Manuf;
};
TSearchWords SplitSearchText(const QString &Text);

// The select statement of the price rows, read from PRICELIST_SEARCH. Raises std::invalid_argument for a
// sort field that is not sortable or a supplier ID that is not a number. Sorted by one column with an index
// (or each supplier's part of one: the walks are merged) the rows are walked in that order; by the quantity
// ordered, the order's lines first; unsorted, by ID through the word index, else as the table holds them (as a
// plain scan reads them); otherwise the rows that pass are sorted; ties by ID in
// the direction of the last column. With an index word the rows come from the word index, as
// TPriceQueryOptions says. A word the database's code page cannot hold finds no rows.
TSqlCondition BuildSelect(const TPriceQueryOptions &Options);
// Whether BuildSelect's rows come from an index walked in steps: the rows after a first screen may cost a
// step more than it. Its statement starts "select first :MAXCOUNT skip :SKIPPED" (the rows after SKIPPED).
bool WalksInSteps(const TPriceQueryOptions &Options);
// For a word's rows walked in steps (WalksInSteps with IndexWord): the same rows in the same order, read through
// the word index and sorted at once, which reads the rows after a first screen for less than walking on through
// rows most of which lack the word. Empty otherwise. Its statement starts as BuildSelect's.
TSqlCondition BuildRestSelect(const TPriceQueryOptions &Options);
// Whether more than Options.MaxRecordCount rows pass the search's conditions; the count stops there.
// Parameters as BuildSelect's.
TSqlCondition BuildOverLimitCount(const TPriceQueryOptions &Options);

// Re-reads one row by :ID in the same shape (parameter INORDERID for the order).
QString RefreshSQL();

// The words every row shown holds within its upper-cased name, that the word index can give the rows
// of: three characters or more, no "_" or "%", at most 150 and every character one the database's code page
// holds; the longest first.
QStringList IndexableWords(const TPriceQueryOptions &Options);
// What choosing the index word reads, a row (key, number) each: key 0 the names the word index holds (null
// when they are not counted), -1 the active suppliers, -2 those of them whose lists' words are not written
// yet, -3 the rows of their lists as the loads counted them, -4 the suppliers not active, and N the names of the
// Nth word (the names of the index's words that hold it, as counted).
TSqlCondition BuildIndexFacts(const QStringList &Words);
// Sets Options.IndexWord to the indexable word of the fewest names, IndexAlso to the others and
// IndexWalkSteps: none when the word's rows are few, or when a walk's first step would not fill a screen and
// the word index reads not many (the word's rows, or with other words its names and the rows that hold them
// all), its first step first where by ID or along a whole index 10,000 rows hold a hundred with the words together
// twice as often as by chance; every step of a walk when its first step would, IndexSecondStep sized for three
// screens; else one
// (the rows reckoned from the counts: a name's rows as the loads counted them, the other words held as if by
// chance). IndexWord empty where the rows are found sooner by reading them: a word of more than three in ten
// names (unless sorted by the name alone), names not counted, or every list's words still to be written. Sets
// EveryRowActive from the facts, whichever way the rows are read. Read runs BuildIndexFacts's statement on the
// search's database.
void ChooseIndexWord(TPriceQueryOptions &Options,
                     const std::function<QList<QVariantList>(const TSqlCondition &)> &Read);


// The order's sum per supplier, parameter INO.
QString SupplierSumSQL();

// ---------------------------------------------------------------- rows

// The values of one price row the calculated fields and colours use.
struct TPriceRow {
    int SupplierID = 0;
    QVariant Quantity = {}; // null when not ordered
    double Price = 0;
    QVariant OldPrice = {};
    QVariant DopInfoID = {};
    QDate FirstInPrice = {};
    QDate WLife = {};
    int JVLS = 0;
    int ActionID = 0;
    int ImgID = 0;
    QString Description = {};
    int Rest = 0;
};

struct TPriceCalcFields {
    QVariant OrderSum;   // null when not ordered
    int FlGoodsInfo = 0;
    QVariant AutoNews;   // null when MAutoNews is 0
    QVariant AutoSrok;   // null when MAutoSrok is 0
    double AptPrice = 0; // NaN when the band has no markup
    int ImgAction = 0;
    int ImgPrice = 8;
};
TPriceCalcFields CalcFields(const TPriceRow &Row, const TPriceCalk &Calk, const QDate &Today, int MAutoNews,
                            int MAutoSrok);

// Display texts.
QString RestText(const QVariant &Rest, int SupplierID);
QString RPriceText(const QVariant &RPrice);
QString WLifeText(const QVariant &WLife);
QString LotText(const QVariant &Value); // MINPACK, SALEBYAMOUNT

// Colours of a price grid cell.
struct TRowColorRule {
    bool ShowActionLine = false;
    int MinRest = 0;
};
struct TCellColors {
    QColor Background;
    QColor Text;
};
TCellColors PriceCellColors(const TPriceRow &Row, QColor SupplierColor, QColor ColumnColor, bool RestColumn,
                            bool Selected, const TRowColorRule &Rule);
// Background of the supplier-sum row by the age of its last price list; invalid: the grid's own.
QColor SupplierSumBackground(const QDate &LastPriceDate, const QDate &Today);

// ---------------------------------------------------------------- picking

struct TQuantityRules {
    bool CheckMinPack = false;
    bool CheckSaleByAmount = false;
    bool CheckRest = false;
};
struct TQuantityResult {
    int Quantity = 0;
    QStringList Messages; // information boxes to show, in order
};
// The minimum lot, the multiple and the stock applied in this order, each on the result before.
TQuantityResult ApplyQuantityRules(int Quantity, int MinPack, int SaleByAmount, int Rest, const TQuantityRules &Rules);

// ---------------------------------------------------------------- words

int Min3(int X, int Y, int Z);
// Single-character insertions, deletions and substitutions that turn A into B (exact characters).
int EditDistance(const QString &A, const QString &B);

inline const QString SuggestionSeparator = QStringLiteral("-------- Быть может, вы искали --------");
// Words beginning with the typed text, then (texts over 5 characters, MaxErrors above 0) the
// separator and the words within MaxErrors edits. Empty when nothing but the separator would show.
QStringList Suggestions(const QStringList &Words, const QString &Text, int MaxErrors);

} // namespace PriceListQuery
