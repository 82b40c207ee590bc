// An editable, buffered data set over a select, with explicit refresh/insert/modify/delete statements.
// Statement parameters are bound by name from the current record: ":FIELD" the current value,
// ":OLD_FIELD" the value before editing.
// Rows are read from the open cursor on demand, FetchBatch at a time: Open reads the first batch,
// moving past the rows read so far (Next, SetRecNo, Locate) reads on, Last reads the rest. Before
// its own write (Post, Delete) the data set reads the rest, so the cursor never meets that change.
#pragma once
#include "core/ib/IBQuery.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

// "insert into Table (columns) values (:columns)" and "update Table set column = :column ... where
// ID = :OLD_ID" for a data set's InsertSQL and ModifySQL.
QString DataSetInsertSQL(const QString &Table, const QStringList &Columns);
QString DataSetModifySQL(const QString &Table, const QStringList &Columns);

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields };

enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = int;

class TIBDataSet : public QObject, public TIBClient, public TIBFieldOwner {
    Q_OBJECT
public:
    explicit TIBDataSet(TIBDatabase *database = nullptr, TIBTransaction *transaction = nullptr,
                        QObject *parent = nullptr);
    ~TIBDataSet() override;

    TIBDatabase *Database() const { return FDatabase; }
    void SetDatabase(TIBDatabase *database);
    TIBTransaction *Transaction() const;
    void SetTransaction(TIBTransaction *transaction);
    // A transaction of its own for the select alone (a snapshot that reads every row from one view),
    // the others staying in Transaction(); nullptr: the select in Transaction() too. Its end closes
    // the data set while rows are still to be read; once all are read they stay.
    void SetSelectTransaction(TIBTransaction *transaction);
    TIBTransaction *SelectTransaction() const { return FSelectTransaction ? FSelectTransaction : Transaction(); }

    // Statements (set while closed). A ModifySQL "update T set a = :A, ... where ..." writes only the
    // columns the edit changed, and only where each still holds the value read; a row changed or
    // deleted by someone else meanwhile is left alone: the edit is dropped, the row read again and
    // EIBError::RowChanged() raised.
    QString SelectSQL, RefreshSQL, InsertSQL, ModifySQL, DeleteSQL;
    // How many select statements of other texts stay prepared for their texts to come back (a search
    // that changes between a few shapes of statement, its values bound); 0: a new text replaces the last.
    int KeptSelects = 0;
    // Fields (named as the table's columns) that must also still hold the values read for an edit of
    // the row to be written, whether the edit changed them or not: a document's state, say.
    QStringList CheckedFields;
    // A new record gets FieldName := GEN_ID(Generator, IncrementBy) at Insert/Append.
    struct {
        QString FieldName;
        QString Generator;
        int IncrementBy = 1;
    } GeneratorField;
    // Re-read the record with RefreshSQL after every post.
    bool ForcedRefresh = false;
    // Values of refresh/insert/modify/delete parameters that name no field (by upper-case name).
    QVariantMap FixedParams;

    // Parameters of SelectSQL (e.g. ":INID").
    TIBParam &ParamByName(const QString &name);

    // Calculated fields: declared before Open, filled by OnCalcFields for every record.
    void AddCalcField(const QString &name, TFieldType type);

    // Builds the field list from SelectSQL without fetching (Open does it; fields set up before
    // Open, e.g. their OnChange, are kept while the columns stay the same).
    void Prepare();
    void Open();  // runs SelectSQL and reads the first batch; closed again when its transaction ends
    void Close();
    bool Active() const { return FState != TDataSetState::dsInactive; }
    TDataSetState State() const { return FState; }

    // Browsing (posts a pending edit first, like moving in a grid).
    void First();
    void Last();
    void Next();
    void Prior();
    // To the next record, or the previous one when standing on the last (a neighbour that stays
    // after the current record is deleted).
    void MoveToNeighbour();
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    int RecNo() const { return FCurrent + 1; } // 1-based, 0 when empty
    void SetRecNo(int recNo);
    int RecordCount() const { return static_cast<int>(FRows.size()); } // rows read so far
    bool IsEmpty() const { return FRows.empty(); }

