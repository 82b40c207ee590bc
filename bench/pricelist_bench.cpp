// Price-list window benchmark: 12 and 24 suppliers x 50,000 current rows (each with an older row of the
// previous list), their names as distributors write them (three spellings, pack and dose words), queried
// through the window's own query code in an order with lines not yet committed. Each query is timed until
// the first screen of rows is in the grid's model (the median of several runs), and once until all rows up
// to the limit are. At the first count of suppliers: the start-up schema check (on the database up to date,
// and making the search table anew), unsorted searches, searches sorted by a column title, the statement of
// a rare word and of a word matching nothing read with the word index and as without it, searches while a
// list's words wait, and the re-reading of the picked row. At every count: the common words ("таб.", "капс.",
// "р-р", "10мг", "№20", "кислота") alone and together by every sort both ways, a rare word and a word matching
// nothing, each also answered by the plain scan, the statement the window ran before the word index
// (PlainScanReference), in the same run, the time to choose how to answer, and a list's words
// written anew while the window works: the longest the window's thread is held meanwhile, a keystroke's wait
// and a search's first screen; on a server, searches while another workstation loads a list (price_bench
// beside it).
//
//   pricelist_bench [--rows N] [--suppliers N[,N...]] [--db-cache PATH] [--db LOCATION] [--against-embedded PATH]
//                   [--word-pass-only | --searches-only] [--text TEXT]
//       --rows       rows per supplier (default 50000)
//       --suppliers  the counts of suppliers measured, one database each (default 12,24)
//       --db-cache   the filled embedded databases are kept at PATH (12 suppliers; others with "-N" before
//                    the extension) and taken from there when they exist
//       --db         the databases at LOCATION as the program names them ("host:path", "host/port:path",
//                    "inet://host/path" for a server; SYSDBA's password from ISC_PASSWORD), used as they are
//                    or made and filled there when they cannot be opened
//       --against-embedded with --db on a server, only the word searches, in turns through the server and on an
//                    embedded copy of the database kept at PATH (as --db-cache; made there when missing) in one
//                    process, so that the machine's changing speed weighs on both alike: the ratios of their
//                    first screens
//       --word-pass-only only the window during a word pass (no searches timed, no start-up check remade)
//       --searches-only only the word searches against the plain scan
//       --text       only the word searches of this text (with --searches-only, what a change is checked on)
#include "BenchProgram.h"
#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/UpdateModuleUnit.h"
#include "core/grid/DBGrid.h"
#include "core/ib/IBDataSet.h"
#include "core/ib/IBQuery.h"
#include "core/ib/IBStoredProc.h"
#include "orders/PriceListForOrderFormUnit.h"
#include "orders/PriceListQueryUnit.h"
#include "orders/PriceSearchWordsUnit.h"
#include "support/TestDatabase.h"
#include "BenchDatabase.h"
#include "PlainScanReference.h"
#include "PriceNames.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

constexpr int FirstSupplier = 201;
QString OnlyText; // the word searches of this text alone; empty: all
bool Waiting = false; // the word searches while one list's words wait for the writer
bool LoadOnly = false; // on a server: the searches during another workstation's load alone

