// Price-list window benchmark: 12 suppliers x 50,000 current rows (each with an older row of the
// previous list) in a fresh embedded database, queried through the window's own query code: unsorted
// searches, then searches sorted by a column title, in an order with lines not yet committed. Each
// query is timed until the first screen of rows is in the grid's model (the median of five runs), and
// once until all rows up to the limit are; the statement of a rare word and of a word matching nothing
// read with the word index and as without it; then the re-reading of the picked row with the supplier
// sums. Before that, the start-up schema check: on the database up to date, and making the search table
// anew.
//
//   pricelist_bench [--rows N] [--db-cache PATH]   rows per supplier (default 50000); the filled
//                                                  database is kept at PATH and taken from there
//                                                  when it exists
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
#include "support/TestDatabase.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int Suppliers = 12;
constexpr int FirstSupplier = 201;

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

// Goods names of the usual shape: substance, form, dose, pack; a few dozen substances. The sort indexes
// are built once after the rows are in, which is quicker than row by row.
void Fill(TIBDatabase &db, int RowsPerSupplier)
{
    SortIndexes(db, false);
    static const char *const substances[] = {
        "АМБРОКСОЛ",  "АМЛОДИПИН",   "АНАПРИЛИН",  "АСКОРБИНОВАЯ КИСЛОТА", "АЦИКЛОВИР",   "БЕТАГИСТИН",
        "БРОМГЕКСИН", "ВАЛСАРТАН",   "ГЛИКЛАЗИД",  "ДИКЛОФЕНАК",  "ДРОТАВЕРИН",  "ИНДАПАМИД",  "КАПТОПРИЛ",
        "КЕТОРОЛАК",  "КЛАРИТРОМИЦИН", "ЛОРАТАДИН", "МЕЛОКСИКАМ",  "МЕТОПРОЛОЛ",  "МОНТЕЛУКАСТ", "НАФАЗОЛИН",
        "НИМЕСУЛИД",  "ПАНТОПРАЗОЛ", "РОЗУВАСТАТИН", "СИМВАСТАТИН", "ТАМСУЛОЗИН", "ФЛУКОНАЗОЛ", "ФУРОСЕМИД",
        "ЦЕТИРИЗИН",  "ЦИПРОФЛОКСАЦИН", "ЭНАЛАПРИЛ"};
    static const char *const forms[] = {"ТАБ.", "ТАБ. П/О", "КАПС.", "Р-Р Д/ИН.", "СИРОП", "МАЗЬ", "КАПЛИ ГЛАЗН."};
    static const char *const doses[] = {"5МГ", "10МГ", "25МГ", "50МГ", "100МГ", "200МГ", "500МГ", "1%"};
    static const char *const makers[] = {"ВЕРТЕКС", "ОЗОН", "КАНОНФАРМА", "СЕВЕРНАЯ ЗВЕЗДА", "АЛСИ ФАРМА",
                                         "ПРАНАФАРМ", "ИЗВАРИНО", "ТАТХИМФАРМ", "БИОХИМИК", "РЕНЕВАЛ"};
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
    TIBQuery ins(&db, &tr);
    ins.SetSQL(QStringLiteral(
        "insert into PRICELIST (ID, SUPPLIERID, GOODSCODE, GOODSNAME, MANUFNAME, PACKING, REST, PRICE, RPRICE, WLIFE, "
        "MINPACK, SALEBYAMOUNT, JVLS, INLASTPRICE, FIRSTINPRICE, OLD_PRICE, ACTIONID) values (:ID, :S, :C, :N, :M, "
        ":P, :R, :PR, :RP, :W, 1, 1, :J, :L, :F, :OP, 0)"));
    QRandomGenerator rnd(13);
    const QDate today = QDate::currentDate();
    int id = 0;
    for (int s = 0; s < Suppliers; ++s)
        for (int i = 0; i < RowsPerSupplier; ++i) {
            // One row in 2,000 is of a rare substance: a search for it reads the whole list.
            const char *substance =
                i % 2000 == 1999 ? "ТРОКСЕРУТИН" : substances[rnd.bounded(int(std::size(substances)))];
            const QString name = QStringLiteral("%1 %2 %3 N%4")
                                     .arg(QString::fromUtf8(substance),
                                          QString::fromUtf8(forms[rnd.bounded(int(std::size(forms)))]),
                                          QString::fromUtf8(doses[rnd.bounded(int(std::size(doses)))]))
                                     .arg(10 * (1 + rnd.bounded(10)));
            const QString maker = QString::fromUtf8(makers[rnd.bounded(int(std::size(makers)))]);
            const double price = 10 + rnd.bounded(200000) / 100.0;
            const bool vital = rnd.bounded(3) == 0; // these have a state-register price
            for (int current : {0, 1}) {
                ins.ParamByName(QStringLiteral("ID")).SetValue(++id);
                ins.ParamByName(QStringLiteral("S")).SetValue(FirstSupplier + s);
                ins.ParamByName(QStringLiteral("C")).SetValue(QString::number(100000 + i));
                ins.ParamByName(QStringLiteral("N")).SetValue(name);
                ins.ParamByName(QStringLiteral("M")).SetValue(maker);
                ins.ParamByName(QStringLiteral("P")).SetValue(QStringLiteral("уп"));
                ins.ParamByName(QStringLiteral("R")).SetValue(rnd.bounded(500));
                ins.ParamByName(QStringLiteral("PR")).SetValue(current ? price : price * 0.97);
                ins.ParamByName(QStringLiteral("RP")).SetValue(vital ? std::round(price * 90) / 100 : 0.0);
                ins.ParamByName(QStringLiteral("W")).SetValue(today.addDays(rnd.bounded(1200)));
                ins.ParamByName(QStringLiteral("J")).SetValue(vital ? 1 : 0);
                ins.ParamByName(QStringLiteral("L")).SetValue(current);
                ins.ParamByName(QStringLiteral("F")).SetValue(today.addDays(-rnd.bounded(400)));
                ins.ParamByName(QStringLiteral("OP")).SetValue(current ? QVariant(price * 0.97) : QVariant());
                ins.ExecSQL();
            }
        }
    tr.Commit();
    SortIndexes(db, true);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rows = 50000;
    QString cache;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows") && i + 1 < args.size()) {
            rows = args[++i].toInt();
        } else if (args[i] == QLatin1String("--db-cache") && i + 1 < args.size()) {
            cache = args[++i];
        } else {
            Print(QStringLiteral("usage: pricelist_bench [--rows N] [--db-cache PATH]"));
            return 2;
        }
    }
    if (rows <= 0)
        rows = 50000;

    QTemporaryDir programFolder;
    SetProgramFolder(programFolder.path());
    TGlobalVars vars;
    GlobalVars = &vars;
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    Dialogs::TScriptedDialogs dialogs; // the limit warning must not wait for a click
    // The process-wide objects point at nothing once their owners here are gone.
    struct TReset {
        ~TReset()
        {
            DBModule = nullptr;
            GlobalVars = nullptr;
        }
    } reset;
    try {
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("tolvaro.fdb"));
        if (!cache.isEmpty() && QFileInfo::exists(cache)) {
            TestDatabase::CopyToDisk(cache, path);
            Print(QStringLiteral("rows: %1 suppliers, the database kept at %2").arg(Suppliers).arg(cache));
        } else {
            path = TestDatabase::Create(dir.path());
            TIBDatabase fill;
            TestDatabase::Connect(fill, path);
            QElapsedTimer t;
            t.start();
            Fill(fill, rows);
            Print(QStringLiteral("rows: %1 suppliers x %2 current rows, each with an older row (%3 s to fill)")
                      .arg(Suppliers)
                      .arg(rows)
                      .arg(t.elapsed() / 1000.0, 0, 'f', 1));
            fill.Close();
            if (!cache.isEmpty() && !QFile::copy(path, cache))
                throw std::runtime_error("cannot keep the database");
        }
        vars.DBConnectionString = path;
        TDBModule db;
        DBModule = &db;
        db.SetConnected(true);
        if (!db.IsConnected())
            throw std::runtime_error("cannot connect to the new database");

        // The start-up schema check: the first one (it makes what this build adds to a kept database), a
        // start on the database up to date, and one that finds the search table without its mark (a fill
        // cut short), which makes the table anew.
        auto check = [] {
            QElapsedTimer t;
            t.start();
            if (!RunDatabaseUpgrade())
                throw std::runtime_error("the start-up schema check failed");
            return t.nsecsElapsed() / 1e6;
        };
        Print(QStringLiteral("start-up schema check, first: %1 ms").arg(check(), 0, 'f', 0));
        std::vector<double> starts;
        for (int run = 0; run < 5; ++run)
            starts.push_back(check());
        Print(QStringLiteral("start-up schema check, up to date: %1 ms").arg(Median(starts), 0, 'f', 1));
        if (!db.WriteQuery(QStringLiteral("COMMENT ON TABLE PRICELIST_SEARCH IS NULL")))
            throw std::runtime_error("cannot take the search table's mark away");
        Print(QStringLiteral("start-up schema check, search table made anew: %1 s").arg(check() / 1000, 0, 'f', 1));

        TIBTransaction orderTr(&db.IBDatabase,
                               {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
        TIBStoredProc orderNew(&db.IBDatabase, &orderTr, QStringLiteral("ORDER_NEW"));
        orderNew.ExecProc();
        const int orderID = orderNew.ParamByName(QStringLiteral("OUT_ID")).Value().toInt();

        double slowest = 0, slowestFetch = 0, allMs = 0;
        {
            TPriceListForOrderForm form(nullptr, nullptr);
            form.SetTransaction(&orderTr);
            form.SetOrder(orderID);
            form.SetPoint(0);
            form.resize(1200, 800);
            form.show();
            QApplication::processEvents();
            TDBGrid &grid = *form.DBGridEh1;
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
            // Lines the order holds, not yet committed: sorting by "Кол-во" finds them first.
            {
                TIBQuery goods(&db.IBDatabase, &orderTr);
                goods.SetSQL(QStringLiteral("select first 40 ID, SUPPLIERID, PRICE from PRICELIST where INLASTPRICE = 1 "
                                            "and ID > 1000 order by ID"));
                TIBStoredProc add(&db.IBDatabase, &orderTr, QStringLiteral("ORDER_ADD_STRING"));
                int n = 0;
                for (goods.Open(); !goods.Eof(); goods.Next(), ++n) {
                    add.ParamByName(QStringLiteral("IN_ORDERID")).SetValue(orderID);
                    add.ParamByName(QStringLiteral("IN_SUPPLIERID")).SetValue(goods.Fields(1).Value());
                    add.ParamByName(QStringLiteral("IN_GOODSID")).SetValue(goods.Fields(0).Value());
                    add.ParamByName(QStringLiteral("IN_QUANTITY")).SetValue(1 + n % 7);
                    add.ParamByName(QStringLiteral("IN_PRICE")).SetValue(goods.Fields(2).Value());
                    add.ExecProc();
                }
            }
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
                                       marker == TSortMarker::Ascending ? QStringLiteral("ascending")
                                                                         : QStringLiteral("descending"),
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
                                PriceListQuery::ChooseIndexWord(o, [&](const TSqlCondition &Count) {
                                    TIBQuery c(&db.IBDatabase, &orderTr);
                                    c.SetSQL(Count.Text);
                                    for (auto it = Count.Params.cbegin(); it != Count.Params.cend(); ++it)
                                        c.ParamByName(it.key()).SetValue(it.value());
                                    c.Open();
                                    return c.Fields(0).AsInteger();
                                });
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
                              .arg(QString::fromUtf8(text),
                                   *column ? QStringLiteral(" sorted by ") + QString::fromLatin1(column) : QString())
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
        DBModule = nullptr;
        return 0;
    } catch (const std::exception &e) {
        Print(QStringLiteral("failed: ") + QString::fromUtf8(e.what()));
        return 1;
    }
}