    // Reading on demand.
    int FetchBatch = 256;
    // A server computes a batch of rows ahead of those read, and the connection's next request waits for
    // them. A select whose rows after the first batch cost more than those of it (a walk's next step) may
    // read that batch apart: SelectSQL then starts "select first :<FirstParam> skip :<SkipParam>", which
    // the data set sets. Through a server the first batch is read on its own, and the rest, once asked
    // for, by the select run again after those rows: its rows must come in one order each time (one
    // snapshot, ties broken by a key). Embedded the select runs once. Limit: the rows read in all (0: all).
    // RestSQL: the rest is read by this statement instead (its parameters in RestParams, First and Skip set as
    // in SelectSQL), on a server and embedded alike; it gives the same rows in the same order, at a lower cost
    // for many rows than SelectSQL's for few.
    struct {
        QString FirstParam, SkipParam;
        int Limit = 0;
        QString RestSQL;
        QVariantMap RestParams;
    } FirstBatchApart;
    bool AllFetched() const { return FAllFetched; }
    int FetchMore(); // reads up to FetchBatch more rows; the number read
    // Reads every row left at once. The rows of a long result (no blob fields) are kept packed, a few bytes
    // each, and made values one at a time as they are read (Value) or edited; a packed row's calculated
    // fields are made then too, OnCalcFields run on its values.
    void FetchAll();

    // Editing.
    void Edit();
    void Insert(); // before the current record
    void Append(); // at the end
    void Post();
    void Cancel();
    void Delete();
    void CheckBrowseMode(); // posts a pending edit

    // RefreshSQL for the current record; full refresh re-runs SelectSQL and keeps the position
    // on the same key (the fields named by RefreshSQL's parameters) or record number.
    void RefreshRecord();
    void Refresh();

    // Fields "A;B" with one value or a QVariantList of values.
    bool Locate(const QString &fields, const QVariant &values, TLocateOptions options = 0);

    // Fields of the current record (data fields first, then calculated ones).
    int FieldCount() const { return static_cast<int>(FFields.size()); }
    TIBField &Fields(int index) { return *FFields[index]; }
    TIBField &FieldByName(const QString &name);
    TIBField *FindField(const QString &name);
    int FieldIndex(const QString &name) const; // -1 when absent
    QString FieldName(int index) const { return FFields[index]->FieldName(); }
    QStringList FieldNames() const;

    // Random access for models: row 0-based. The row being edited shows its new values.
    QVariant Value(int row, int field) const;
    int CurrentRow() const { return FCurrent; }
    // An integer field of the current record (a record key, say); 0 when closed, empty or null.
    int CurrentInteger(const QString &FieldName) const;
    // While editing or inserting: the field holds another value than the one read (false otherwise).
    bool FieldChanged(const QString &name) const;

    // Events.
    std::function<void(TIBDataSet &)> OnCalcFields;  // set calculated fields of the record in calc
    std::function<void(TIBDataSet &)> OnNewRecord;   // after Insert/Append filled the generator
    std::function<void(TIBDataSet &)> BeforePost;
    std::function<void(TIBDataSet &)> AfterPost;
    std::function<void(TIBDataSet &)> AfterScroll;
    std::function<void(TIBField &)> OnFieldChange;  // any field; TIBField::OnChange per field

    // TIBFieldOwner
    QVariant GetFieldValue(int index) const override;
    void SetFieldValue(int index, const QVariant &value) override;
    // TIBClient
    void TransactionEnding(TIBTransaction *t) override;
    void DatabaseClosing(TIBDatabase *db) override;
    void ObjectDestroyed(void *object) override;

signals:
    void aboutToReset();              // before the rows go (open, close, full refresh)
    void dataReset();                 // opened, closed, fully refreshed
    void rowChanged(int row);         // values of a row changed (edit, post, refresh)
    void rowsAboutToBeInserted(int first, int last); // rows read or a new row, before they come
    void rowsInserted(int first, int last);
    void rowInserted(int row);        // a new row (Insert/Append), after rowsInserted
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);         // deleted, or an insert cancelled
    void currentChanged(int row);     // the current row moved
    void stateChanged(TDataSetState state);

