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
    // A word that every row shown holds (one of IndexableWords), and how many rows the word index gives
    // for it (counted up to IndexCap): with fewer than IndexCap the rows are read from those, not from
    // every current row; sorted by the goods name alone, the names that hold it are walked. Empty: no
    // index.
    QString IndexWord;
    int IndexWordRows = 0;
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

// The select statement of the price rows. Raises std::invalid_argument for a sort field that is
// not sortable or a supplier ID that is not a number. Unsorted, sorted only by columns the search
// table holds, or by the quantity ordered alone, the current rows come from PRICELIST_SEARCH: one
// column walks its index there (or each supplier's part of it, and the walks are merged), ties by ID
// in the same direction. With an index word of few rows they are only the rows the word index gives for
// it, sorted (unsorted: by ID).
TSqlCondition BuildSelect(const TPriceQueryOptions &Options);
// Whether more than Options.MaxRecordCount rows pass the search's conditions; the count stops there.
// Parameters as BuildSelect's.
TSqlCondition BuildOverLimitCount(const TPriceQueryOptions &Options);

// Whether BuildSelect reads a sort on these fields (none: unsorted) from the search table.
bool SortedInSearchTable(const QList<TPriceQueryOptions::TSort> &Sort);
// Re-reads one row by :ID in the same shape (parameter INORDERID for the order).
QString RefreshSQL();

// The words every row shown holds within its upper-cased name, that the word index can give the rows
// of: three characters or more, no "_" or "%" and at most 150; the longest first.
QStringList IndexableWords(const TPriceQueryOptions &Options);
// The rows the word index gives for a word (a row once for each word of its name that holds it, and
// once more for each row of its name whose list's words are not written yet), counted up to Cap.
TSqlCondition BuildWordRowsCount(const QString &Word, int Cap);
// Up to how many rows the word index gives a search reads through it: with more, the rows are read as
// without it (a common word fills a screen soon).
int IndexCap(const TPriceQueryOptions &Options);
// Sets Options.IndexWord to the indexable word the index gives the fewest rows for, and IndexWordRows to
// that number (IndexCap when every word has as many: then the longest word); each counted by Count
// (BuildWordRowsCount run where the search runs). No indexable word: IndexWord empty.
void ChooseIndexWord(TPriceQueryOptions &Options, const std::function<int(const TSqlCondition &)> &Count);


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