void Print(const QString &text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Switches the sort indexes of the search table off or on (rebuilt in one pass), each in its own
// transaction.
void SortIndexes(TIBDatabase &db, bool Active)
{
    TIBTransaction tr(&db, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
    tr.StartTransaction();
    QStringList names;
    {
        TIBQuery q(&db, &tr);
        q.SetSQL(QStringLiteral("select RDB$INDEX_NAME from RDB$INDICES where RDB$INDEX_NAME starting with 'IDX_PLSEARCH_'"));
        for (q.Open(); !q.Eof(); q.Next())
            names << q.Fields(0).AsString().trimmed();
    }
    tr.Commit();
    for (const QString &name : names) {
        tr.StartTransaction();
        TIBQuery q(&db, &tr);
        q.SetSQL(QStringLiteral("alter index %1 %2").arg(name, Active ? QStringLiteral("active") : QStringLiteral("inactive")));
        q.ExecSQL();
        tr.Commit();
    }
}

// Each distributor's list: goods of one catalogue as it writes their names (one of three spellings, by
// distributor), each row with an older row of its previous list. The names trigger is left to the word
// writer, as after a load; the sort indexes are built once after the rows are in, which is quicker than row
// by row.
void Fill(TIBDatabase &db, int Suppliers, int RowsPerSupplier)
{
    SortIndexes(db, false);
    TIBTransaction tr(&db, {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
    tr.StartTransaction();
    TIBQuery sup(&db, &tr);
    sup.SetSQL(QStringLiteral("insert into SUPPLIER (ID, NAME, SACTIVE, SPRIORITY, COLOR, LASTPRICEDATE) "
                              "values (:ID, :NAME, 1, 5, 0, current_date)"));
    for (int s = 0; s < Suppliers; ++s) {
        sup.ParamByName(QStringLiteral("ID")).SetValue(FirstSupplier + s);
        sup.ParamByName(QStringLiteral("NAME")).SetValue(QStringLiteral("Дистрибьютор %1").arg(s + 1));
        sup.ExecSQL();
    }
    tr.Commit();
    QRandomGenerator rnd(13);
    const QDate today = QDate::currentDate();
    int id = 0;
    for (int s = 0; s < Suppliers; ++s) {
        // One list a transaction, noted as a load whose words the writer writes.
        tr.StartTransaction();
        TIBStoredProc clear(&db, &tr, QStringLiteral("PRICE_CLEAR"));
        clear.ParamByName(QStringLiteral("IN_SUPPLIERID")).SetValue(FirstSupplier + s);
        clear.ExecProc();
        TIBQuery ins(&db, &tr);
        ins.SetSQL(QStringLiteral(
            "insert into PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME, PACKING, REST, PRICE, RPRICE, WLIFE, "
            "MINPACK, SALEBYAMOUNT, JVLS, INLASTPRICE, FIRSTINPRICE, OLD_PRICE, ACTIONID) values (:ID, :S, :C, :N, :M, "
            ":P, :R, :PR, :RP, :W, :MP, :SA, :J, :L, :F, :OP, 0)"));
        for (int i = 0; i < RowsPerSupplier; ++i) {
            const int number = PriceNames::CarriedGoods(s, RowsPerSupplier, i);
            const PriceNames::TGoods goods = PriceNames::Goods(number, s);
            const double price = std::round(goods.Price * (95 + (number * 7 + s * 13) % 11)) / 100;
            const QVariant wlife = rnd.bounded(10) == 0 ? QVariant() : QVariant(today.addDays(rnd.bounded(1200)));
            const int rest = rnd.bounded(500);
            for (int current : {0, 1}) {
                ins.ParamByName(QStringLiteral("ID")).SetValue(++id);
                ins.ParamByName(QStringLiteral("S")).SetValue(FirstSupplier + s);
                ins.ParamByName(QStringLiteral("C")).SetValue(QString::number(100000 + number));
                ins.ParamByName(QStringLiteral("N")).SetValue(goods.Name);
                ins.ParamByName(QStringLiteral("M")).SetValue(goods.Maker);
                ins.ParamByName(QStringLiteral("P")).SetValue(QStringLiteral("уп"));
                ins.ParamByName(QStringLiteral("R")).SetValue(current ? rest : rest + 10);
                ins.ParamByName(QStringLiteral("PR")).SetValue(current ? price : std::round(price * 97) / 100);
                ins.ParamByName(QStringLiteral("RP")).SetValue(goods.Vital ? std::round(goods.Price * 90) / 100 : 0.0);
                ins.ParamByName(QStringLiteral("W")).SetValue(wlife);
                ins.ParamByName(QStringLiteral("MP")).SetValue(1 + (number % 5 == 0 ? 9 : 0));
                ins.ParamByName(QStringLiteral("SA")).SetValue(number % 7 == 0 ? 5 : 1);
                ins.ParamByName(QStringLiteral("J")).SetValue(goods.Vital ? 1 : 0);
                ins.ParamByName(QStringLiteral("L")).SetValue(current);
                ins.ParamByName(QStringLiteral("F")).SetValue(today.addDays(-rnd.bounded(400)));
                ins.ParamByName(QStringLiteral("OP")).SetValue(current ? QVariant(std::round(price * 97) / 100) : QVariant());
                ins.ExecSQL();
            }
        }
        ins.SetSQL(QString());
        // The count of its rows a load stamps.
        TIBQuery count(&db, &tr);
        count.SetSQL(QStringLiteral("update SUPPLIER set LASTPRICECOUNT = :N where ID = :S"));
        count.ParamByName(QStringLiteral("N")).SetValue(RowsPerSupplier);
        count.ParamByName(QStringLiteral("S")).SetValue(FirstSupplier + s);
        count.ExecSQL();
        tr.Commit();
    }
    SortIndexes(db, true);
    TPriceSearchWords(db, 5000).WriteAll();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The location of the database of Suppliers suppliers: Base for 12, else with "-N" before its extension.
QString Variant(const QString &Base, int Suppliers)
{
    if (Base.isEmpty() || Suppliers == 12)
        return Base;
    const qsizetype dot = Base.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = std::max(Base.lastIndexOf(QLatin1Char('/')), Base.lastIndexOf(QLatin1Char(':')));
    const QString suffix = QStringLiteral("-%1").arg(Suppliers);
    return dot > slash ? Base.left(dot) + suffix + Base.mid(dot) : Base + suffix;
}

// The program's data module connected to the database at Location, made the current one.
void ConnectModule(TDBModule &Db, const QString &Location)
{
    GlobalVars->DBConnectionString = Location;
    DBModule = &Db;
    Db.SetConnected(true);
    if (!Db.IsConnected())
        throw std::runtime_error(("cannot connect to " + Location).toStdString());
}

// The start-up schema check, timed; throws when it fails.
double Check()
{
    QElapsedTimer t;
    t.start();
    if (!RunDatabaseUpgrade())
        throw std::runtime_error("the start-up schema check failed");
    return t.nsecsElapsed() / 1e6;
}

// The words the check left to the writer (or the counts of names per word it finds missing), written as an
// idle program writes them; the seconds it took.
double WriteWords(TDBModule &Db)
{
    QElapsedTimer t;
    t.start();
    TPriceSearchWords(Db.IBDatabase).WriteAll();
    return t.nsecsElapsed() / 1e9;
}

// The database of Suppliers lists of Rows rows: on the server at Server (made and filled there when it cannot be
// opened), or a copy of the kept one at Cache in Folder, or a new one filled in Folder (and kept at Cache).
QString PrepareDatabase(int Suppliers, int Rows, const QString &Cache, const QString &Server, const QString &Folder)
{
    auto filled = [&](const QString &Location) {
        TIBDatabase fill;
        BenchDatabase::Connect(fill, Location);
        QElapsedTimer t;
        t.start();
        Fill(fill, Suppliers, Rows);
        Print(QStringLiteral("rows: %1 suppliers x %2 current rows, each with an older row (%3 s to fill)")
                  .arg(Suppliers)
                  .arg(Rows)
                  .arg(t.elapsed() / 1000.0, 0, 'f', 1));
        fill.Close();
    };
    if (!Server.isEmpty()) {
        try {
            TIBDatabase probe;
            BenchDatabase::Connect(probe, Server);
            probe.Close();
            Print(QStringLiteral("rows: %1 suppliers, the database at %2").arg(Suppliers).arg(Server));
        } catch (const std::exception &) {
            QString output;
            if (!BenchDatabase::Create(Server, &output))
                throw std::runtime_error(("cannot make the database " + Server + ": " + output).toStdString());
            filled(Server);
        }
        return Server;
    }
    QString path = QDir(Folder).filePath(QStringLiteral("tolvaro.fdb"));
    if (!Cache.isEmpty() && QFileInfo::exists(Cache)) {
        // A kept database of an older build is brought up to date first, as a start of the program would,
        // with the words that leaves to the writer.
        {
            TDBModule db;
            ConnectModule(db, Cache);
            const double check = Check();
            Print(QStringLiteral("start-up schema check of the kept database: %1 s").arg(check / 1000, 0, 'f', 1));
            Print(QStringLiteral("words written after it: %1 s").arg(WriteWords(db), 0, 'f', 1));
            DBModule = nullptr;
        }
        TestDatabase::CopyToDisk(Cache, path);
        Print(QStringLiteral("rows: %1 suppliers, the database kept at %2").arg(Suppliers).arg(Cache));
        return path;
    }
    path = TestDatabase::Create(Folder);
    filled(path);
    if (!Cache.isEmpty() && !QFile::copy(path, Cache))
        throw std::runtime_error("cannot keep the database");
    return path;
}

// A new order in OrderTr holding lines not yet committed: sorting by "Кол-во" finds them first. Its ID.
int NewOrder(TDBModule &Db, TIBTransaction &OrderTr)
{
    TIBStoredProc orderNew(&Db.IBDatabase, &OrderTr, QStringLiteral("ORDER_NEW"));
    orderNew.ExecProc();
    const int orderID = orderNew.ParamByName(QStringLiteral("OUT_ID")).Value().toInt();
    TIBQuery goods(&Db.IBDatabase, &OrderTr);
    goods.SetSQL(QStringLiteral("select first 40 ID, SUPPLIERID, PRICE from PRICELIST where INLASTPRICE = 1 "
                                "and ID > 1000 order by ID"));
    TIBStoredProc add(&Db.IBDatabase, &OrderTr, QStringLiteral("ORDER_ADD_STRING"));
    int n = 0;
    for (goods.Open(); !goods.Eof(); goods.Next(), ++n) {
        add.ParamByName(QStringLiteral("IN_ORDERID")).SetValue(orderID);
        add.ParamByName(QStringLiteral("IN_SUPPLIERID")).SetValue(goods.Fields(1).Value());
        add.ParamByName(QStringLiteral("IN_GOODSID")).SetValue(goods.Fields(0).Value());
        add.ParamByName(QStringLiteral("IN_QUANTITY")).SetValue(1 + n % 7);
        add.ParamByName(QStringLiteral("IN_PRICE")).SetValue(goods.Fields(2).Value());
        add.ExecProc();
    }
    return orderID;
}

// The price-list window of an order, shown.
void ShowWindow(TPriceListForOrderForm &Form, TIBTransaction &OrderTr, int OrderID)
{
    Form.SetTransaction(&OrderTr);
    Form.SetOrder(OrderID);
    Form.SetPoint(0);
    Form.resize(1200, 800);
    Form.show();
    QApplication::processEvents();
}

// What the measurements of all counts of suppliers add up to.
struct TSummary {
    double ChooseMs = 0;
    QStringList Slower;    // searches slower than the plain scan
    QStringList Different; // searches whose first screen differs from the plain scan's
};

// The request that follows a search's rows closed, kept prepared in a transaction of its own beside the window
// (its search's snapshot left as the window leaves it): a server answers it once the search's work is done.
class TNextRequest : public QObject {
public:
    TNextRequest(TIBDatabase *Database, QObject *Parent)
        : QObject(Parent), FTransaction(Database, {QStringLiteral("read"), QStringLiteral("read_committed"),
                                                   QStringLiteral("rec_version")}),
          FQuery(Database, &FTransaction)
    {
        FQuery.SetSQL(QStringLiteral("select 1 from rdb$database"));
    }
    TIBDatabase *Database() const { return FQuery.Database(); }
    void Run()
    {
        FQuery.Open();
        FQuery.Close();
    }

private:
    TIBTransaction FTransaction;
    TIBQuery FQuery;
};

// One first screen through the window of the search text in its field: until its rows are in the grid's
// model (then Shown, not timed), with the closing of its rows. A server computes rows ahead of the screen, and
// the client sends the closing with the next request, which waits for them: a statement of one row stands for
// it.
double FirstScreen(TPriceListForOrderForm &Form, const std::function<void()> &Shown = nullptr)
{
    TIBDatabase *database = Form.IBDataSetPrice->Database();
    TNextRequest *next = nullptr;
    for (QObject *child : Form.children())
        if ((next = dynamic_cast<TNextRequest *>(child)) != nullptr)
            break;
    if (next == nullptr || next->Database() != database) {
        delete next;
        next = new TNextRequest(database, &Form);
    }
    QElapsedTimer t;
    t.start();
    Form.OnQuery();
    Form.DBGridEh1->model()->rowCount();
    double ms = t.nsecsElapsed() / 1e6;
    if (Shown)
        Shown();
    t.restart();
    Form.IBDataSetPrice->Close();
    next->Run();
    return ms + t.nsecsElapsed() / 1e6;
}

// The goods IDs of the first rows read (up to a screen and more).
QList<int> ShownIds(TIBDataSet &Data)
{
    QList<int> ids;
    for (int i = 0; i < Data.RecordCount() && i < 100; ++i)
        ids << Data.Value(i, Data.FieldIndex("ID")).toInt();
    return ids;
}

// One search timed through the window: the best first screen of Runs runs (with the closing of its rows) and the
// best of Runs reads of all rows up to the limit; and the same of the window running the plain scan, the statement
// it ran before the word index (PlainScanReference), in turns, each side first in every other turn; and the median
// time of Runs to choose how to answer. Unsorted, the plain scan gives its rows in no order: its first screen is not
// compared.
struct TTimed {
    double First = 0, PlainFirst = 0, All = 0, PlainAll = 0, Choose = 0;
    int Rows = 0, PlainRows = 0;
    bool SameRows = true;
};
TTimed TimeSearch(TPriceListForOrderForm &Form, const QString &Text, int Runs)
{
    Form.Edit1->setText(Text);
    const bool sorted = !Form.DBGridEh1->SortMarkers().isEmpty();
    // The window as it answers, and as it answered before the word index.
    auto path = [&Form](int plain) { Form.PlainStatement = plain ? &PlainScanReference::BuildSelect : nullptr; };
    std::vector<double> first[2], all[2];
    QList<int> ids[2];
    int rows[2] = {0, 0};
    for (int run = 0; run < Runs; ++run)
        for (int turn : {0, 1}) {
            const int plain = (run + turn) % 2;
            path(plain);
            first[plain].push_back(FirstScreen(Form, [&] { ids[plain] = ShownIds(*Form.IBDataSetPrice); }));
        }
    for (int run = 0; run < Runs; ++run)
        for (int turn : {0, 1}) {
            const int plain = (run + turn) % 2;
            path(plain);
            // The snapshot the search before let go in the background is gone first.
            Form.IBDataSetPrice->Database()->WaitForEndings();
            QElapsedTimer t;
            t.start();
            Form.OnQuery();
            Form.IBDataSetPrice->FetchAll();
            QApplication::processEvents();
            all[plain].push_back(t.nsecsElapsed() / 1e6);
            rows[plain] = Form.IBDataSetPrice->RecordCount();
        }
    auto best = [](const std::vector<double> &v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); };
    TTimed r;
    r.First = best(first[0]);
    r.PlainFirst = best(first[1]);
    r.All = best(all[0]);
    r.PlainAll = best(all[1]);
    r.Rows = rows[0];
    r.PlainRows = rows[1];
    r.SameRows = !sorted || ids[0] == ids[1];
    path(0);
    // The snapshot the search let go in the background is gone first, as it is before a pharmacist's next search.
    Form.IBDataSetPrice->Database()->WaitForEndings();
    std::vector<double> choose;
    for (int run = 0; run < Runs; ++run) {
        TPriceQueryOptions o = Form.QueryOptions();
        QElapsedTimer t;
        t.start();
        Form.ChoosePath(o);
        choose.push_back(t.nsecsElapsed() / 1e6);
    }
    r.Choose = Median(choose);
    return r;
}

// The word searches measured at every count: the common words a pharmacist types, alone and together, each by
// every sort both ways; a rare word and a word matching nothing unsorted and by code and by price; and the common word
// sorted by rest then by the quantity ordered (many rows tie).
struct TSearchCase {
    QString Text, Name;
    bool Common = true;
    QList<QPair<QString, TSortMarker>> Sort;
};

QList<TSearchCase> SearchCases()
{
    const struct {
        const char *Text;
        bool Common;
    } texts[] = {{"таб.", true},        {"капс.", true},
                 {"р-р", true},         {"10мг", true},
                 {"№20", true},         {"кислота", true},
                 {"таб. 10мг", true},   {"капс. №20", true},
                 {"р-р кислота", true}, {"кислота таб. 100мг", true},
                 {"таб. п/о 10мг №20", true}, {"троксерутин", false},
                 {"троксерутинум", false}};
    QList<TSearchCase> cases;
    for (const auto &text : texts) {
        const QString quoted = QStringLiteral("\"%1\"").arg(QString::fromUtf8(text.Text));
        cases.append({QString::fromUtf8(text.Text), quoted + QStringLiteral(" unsorted"), text.Common, {}});
        for (const QString &field : PriceListQuery::SortableFields())
            for (const TSortMarker marker : {TSortMarker::Ascending, TSortMarker::Descending})
                if (text.Common || field == QLatin1String("GOODSCODE") || field == QLatin1String("PRICE"))
                    cases.append({QString::fromUtf8(text.Text),
                                  QStringLiteral("%1 by %2 %3").arg(quoted, field,
                                                                   marker == TSortMarker::Ascending ? QStringLiteral("ascending")
                                                                                                    : QStringLiteral("descending")),
                                  text.Common,
                                  {qMakePair(field, marker)}});
    }
    // Two columns, the second the quantity ordered, over many tied rows under the limit.
    cases.append({QStringLiteral("кислота"), QStringLiteral("\"кислота\" by REST then QUANTITY"), true,
                  {qMakePair(QStringLiteral("REST"), TSortMarker::Ascending), qMakePair(QStringLiteral("QUANTITY"), TSortMarker::Ascending)}});
    return cases;
}

void ShowSort(TDBGrid &Grid, const TSearchCase &Case)
{
    Grid.ClearSortMarkers();
    for (const auto &[field, marker] : Case.Sort)
        Grid.SetSortMarker(Grid.ColumnIndex(field), marker);
}

// The word searches, each also as the plain scan; prints a line for each figure and returns the slowest first
// screen of the common words.
double WordSearches(int Suppliers, TPriceListForOrderForm &Form, TSummary &Summary, double &SlowestAll, double &RareOrNone)
{
    TDBGrid &grid = *Form.DBGridEh1;
    const QString prefix = QStringLiteral("%1 suppliers, ").arg(Suppliers) +
                           (Waiting ? QStringLiteral("one list's words waiting, ") : QString());
    double slowest = 0;
    auto report = [&](const QString &Name, const TTimed &r, bool Common) {
        Print(prefix + Name + QStringLiteral(", first screen ms: %1").arg(r.First, 0, 'f', 1));
        Print(prefix + Name + QStringLiteral(", plain scan first screen ms: %1").arg(r.PlainFirst, 0, 'f', 1));
        Print(prefix + Name + QStringLiteral(", all %1 rows ms: %2").arg(r.Rows).arg(r.All, 0, 'f', 0));
        Print(prefix + Name + QStringLiteral(", plain scan all %1 rows ms: %2").arg(r.PlainRows).arg(r.PlainAll, 0, 'f', 0));
        Print(prefix + Name + QStringLiteral(", choose path ms: %1").arg(r.Choose, 0, 'f', 1));
        Summary.ChooseMs = std::max(Summary.ChooseMs, r.Choose);
        // Slower: by more than a tenth and 5 ms, what one run to the next may differ by.
        if (r.First > r.PlainFirst * 1.1 + 5)
            Summary.Slower << prefix + Name + QStringLiteral(" first screen (%1 ms, plain scan %2 ms)").arg(r.First, 0, 'f', 1).arg(r.PlainFirst, 0, 'f', 1);
        if (r.All > r.PlainAll * 1.1 + 5)
            Summary.Slower << prefix + Name + QStringLiteral(" all rows (%1 ms, plain scan %2 ms)").arg(r.All, 0, 'f', 0).arg(r.PlainAll, 0, 'f', 0);
        if (!r.SameRows || r.Rows != r.PlainRows)
            Summary.Different << prefix + Name;
        if (Common) {
            slowest = std::max(slowest, r.First);
            SlowestAll = std::max(SlowestAll, r.All);
        } else {
            RareOrNone = std::max(RareOrNone, r.First);
        }
    };
    for (const TSearchCase &c : SearchCases()) {
        if (!OnlyText.isEmpty() && c.Text != OnlyText)
            continue;
        ShowSort(grid, c);
        report(c.Name, TimeSearch(Form, c.Text, 3), c.Common);
    }
    grid.ClearSortMarkers();
    Print(prefix + QStringLiteral("slowest first screen of the common words ms: %1").arg(qRound(slowest)));
    return slowest;
}

// On a server: another workstation loads a distributor's list (price_bench in a process of its own) while
// the window searches the common word unsorted, by code and by price; the median first screens meanwhile
// beside those of the same searches before it; and the rare word before the load and after it, while the load's
// words wait. Then the words the load left are written. Returns the largest ratio of a search during the load to
// the same search before it.
double SearchesDuringALoad(int Suppliers, int Rows, TDBModule &Db, TPriceListForOrderForm &Form, const QString &Location)
{
    const QString prefix = QStringLiteral("%1 suppliers, ").arg(Suppliers);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("list.txt"));
    // Every price changed from the list loaded before, whichever loads came before (each counts one).
    bool odd = false;
    if (auto loads = Db.ReadQuery(QStringLiteral("select gen_id(GEN_PRICELOAD_ID, 0) from rdb$database")))
        odd = loads->Fields(0).Value().toLongLong() % 2 != 0;
    PriceNames::WritePriceFile(file, Suppliers - 1, Rows, odd ? 1.10 : 1.05);
    TDBGrid &grid = *Form.DBGridEh1;
    Form.Edit1->setText(QStringLiteral("кислота"));
    const QStringList sorts{QString(), QStringLiteral("GOODSCODE"), QStringLiteral("PRICE")};
    auto search = [&](const QString &Field, const QString &Text = QStringLiteral("кислота")) {
        Form.Edit1->setText(Text);
        grid.ClearSortMarkers();
        if (!Field.isEmpty())
            grid.SetSortMarker(grid.ColumnIndex(Field), TSortMarker::Ascending);
        QElapsedTimer t;
        t.start();
        Form.OnQuery();
        const double ms = t.nsecsElapsed() / 1e6;
        Form.IBDataSetPrice->FetchAll();
        return ms;
    };
    // The rare word unsorted, before the load and after it while its words wait for the writer.
    const QString rare = QStringLiteral("троксерутин");
    std::vector<double> before[3], during[3], rareBefore, rareAfter;
    for (int run = 0; run < 3; ++run) {
        for (int i = 0; i < sorts.size(); ++i)
            before[i].push_back(search(sorts[i]));
        rareBefore.push_back(search(QString(), rare));
    }
    QProcess load;
    load.setProcessChannelMode(QProcess::MergedChannels);
    load.start(QCoreApplication::applicationDirPath() + QStringLiteral("/price_bench"),
               {QStringLiteral("--file"), file, QStringLiteral("--db"), Location, QStringLiteral("--supplier"),
                QString::number(FirstSupplier + Suppliers - 1)});
    if (!load.waitForStarted())
        throw std::runtime_error("cannot start price_bench for another workstation's load");
    QThread::msleep(1000); // its rows under way
    for (int i = 0; load.state() != QProcess::NotRunning; i = (i + 1) % int(sorts.size())) {
        during[i].push_back(search(sorts[i]));
        load.waitForFinished(10);
    }
    const QString output = QString::fromUtf8(load.readAll()).trimmed();
    if (load.exitStatus() != QProcess::NormalExit || load.exitCode() != 0)
        throw std::runtime_error(("another workstation's load failed: " + output).toStdString());
    Print(prefix + QStringLiteral("another workstation's load: ") + output.section(QLatin1Char('\n'), -1));
    for (int i = 0; i < sorts.size(); ++i)
        Print(prefix + QStringLiteral("\"кислота\" %1 during another workstation's load first screen ms: %2 (before it %3 ms, "
                                      "%4 searches)")
                           .arg(sorts[i].isEmpty() ? QStringLiteral("unsorted") : QStringLiteral("by ") + sorts[i])
                           .arg(Median(during[i]), 0, 'f', 1)
                           .arg(Median(before[i]), 0, 'f', 1)
                           .arg(during[i].size()));
    for (int run = 0; run < 3; ++run)
        rareAfter.push_back(search(QString(), rare));
    Print(prefix + QStringLiteral("\"%1\" unsorted after another workstation's load, its words waiting, first screen ms: %2 "
                                  "(before it %3 ms)")
                       .arg(rare)
                       .arg(Median(rareAfter), 0, 'f', 1)
                       .arg(Median(rareBefore), 0, 'f', 1));
    grid.ClearSortMarkers();
    Print(prefix + QStringLiteral("the load's words written: %1 s").arg(WriteWords(Db), 0, 'f', 1));
    double largest = 0;
    for (int i = 0; i < sorts.size(); ++i)
        largest = std::max(largest, Median(during[i]) / std::max(Median(before[i]), 0.001));
    Print(prefix + QStringLiteral("largest ratio of a search during another workstation's load to before it: %1").arg(largest, 0, 'f', 2));
    return largest;
}

// On a server: the word searches in turns through the server (Form, on Db) and on the embedded engine, in a
// window of its own on a copy of the same database at Embedded, in one process, so that the machine's changing
// speed weighs on both alike. For each search the median first screens of eleven turns, and the median of the
// turns' ratios; per kind of search the median and the largest ratio. Returns the largest ratio of the common
// words. A turn's two searches run one right after the other, and a text's turns go round its sorts, so that a
// search's turns lie seconds apart: a shared machine's processor may run at half its speed for a second or two,
// which would weigh on every turn of a search run one after another.
double AgainstEmbedded(int Suppliers, TDBModule &Db, TPriceListForOrderForm &Form, const QString &Embedded)
{
    const QString prefix = QStringLiteral("%1 suppliers, ").arg(Suppliers);
    const QString serverLocation = GlobalVars->DBConnectionString;
    TDBModule embeddedDb;
    ConnectModule(embeddedDb, Embedded);
    TIBTransaction orderTr(&embeddedDb.IBDatabase,
                           {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
    const int orderID = NewOrder(embeddedDb, orderTr);
    std::vector<double> ratios[2]; // rare word and no match, common words
    {
        TPriceListForOrderForm embedded(nullptr, nullptr);
        ShowWindow(embedded, orderTr, orderID);
        auto turn = [&](TDBModule &Side, TPriceListForOrderForm &Window, const TSearchCase &Case) {
            DBModule = &Side;
            ShowSort(*Window.DBGridEh1, Case);
            Window.Edit1->setText(Case.Text);
            return FirstScreen(Window);
        };
        const QList<TSearchCase> cases = SearchCases();
        std::vector<std::vector<double>> server(cases.size()), local(cases.size()), turns(cases.size());
        for (int first = 0, end = 0; first < cases.size(); first = end) {
            while (end < cases.size() && cases[end].Text == cases[first].Text)
                ++end;
            for (int run = 0; run < 11; ++run)
                for (int i = first; i < end; ++i) {
                    // Each goes first in every other turn.
                    if (run % 2 == 0)
                        server[i].push_back(turn(Db, Form, cases[i]));
                    local[i].push_back(turn(embeddedDb, embedded, cases[i]));
                    if (run % 2 == 1)
                        server[i].push_back(turn(Db, Form, cases[i]));
                    turns[i].push_back(server[i].back() / local[i].back());
                }
        }
        for (int i = 0; i < cases.size(); ++i) {
            const double ratio = Median(turns[i]);
            ratios[cases[i].Common].push_back(ratio);
            Print(prefix + cases[i].Name + QStringLiteral(", first screen through the server ms: %1, embedded %2, ratio %3")
                                              .arg(Median(server[i]), 0, 'f', 1)
                                              .arg(Median(local[i]), 0, 'f', 1)
                                              .arg(ratio, 0, 'f', 2));
        }
        DBModule = &embeddedDb;
    }
    orderTr.Rollback();
    DBModule = &Db;
    GlobalVars->DBConnectionString = serverLocation;
    Form.DBGridEh1->ClearSortMarkers();
    for (const bool common : {true, false})
        Print(prefix + (common ? QStringLiteral("common words") : QStringLiteral("rare word and no match")) +
              QStringLiteral(", first screen through the server to embedded: median ratio %1, largest %2")
                  .arg(Median(ratios[common]), 0, 'f', 2)
                  .arg(*std::max_element(ratios[common].begin(), ratios[common].end()), 0, 'f', 2));
    return *std::max_element(ratios[1].begin(), ratios[1].end());
}

// The application that notes, while Watch is on, the longest delivery of one event (the outermost): what
// held the window's thread, when one event did.
class TWatchedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool Watch = false;
    double LongestMs = 0;
    QString Longest;
    bool notify(QObject *Receiver, QEvent *Event) override
    {
        if (!Watch || FDepth > 0)
            return QApplication::notify(Receiver, Event);
        const QString what = QStringLiteral("%1 (of %2), event %3")
                                 .arg(QString::fromLatin1(Receiver->metaObject()->className()),
                                      Receiver->parent() ? QString::fromLatin1(Receiver->parent()->metaObject()->className())
                                                         : QStringLiteral("none"))
                                 .arg(int(Event->type())) +
                             (qobject_cast<QTimer *>(Receiver)
                                  ? QStringLiteral(", every %1 ms").arg(static_cast<QTimer *>(Receiver)->interval())
                                  : QString());
        ++FDepth;
        QElapsedTimer t;
        t.start();
        const bool done = QApplication::notify(Receiver, Event);
        --FDepth;
        const double ms = t.nsecsElapsed() / 1e6;
        if (ms > LongestMs) {
            LongestMs = ms;
            Longest = what;
        }
        return done;
    }

private:
    int FDepth = 0;
};

// A list's words written anew on the writer's own thread while the window works: the longest the window's
// thread is held meanwhile, a keystroke's wait, and a search's first screen.
struct TPass {
    double HoldMs = 0, KeyMs = 0, SearchMs = 0, PaintMs = 0, Seconds = 0;
};
TPass WordPass(int Suppliers, TDBModule &Db, TPriceListForOrderForm &Form)
{
    const QString prefix = QStringLiteral("%1 suppliers, ").arg(Suppliers);
    // The first supplier's names lose their words, and its list waits for them as after a load.
    if (!Db.WriteQuery(QStringLiteral("delete from PRICELIST_SEARCH_NAMES n where exists (select 1 from PRICELIST_SEARCH p "
                                      "where p.SUPPLIERID = :S and p.GOODSNAME = n.GOODSNAME)"),
                       {{QStringLiteral("S"), FirstSupplier}}) ||
        !Db.WriteQuery(QStringLiteral("insert into PRICELIST_SEARCH_PENDING (LOADID, SUPPLIERID) values (gen_id(GEN_PRICELOAD_ID, 1), :S)"),
                       {{QStringLiteral("S"), FirstSupplier}}))
        throw std::runtime_error("cannot take a list's words away");
    QLineEdit typed;
    typed.show();
    TPriceSearchWordsThread writer(Db.IBDatabase.DatabaseName, Db.IBDatabase.Params);
    QString failure;
    bool ended = false;
    QObject::connect(&writer, &TPriceSearchWordsThread::Finished, [&](const QString &Failure) {
        failure = Failure;
        ended = true;
    });
    QElapsedTimer clock;
    clock.start();
    TPass pass;
    qint64 lastTick = 0, keyPosted = -1;
    std::vector<double> searches;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        pass.HoldMs = std::max(pass.HoldMs, (now - lastTick) / 1e6);
        lastTick = now;
        // A keystroke every 50 ms, its wait measured when the line edit takes it.
        if (keyPosted < 0 && now / 50000000 != (now - 1000000) / 50000000) {
            keyPosted = now;
            QCoreApplication::postEvent(&typed, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
        }
    });
    QObject::connect(&typed, &QLineEdit::textEdited, [&] {
        if (keyPosted >= 0)
            pass.KeyMs = std::max(pass.KeyMs, (clock.nsecsElapsed() - keyPosted) / 1e6);
        keyPosted = -1;
        if (typed.text().size() > 50)
            typed.clear();
    });
    // The same two seconds before the pass: what the window's thread waits without it.
    lastTick = clock.nsecsElapsed();
    tick.start();
    while (clock.nsecsElapsed() < 2000000000LL)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    tick.stop();
    const double idleHold = pass.HoldMs, idleKey = pass.KeyMs;
    pass.HoldMs = pass.KeyMs = 0;
    keyPosted = -1;
    auto *app = static_cast<TWatchedApplication *>(QCoreApplication::instance());
    app->LongestMs = 0;
    app->Longest.clear();
    app->Watch = true;
    writer.Start();
    clock.restart();
    lastTick = clock.nsecsElapsed();
    tick.start();
    qint64 nextSearch = 300000000;
    while (!ended) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (clock.nsecsElapsed() > nextSearch) {
            // A search of the common word, its first screen timed, every row read with it: its own time apart
            // from the writer's holds.
            tick.stop();
            app->Watch = false;
            keyPosted = -1;
            QElapsedTimer t;
            t.start();
            Form.OnQuery();
            searches.push_back(t.nsecsElapsed() / 1e6);
            Form.IBDataSetPrice->FetchAll();
            // The window lays out and paints the search's rows: the search's own work too (as long without a pass).
            QElapsedTimer painted;
            painted.start();
            for (int round = 0; round < 3; ++round) // the view's layout, then its repaints
                QCoreApplication::processEvents();
            pass.PaintMs = std::max(pass.PaintMs, painted.nsecsElapsed() / 1e6);
            nextSearch = clock.nsecsElapsed() + 300000000;
            lastTick = clock.nsecsElapsed();
            app->Watch = true;
            tick.start();
        }
    }
    tick.stop();
    app->Watch = false;
    pass.Seconds = clock.nsecsElapsed() / 1e9;
    if (!failure.isEmpty())
        throw std::runtime_error(("the word pass failed: " + failure).toStdString());
    pass.SearchMs = Median(searches);
    Print(prefix + QStringLiteral("word pass of one list's names s: %1").arg(pass.Seconds, 0, 'f', 1));
    Print(prefix + QStringLiteral("longest wait of the window's thread in two seconds without a word pass ms: %1 (keystroke %2 ms)")
                       .arg(idleHold, 0, 'f', 1)
                       .arg(idleKey, 0, 'f', 1));
    Print(prefix + QStringLiteral("longest hold of the window's thread during a word pass ms: %1").arg(pass.HoldMs, 0, 'f', 1));
    Print(prefix + QStringLiteral("keystroke during a word pass ms: %1").arg(pass.KeyMs, 0, 'f', 1));
    Print(prefix + QStringLiteral("longest event during a word pass ms: %1 (%2)").arg(app->LongestMs, 0, 'f', 1).arg(app->Longest));
    Print(prefix + QStringLiteral("longest layout and painting of a search's rows during a word pass ms: %1").arg(pass.PaintMs, 0, 'f', 1));
    Print(prefix + QStringLiteral("\"%1\" during a word pass first screen ms: %2 (median of %3)")
                       .arg(Form.Edit1->text())
                       .arg(pass.SearchMs, 0, 'f', 1)
                       .arg(searches.size()));
    // The counts as they were.
    if (!Db.WriteQuery(QStringLiteral("delete from PRICELIST_SEARCH_COUNTS")))
        throw std::runtime_error("cannot count the names again");
    TPriceSearchWords(Db.IBDatabase).Recount();
    return pass;
}

// The searches this benchmark has measured from the first: unsorted, sorted by the titles clicked most, the
// statements of a rare word and a word matching nothing with the word index and without it, searches while a
// list's words wait, and the re-reading of a picked row.
void TodaysSearches(TDBModule &db, TIBTransaction &orderTr, int orderID, TPriceListForOrderForm &form)
{
    TGlobalVars &vars = *GlobalVars;
    TDBGrid &grid = *form.DBGridEh1;
    double slowest = 0, slowestFetch = 0, allMs = 0;
    struct Case {
        const char *Name;
        const char *Text;
        bool FirstWord;
        bool Rows; // false: the word matches nothing
    } cases[] = {
        {"empty search", "", false, true},
        {"one word", "флуконазол", false, true},
        {"word +manufacturer", "эналаприл +озон", false, true},
        {"first word", "цетиризин", true, true},
        {"two words", "мелоксикам 25мг", false, true},
        {"rare word", "троксерутин", false, true},
        {"word matching nothing", "троксерутинум", false, false},
    };
    // The slowest first screens of a rare word and of a word matching nothing, sorted or not.
    double slowestRare = 0, slowestNone = 0;
    auto rareOrNone = [&](const char *Name, double Ms) {
        if (std::strcmp(Name, "rare word") == 0)
            slowestRare = std::max(slowestRare, Ms);
        else if (std::strcmp(Name, "word matching nothing") == 0)
            slowestNone = std::max(slowestNone, Ms);
    };
    // Median time of five runs of the window's query with the search field's text; the rows
    // the first screen shows. Then once the time until every row up to the limit is read.
    auto time = [&](const QString &text, int &shown) {
        form.Edit1->setText(text);
        std::vector<double> ms;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer t;
            t.start();
            form.OnQuery();
            shown = grid.model()->rowCount();
            ms.push_back(t.nsecsElapsed() / 1e6);
        }
        QElapsedTimer t;
        t.start();
        form.OnQuery();
        form.IBDataSetPrice->FetchAll();
        QApplication::processEvents();
        allMs = t.nsecsElapsed() / 1e6;
        slowestFetch = std::max(slowestFetch, allMs);
        return Median(ms);
    };
    for (const Case &c : cases) {
        vars.FirstWord = c.FirstWord;
        int shown = 0;
        const double m = time(QString::fromUtf8(c.Text), shown);
        if ((shown > 0) != c.Rows)
            throw std::runtime_error(std::string("unexpected rows for ") + c.Name);
        slowest = std::max(slowest, m);
        rareOrNone(c.Name, m);
        Print(QStringLiteral("query %1: %2 ms (%3 rows in the model; all %4 in %5 ms)")
                  .arg(QString::fromUtf8(c.Name))
                  .arg(m, 0, 'f', 1)
                  .arg(shown)
                  .arg(form.IBDataSetPrice->RecordCount())
                  .arg(allMs, 0, 'f', 0));
    }
    vars.FirstWord = false;

    // Sorted by a column title, both ways: the cheapest offer first is the usual first click.
    struct Sorted {
        const char *Name;
        const char *Text;
        bool Rows; // false: the word matches nothing
    } texts[] = {
        {"empty search", "", true},
        {"one word", "флуконазол", true},
        {"rare word", "троксерутин", true},
        {"word matching nothing", "троксерутинум", false},
    };
    // The titles a pharmacist clicks most, and the register price.
    for (const char *column : {"PRICE", "PRIORITY", "GOODSNAME", "WLIFE", "SUPPLIERNAME", "QUANTITY", "RPRICE"})
        for (const TSortMarker marker : {TSortMarker::Ascending, TSortMarker::Descending})
            for (const Sorted &c : texts) {
                grid.ClearSortMarkers();
                grid.SetSortMarker(grid.ColumnIndex(QString::fromLatin1(column)), marker);
                int shown = 0;
                const double m = time(QString::fromUtf8(c.Text), shown);
                if ((shown > 0) != c.Rows)
                    throw std::runtime_error(std::string("unexpected rows sorted by ") + column + ", " + c.Name);
                slowest = std::max(slowest, m);
                rareOrNone(c.Name, m);
                Print(QStringLiteral("query sorted by %1 %2, %3: %4 ms (%5 rows in the model; all %6 in %7 ms)")
                          .arg(QString::fromLatin1(column),
                               marker == TSortMarker::Ascending ? QStringLiteral("ascending") : QStringLiteral("descending"),
                               QString::fromUtf8(c.Name))
                          .arg(m, 0, 'f', 1)
                          .arg(shown)
                          .arg(form.IBDataSetPrice->RecordCount())
                          .arg(allMs, 0, 'f', 0));
            }
    grid.ClearSortMarkers();

    // The statement of a rare word, of a word matching nothing and of a common word read through the
    // word index (the common one too, which the search reads without it) and as without it, on the
    // same run: the median time until a first screen of rows is read.
    for (const char *text : {"троксерутин", "троксерутинум", "флуконазол"})
        for (const char *column : {"", "GOODSNAME", "PRICE"}) {
            TPriceQueryOptions o = form.QueryOptions();
            o.SearchText = QString::fromUtf8(text);
            if (*column)
                o.Sort = {{QString::fromLatin1(column), false}};
            double ms[2];
            for (bool indexed : {false, true}) {
                std::vector<double> runs;
                for (int run = 0; run < 5; ++run) {
                    QElapsedTimer t;
                    t.start();
                    TIBQuery q(&db.IBDatabase, &orderTr);
                    if (indexed)
                        form.ChoosePath(o);
                    if (indexed && o.IndexWord.isEmpty())
                        o.IndexWord = PriceListQuery::IndexableWords(o).value(0);
                    else if (!indexed)
                        o.IndexWord.clear();
                    const TSqlCondition select = PriceListQuery::BuildSelect(o);
                    q.SetSQL(select.Text);
                    for (auto it = select.Params.cbegin(); it != select.Params.cend(); ++it)
                        q.ParamByName(it.key()).SetValue(it.value());
                    int n = 0;
                    for (q.Open(); !q.Eof() && n < 50; q.Next())
                        ++n;
                    runs.push_back(t.nsecsElapsed() / 1e6);
                }
                ms[indexed] = Median(runs);
            }
            Print(QStringLiteral("statement of \"%1\"%2: %3 ms as without the word index, %4 ms with it")
                      .arg(QString::fromUtf8(text), *column ? QStringLiteral(" sorted by ") + QString::fromLatin1(column) : QString())
                      .arg(ms[0], 0, 'f', 1)
                      .arg(ms[1], 0, 'f', 1));
        }

    // Until the words of a list just loaded are written, a search also reads that supplier's names.
    // Not among the figures below: an idle program writes them within seconds of the load.
    {
        if (!db.WriteQuery(QStringLiteral("insert into PRICELIST_SEARCH_PENDING (LOADID, SUPPLIERID) values (-1, :S)"),
                           {{QStringLiteral("S"), FirstSupplier}}))
            throw std::runtime_error("cannot mark a list as loaded");
        const double fetched = slowestFetch;
        for (const char *column : {"", "PRICE", "GOODSNAME"})
            for (const Sorted &c : {texts[2], texts[3]}) {
                grid.ClearSortMarkers();
                if (*column)
                    grid.SetSortMarker(grid.ColumnIndex(QString::fromLatin1(column)), TSortMarker::Ascending);
                int shown = 0;
                const double m = time(QString::fromUtf8(c.Text), shown);
                Print(QStringLiteral("query%1, %2, one list's words not written yet: %3 ms (all %4 in %5 ms)")
                          .arg(*column ? QStringLiteral(" sorted by ") + QString::fromLatin1(column) : QString(),
                               QString::fromUtf8(c.Name))
                          .arg(m, 0, 'f', 1)
                          .arg(form.IBDataSetPrice->RecordCount())
                          .arg(allMs, 0, 'f', 0));
            }
        grid.ClearSortMarkers();
        slowestFetch = fetched;
        if (!db.WriteQuery(QStringLiteral("delete from PRICELIST_SEARCH_PENDING where LOADID = -1")))
            throw std::runtime_error("cannot take the mark away");
    }

    int shown = 0;
    time(QString(), shown); // rows to pick from

    // A pick writes a line; then the row and the supplier sums are read again.
    TIBDataSet &ds = *form.IBDataSetPrice;
    TIBStoredProc add(&db.IBDatabase, &orderTr, QStringLiteral("ORDER_ADD_STRING"));
    std::vector<double> ms;
    for (int run = 0; run < 5; ++run) {
        ds.SetRecNo(run + 1);
        add.ParamByName(QStringLiteral("IN_ORDERID")).SetValue(orderID);
        add.ParamByName(QStringLiteral("IN_SUPPLIERID")).SetValue(ds.FieldByName(QStringLiteral("SUPPLIERID")).Value());
        add.ParamByName(QStringLiteral("IN_GOODSID")).SetValue(ds.FieldByName(QStringLiteral("ID")).Value());
        add.ParamByName(QStringLiteral("IN_QUANTITY")).SetValue(run + 1);
        add.ParamByName(QStringLiteral("IN_PRICE")).SetValue(ds.FieldByName(QStringLiteral("PRICE")).Value());
        add.ExecProc();
        QElapsedTimer t;
        t.start();
        form.RefreshAfterPick();
        ms.push_back(t.nsecsElapsed() / 1e6);
        if (ds.FieldByName(QStringLiteral("QUANTITY")).AsInteger() != run + 1)
            throw std::runtime_error("the picked row was not re-read");
    }
    Print(QStringLiteral("rare word first screen ms: %1").arg(qRound(slowestRare)));
    Print(QStringLiteral("no-match first screen ms: %1").arg(qRound(slowestNone)));
    Print(QStringLiteral("slowest query ms: %1").arg(qRound(slowest)));
    Print(QStringLiteral("max rows fetch ms: %1").arg(qRound(slowestFetch)));
    Print(QStringLiteral("row refresh ms: %1").arg(Median(ms), 0, 'f', 1));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TWatchedApplication app(argc, argv);
    int rows = 50000;
    QList<int> counts{12, 24};
    QString cache, server, against;
    bool passOnly = false, searchesOnly = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows") && i + 1 < args.size()) {
            rows = args[++i].toInt();
        } else if (args[i] == QLatin1String("--suppliers") && i + 1 < args.size()) {
            counts.clear();
            for (const QString &n : args[++i].split(QLatin1Char(','), Qt::SkipEmptyParts))
                if (n.toInt() > 0)
                    counts << n.toInt();
        } else if (args[i] == QLatin1String("--db-cache") && i + 1 < args.size()) {
            cache = args[++i];
        } else if (args[i] == QLatin1String("--db") && i + 1 < args.size()) {
            server = args[++i];
        } else if (args[i] == QLatin1String("--against-embedded") && i + 1 < args.size()) {
            against = args[++i];
        } else if (args[i] == QLatin1String("--word-pass-only")) {
            passOnly = true;
        } else if (args[i] == QLatin1String("--searches-only")) {
            searchesOnly = true;
        } else if (args[i] == QLatin1String("--load-only")) {
            LoadOnly = true;
        } else if (args[i] == QLatin1String("--waiting")) {
            Waiting = true;
        } else if (args[i] == QLatin1String("--text") && i + 1 < args.size()) {
            OnlyText = args[++i];
        } else {
            Print(QStringLiteral("usage: pricelist_bench [--rows N] [--suppliers N[,N...]] [--db-cache PATH] [--db LOCATION] "
                                 "[--against-embedded PATH] [--word-pass-only | --searches-only | --load-only] [--waiting] [--text TEXT]"));
            return 2;
        }
    }
    if (!against.isEmpty() && !BenchDatabase::OnServer(server)) {
        Print(QStringLiteral("--against-embedded needs --db on a server"));
        return 2;
    }
    if (rows <= 0)
        rows = 50000;
    if (counts.isEmpty())
        counts = {12, 24};

    TBenchProgram program;
    TGlobalVars &vars = program.Vars;
    vars.DBPassword = BenchDatabase::Password();
    Dialogs::TScriptedDialogs dialogs; // the limit warning must not wait for a click
    try {
        TSummary summary;
        QList<QPair<int, double>> slowest, slowestAll, rareOrNone, largestRatio, duringLoad;
        // Every measure, or the word pass alone, or the searches through the server beside the embedded engine.
        const bool all = !passOnly && !searchesOnly && !LoadOnly && against.isEmpty();
        double hold = 0, key = 0;
        for (int k = 0; k < counts.size(); ++k) {
            const int suppliers = counts[k];
            QTemporaryDir dir;
            const QString beside =
                against.isEmpty() ? QString() : PrepareDatabase(suppliers, rows, Variant(against, suppliers), QString(), dir.path());
            const QString location =
                PrepareDatabase(suppliers, rows, Variant(cache, suppliers), Variant(server, suppliers), dir.path());
            TDBModule db;
            ConnectModule(db, location);
            if (!db.WriteQuery(PlainScanReference::WalkProcedure()))
                throw std::runtime_error("cannot make the plain scan's walk");

            // The start-up schema check: the first one (it makes what this build adds to a kept database), a
            // start on the database up to date, and one that finds the search table without its mark (a fill
            // cut short), which makes the table anew and leaves the words to the writer.
            Print(QStringLiteral("start-up schema check, first: %1 ms").arg(Check(), 0, 'f', 0));
            Print(QStringLiteral("%1 suppliers, words written after the first check: %2 s").arg(suppliers).arg(WriteWords(db), 0, 'f', 1));
            if (k == 0 && all) {
                std::vector<double> starts;
                for (int run = 0; run < 5; ++run)
                    starts.push_back(Check());
                Print(QStringLiteral("start-up schema check, up to date: %1 ms").arg(Median(starts), 0, 'f', 1));
                if (!db.WriteQuery(QStringLiteral("COMMENT ON TABLE PRICELIST_SEARCH IS NULL")))
                    throw std::runtime_error("cannot take the search table's mark away");
                Print(QStringLiteral("start-up schema check, search table made anew: %1 s").arg(Check() / 1000, 0, 'f', 1));
                Print(QStringLiteral("words written after the search table was made anew: %1 s").arg(WriteWords(db), 0, 'f', 1));
            }

            TIBTransaction orderTr(&db.IBDatabase,
                                   {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
            const int orderID = NewOrder(db, orderTr);
            {
                TPriceListForOrderForm form(nullptr, nullptr);
                ShowWindow(form, orderTr, orderID);
                if (!against.isEmpty())
                    largestRatio << qMakePair(suppliers, AgainstEmbedded(suppliers, db, form, beside));
                if (k == 0 && all)
                    TodaysSearches(db, orderTr, orderID, form);
                double slowestAllRows = 0, rare = 0;
                // A list just loaded: its supplier's names are read until its words are written.
                if (Waiting && !db.WriteQuery(QStringLiteral("insert into PRICELIST_SEARCH_PENDING (LOADID, SUPPLIERID) values (-1, :S)"),
                                              {{QStringLiteral("S"), FirstSupplier}}))
                    throw std::runtime_error("cannot mark a list as loaded");
                if (all || searchesOnly) {
                    slowest << qMakePair(suppliers, WordSearches(suppliers, form, summary, slowestAllRows, rare));
                    slowestAll << qMakePair(suppliers, slowestAllRows);
                    rareOrNone << qMakePair(suppliers, rare);
                }
                if (Waiting && !db.WriteQuery(QStringLiteral("delete from PRICELIST_SEARCH_PENDING where LOADID = -1")))
                    throw std::runtime_error("cannot take the mark away");
                if (BenchDatabase::OnServer(location) && (all || LoadOnly))
                    duringLoad << qMakePair(suppliers, SearchesDuringALoad(suppliers, rows, db, form, location));
                if (against.isEmpty() && !searchesOnly && !LoadOnly) {
                    form.Edit1->setText(QStringLiteral("кислота"));
                    form.DBGridEh1->ClearSortMarkers();
                    const TPass pass = WordPass(suppliers, db, form);
                    hold = std::max(hold, pass.HoldMs);
                    key = std::max(key, pass.KeyMs);
                }
            }
            orderTr.Rollback();
            DBModule = nullptr;
        }
        if (!against.isEmpty()) {
            for (const auto &[suppliers, ratio] : largestRatio)
                Print(QStringLiteral("%1 suppliers common words largest ratio of first screens through the server to embedded: %2")
                          .arg(suppliers)
                          .arg(ratio, 0, 'f', 2));
            return 0;
        }
        if (LoadOnly) {
            for (const auto &[suppliers, ratio] : duringLoad)
                Print(QStringLiteral("%1 suppliers largest ratio of a search during another workstation's load: %2")
                          .arg(suppliers)
                          .arg(ratio, 0, 'f', 2));
            return 0;
        }
        for (const auto &[suppliers, ms] : slowest)
            Print(QStringLiteral("%1 suppliers slowest first screen ms: %2").arg(suppliers).arg(qRound(ms)));
        for (const auto &[suppliers, ms] : slowestAll)
            Print(QStringLiteral("%1 suppliers slowest all rows ms: %2").arg(suppliers).arg(qRound(ms)));
        for (const auto &[suppliers, ms] : rareOrNone)
            Print(QStringLiteral("%1 suppliers rare word and no-match first screen ms: %2").arg(suppliers).arg(qRound(ms)));
        Print(QStringLiteral("choose path ms: %1").arg(summary.ChooseMs, 0, 'f', 1));
        Print(QStringLiteral("word pass longest hold ms: %1").arg(hold, 0, 'f', 1));
        Print(QStringLiteral("word pass keystroke ms: %1").arg(key, 0, 'f', 1));
        for (const QString &s : summary.Different)
            Print(QStringLiteral("rows differ from the plain scan: ") + s);
        Print(QStringLiteral("searches with other rows than the plain scan: %1").arg(summary.Different.size()));
        for (const QString &s : summary.Slower)
            Print(QStringLiteral("slower than the plain scan: ") + s);
        Print(QStringLiteral("searches slower than the plain scan: %1").arg(summary.Slower.size()));
        return 0;
    } catch (const std::exception &e) {
        Print(QStringLiteral("failed: ") + QString::fromUtf8(e.what()));
        return 1;
    }
}