private:
    using TRow = std::vector<QVariant>;
    void CheckActive() const;
    void SetState(TDataSetState state);
    void SetCurrent(int row, bool scrolled = true);
    void CalcRow(TRow &row);
    void BindParams(TIBQuery &q, const TRow &current, const TRow &old);
    void ExecUpdate(TIBQuery &q, const QString &sql, const TRow &current, const TRow &old);
    QString ChangedColumnsSQL(bool *Checked) const;
    void StartFetch();
    int RowsAhead() const; // the rows a statement's cursor asks the server for at a time
    int ApartLimit() const; // FirstBatchApart's limit, 0 as no limit
    void SetApartParams(TIBQuery &Select, int First, int Skip);
    TIBQuery &RestSelect(); // the statement of the rest of a first batch read apart, its parameters bound
    void ReadRows(int count, std::vector<TRow> &out);
    void Reset(); // closed without signals
    bool RowMatches(int row, const std::vector<int> &fields, const QVariantList &values,
                    TLocateOptions options) const;
    void EnsureSelectSQL();
    TIBTransaction *FRegistered = nullptr;
    void NewRecord(int at);
    QStringList KeyFields() const;

    TIBDatabase *FDatabase = nullptr;
    TIBTransaction *FTransaction = nullptr;
    TIBTransaction *FSelectTransaction = nullptr;
    // The select in use first, then the statements kept prepared, the last used first.
    std::vector<std::unique_ptr<TIBQuery>> FSelects;
    TIBQuery *FSelect = nullptr;
    // The statement whose rows are being read: FSelect, or FRest after a first batch read apart.
    TIBQuery *FCursor = nullptr;
    TIBQuery FRest;
    TIBQuery FRefresh, FInsert, FModify, FDelete, FGen;
    std::vector<std::unique_ptr<TIBField>> FFields;
    QHash<QString, int> FFieldIndexes; // a field's name as spelled: its index
    struct TCalcDef {
        QString Name;
        TFieldType Type;
    };
    std::vector<TCalcDef> FCalcDefs;
    int FDataFieldCount = 0;
    std::vector<TRow> FRows;
    // Rows kept packed (FetchAll): where each row's bytes start (chunk << 32 | offset; -1: the row is in
    // FRows), empty when none is; the bytes in chunks, read by the layout of the statement that gave them.
    std::vector<qint64> FPackedAt;
    std::vector<QByteArray> FPackChunks;
    std::vector<TIBQuery::TOutSlot> FPackLayout;
    bool Packed(int row) const { return !FPackedAt.empty() && FPackedAt[row] >= 0; }
    QVariant PackedValue(int row, int field) const;
    TRow &Unpacked(int row); // the row made values in FRows
    TRow RowValues(int row) const; // with its calculated values
    // A packed row's values, the last row's kept: a grid asks for a row's fields one after another, and its
    // calculation runs once for them.
    const TRow &PackedRow(int row) const;
    mutable struct {
        qint64 At = -1; // FPackedAt of the row
        TRow Values;
    } FPackedRow;
    bool FetchRestPacked(); // false when the rows cannot be packed (nothing read then)
    void ClearPacked();
    TRow FEditRow; // new values while editing/inserting
    TRow FOldRow;  // values before editing
    TRow *FCalcRow = nullptr;
    int FCurrent = -1;
    bool FAllFetched = true;
    // The first batch read apart: the rows its select may give (-1: not apart), and the rows it gave,
    // after which the rest is run.
    int FApartFirst = -1;
    int FApartRead = 0;
    bool FFetching = false;
    bool FEof = true;
    bool FBof = true;
    TDataSetState FState = TDataSetState::dsInactive;
};
