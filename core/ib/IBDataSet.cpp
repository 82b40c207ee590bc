/*
 * Holds the rows of a select in memory as an editable list and writes changes back through
 * separate insert, modify, delete and refresh statements. Open prepares the select, builds the
 * fields and reads a first batch; further batches come from the cursor when a move, a search or
 * FetchAll needs them. A row is kept either as values in FRows or as bytes in FPackChunks, with
 * FPackedAt telling which. Edits collect in FEditRow beside FOldRow until Post writes them or
 * Cancel drops them. Changes of the row list are announced by a signal before and one after, so a
 * view can stay in step.
 */
#include "core/ib/IBDataSet.h"
#include "core/ib/IBInternal.h"

#include <ibase.h>
#include <QRegularExpression>
#include <algorithm>
#include <limits>

TIBDataSet::TIBDataSet(TIBDatabase *database, TIBTransaction *transaction, QObject *parent) : QObject(parent)
{
    // FSelects keeps at least one query, its front being the one in use. FSelect and FCursor are
    // plain pointers to it, so it has to exist before the setters below walk the list.
    FSelects.push_back(std::make_unique<TIBQuery>());
    FSelect = FCursor = FSelects.front().get();
    SetDatabase(database);
    SetTransaction(transaction);
}

TIBDataSet::~TIBDataSet()
{
    // With the state already inactive, a Close that arrives while the clients are being removed
    // returns at once and emits nothing.
    FState = TDataSetState::dsInactive;
    if (FRegistered)
        FRegistered->RemoveClient(this);
    if (FTransaction)
        FTransaction->RemoveClient(this);
    if (FSelectTransaction)
        FSelectTransaction->RemoveClient(this);
    if (FDatabase)
        FDatabase->RemoveClient(this);
}

void TIBDataSet::SetDatabase(TIBDatabase *database)
{
    if (database == FDatabase)
        return;
    // The rows and the cursor belong to the former connection, so the data set is closed before
    // the pointer changes. The test above keeps an open data set open when the same database is
    // set again.
    Close();
    Rebind(FDatabase, database);
    for (TIBQuery *q : {&FRefresh, &FInsert, &FModify, &FDelete, &FGen})
        q->SetDatabase(database);
    for (const auto &q : FSelects)
        q->SetDatabase(database);
    FRest.SetDatabase(database);
}

TIBTransaction *TIBDataSet::Transaction() const
{
    return EffectiveTransaction(FTransaction, FDatabase);
}

void TIBDataSet::SetTransaction(TIBTransaction *transaction)
{
    if (transaction == FTransaction)
        return;
    Close();
    Rebind(FTransaction, transaction);
    for (TIBQuery *q : {&FRefresh, &FInsert, &FModify, &FDelete, &FGen})
        q->SetTransaction(transaction);
    // The reading statements, FSelects and FRest, prefer the select transaction; refresh,
    // generator and the writing statements stay on the main one.
    for (const auto &q : FSelects)
        q->SetTransaction(FSelectTransaction ? FSelectTransaction : transaction);
    FRest.SetTransaction(FSelectTransaction ? FSelectTransaction : transaction);
}

void TIBDataSet::SetSelectTransaction(TIBTransaction *transaction)
{
    if (transaction == FSelectTransaction)
        return;
    Close();
    Rebind(FSelectTransaction, transaction);
    // Without a select transaction the reading statements fall back to FTransaction.
    for (const auto &q : FSelects)
        q->SetTransaction(transaction ? transaction : FTransaction);
    FRest.SetTransaction(transaction ? transaction : FTransaction);
}

// Brings a query with the text SelectSQL to the front of FSelects, which is kept in order of last
// use. With KeptSelects 2 and the texts A, B, C used in turn the list is C, B, A; asking for D
// gives D, C, B and drops A; asking for B again gives B, D, C without a new query.
void TIBDataSet::EnsureSelectSQL()
{
    if (FSelect->SQL() == SelectSQL)
        return;
    FApartFirst = -1; // no rest to run of another statement
    FCursor->Close();
    // A kept statement of the text comes back prepared; the one in use is kept while there is room.
    const auto kept = std::find_if(FSelects.begin() + 1, FSelects.end(), [this](const auto &q) { return q->SQL() == SelectSQL; });
    if (kept != FSelects.end()) {
        FSelect->Close();
        std::rotate(FSelects.begin(), kept, kept + 1);
    } else if (KeptSelects > 0 && FSelect->Prepared()) {
        // A prepared statement is worth keeping, so the new text gets a query of its own in front
        // of it. An unprepared one just takes the new text in the branch below.
        FSelect->Close();
        FSelects.insert(FSelects.begin(),
                        std::make_unique<TIBQuery>(FDatabase, FSelectTransaction ? FSelectTransaction : FTransaction));
        FSelects.front()->SetSQL(SelectSQL);
    } else {
        FSelect->SetSQL(SelectSQL);
    }
    // A negative KeptSelects counts as zero, so the front query survives the trimming.
    while (static_cast<int>(FSelects.size()) > std::max(KeptSelects, 0) + 1)
        FSelects.pop_back();
    FSelect = FCursor = FSelects.front().get();
}

// The text is settled first, so the value goes to the statement that Open will run. Do not hold
// the reference across a change of SelectSQL: its query may be given another text or be dropped
// from the list.
TIBParam &TIBDataSet::ParamByName(const QString &name)
{
    EnsureSelectSQL();
    return FSelect->ParamByName(name);
}

// Emptying the fields makes Prepare build all of them anew. Handlers set on the former field
// objects go with them, so add calculated fields before attaching handlers.
void TIBDataSet::AddCalcField(const QString &name, TFieldType type)
{
    if (Active())
        IBInternal::Raise(QStringLiteral("Calculated fields are added while the data set is closed"));
    FCalcDefs.push_back({name, type});
    FFields.clear(); // rebuilt by Prepare
    FFieldIndexes.clear();
}

// Fields come in two runs: the select's columns at 0 to FDataFieldCount - 1, then the calculated
// ones. Other methods tell the two apart by that index alone, so the order must stay.
void TIBDataSet::Prepare()
{
    EnsureSelectSQL();
    FSelect->SetRowsAhead(RowsAhead());
    FSelect->Prepare();
    // Keep the existing fields (and their handlers) when the columns did not change.
    bool same = static_cast<int>(FFields.size()) == FSelect->FieldCount() + static_cast<int>(FCalcDefs.size()) &&
                FDataFieldCount == FSelect->FieldCount();
    // Runs only when both counts agree, so FFields[i] exists for each column compared.
    for (int i = 0; same && i < FSelect->FieldCount(); ++i)
        same = FFields[i]->FieldName() == FSelect->Fields(i).FieldName() &&
               FFields[i]->DataType() == FSelect->Fields(i).DataType();
    if (same)
        return;
    FFields.clear();
    FDataFieldCount = FSelect->FieldCount();
    for (int i = 0; i < FDataFieldCount; ++i) {
        const TIBField &src = FSelect->Fields(i);
        auto f = std::make_unique<TIBField>(this, i, src.FieldName(), src.DataType());
        f->FSize = src.FSize;
        f->FScale = src.FScale;
        f->FSQLType = src.FSQLType;
        f->FSubType = src.FSubType;
        f->FCharSet = src.FCharSet;
        f->FOrigin = src.FOrigin;
        FFields.push_back(std::move(f));
    }
    for (const TCalcDef &c : FCalcDefs) {
        auto f = std::make_unique<TIBField>(this, static_cast<int>(FFields.size()), c.Name, c.Type);
        f->FCalculated = true;
        FFields.push_back(std::move(f));
    }
    // Each name as spelled, where no field before it has the name in other letters.
    FFieldIndexes.clear();
    for (int i = 0; i < static_cast<int>(FFields.size()); ++i) {
        const QString &name = FFields[i]->FieldName();
        // With the columns NAME and Name only NAME is entered. A request for Name then falls
        // through to the scan in FieldIndex, which also gives the first of the two.
        if (std::none_of(FFields.begin(), FFields.begin() + i,
                         [&name](const auto &f) { return f->FieldName().compare(name, Qt::CaseInsensitive) == 0; }))
            FFieldIndexes.insert(name, i);
    }
}

// A server sends a quarter of a batch at a time and computes about as many ahead, not two thousand rows:
// a data set closed after its first rows does not wait for rows it never shows.
int TIBDataSet::RowsAhead() const
{
    // A FetchBatch of 200 gives 50; anything below 8 gives 1.
    return std::max(FetchBatch / 4, 1);
}

// No limit becomes the largest int, so callers can compare and subtract without a special case.
int TIBDataSet::ApartLimit() const
{
    return FirstBatchApart.Limit > 0 ? FirstBatchApart.Limit : std::numeric_limits<int>::max();
}

void TIBDataSet::SetApartParams(TIBQuery &Select, int First, int Skip)
{
    Select.ParamByName(FirstBatchApart.FirstParam).SetValue(First);
    Select.ParamByName(FirstBatchApart.SkipParam).SetValue(Skip);
}

// The rest is either the same select run again with a skip, or RestSQL with its own RestParams.
// Both need the parameters named by FirstParam and SkipParam, which ReadRows sets on the returned
// query.
TIBQuery &TIBDataSet::RestSelect()
{
    if (FirstBatchApart.RestSQL.isEmpty())
        return *FSelect;
    if (FRest.SQL() != FirstBatchApart.RestSQL)
        FRest.SetSQL(FirstBatchApart.RestSQL);
    for (auto it = FirstBatchApart.RestParams.cbegin(); it != FirstBatchApart.RestParams.cend(); ++it)
        FRest.ParamByName(it.key()).SetValue(it.value());
    FRest.SetRowsAhead(RowsAhead());
    return FRest;
}

// Reads up to count rows from the open cursor; the cursor is closed once it has no more. The rest of a
// first batch read apart is run here, when asked for.
void TIBDataSet::ReadRows(int count, std::vector<TRow> &out)
{
    if (FAllFetched)
        return;
    const int n = FieldCount();
    try {
        // True when the first batch apart was given in full and its cursor closed. With a
        // FetchBatch of 100 and a Limit of 250 the first run asked for 100 rows from 0; the rest
        // is now run for 150 rows, skipping 100.
        if (FApartFirst >= 0 && !FCursor->Active() && FApartRead == FApartFirst) {
            // Cleared before the rest is opened, so it runs once and its rows are no longer
            // counted in FApartRead.
            FApartFirst = -1;
            FCursor = &RestSelect();
            SetApartParams(*FCursor, ApartLimit() - FApartRead, FApartRead);
            FCursor->Open();
        }
        if (!FCursor->Active()) { // closed under us (statement changed, connection gone)
            FAllFetched = true;
            return;
        }
        // Next runs after the last row of the batch too. A select with exactly count rows is
        // therefore seen at its end here and its cursor closed, without another call that finds
        // nothing.
        for (; !FCursor->Eof() && count > 0; FCursor->Next(), --count) {
            // The row has room for the calculated fields as well; they stay null until CalcRow
            // fills them.
            TRow row(n);
            for (int i = 0; i < FDataFieldCount; ++i)
                row[i] = FCursor->GetFieldValue(i);
            CalcRow(row);
            out.push_back(std::move(row));
            if (FApartFirst >= 0)
                ++FApartRead;
        }
    } catch (...) {
        // After an error the position of the cursor cannot be relied on, so reading ends for good
        // and is not tried again by the next FetchMore.
        FCursor->Close();
        FAllFetched = true;
        throw;
    }
    if (FCursor->Eof()) {
        FCursor->Close();
        // A first batch apart that gave all it may has a rest.
        FAllFetched = FApartFirst < 0 || FApartRead < FApartFirst;
    }
}

// Announces a reset, runs the select and reads the first batch into the emptied buffer. On failure
// the data set is closed: no half-read rows behind a stale position.
void TIBDataSet::StartFetch()
{
    // Noted now because Reset below makes the state inactive. A failed refresh of an open data set
    // has to announce that change, while a failed Open was inactive before.
    const bool wasActive = Active();
    emit aboutToReset();
    FCursor->Close();
    // After an earlier fetch FCursor may still point to FRest.
    FCursor = FSelect;
    FRows.clear();
    ClearPacked();
    FAllFetched = false;
    FApartFirst = -1;
    FApartRead = 0;
    try {
        if (!FirstBatchApart.FirstParam.isEmpty()) {
            const int batch = std::max(FetchBatch, 1);
            // The select is split only when more than one batch may come, and either a separate
            // rest statement exists or the database is reached through a server. Otherwise
            // FApartFirst stays -1 and one run covers the whole limit.
            if (ApartLimit() > batch && (!FirstBatchApart.RestSQL.isEmpty() || (FDatabase && FDatabase->ThroughServer())))
                FApartFirst = batch;
            SetApartParams(*FSelect, FApartFirst >= 0 ? batch : ApartLimit(), 0);
        }
        FSelect->Open();
        ReadRows(std::max(FetchBatch, 1), FRows);
    } catch (...) {
        Reset();
        // Completes the aboutToReset sent above, so a view is not left in the middle of a reset.
        emit dataReset();
        if (wasActive)
            emit stateChanged(FState);
        throw;
    }
}

// Returns the number of rows added, 0 when there are none or a fetch is already running. FFetching
// stops re-entry: reading a row runs OnCalcFields, whose code may ask this data set for more rows.
int TIBDataSet::FetchMore()
{
    if (!Active() || FAllFetched || FFetching)
        return 0;
    FFetching = true;
    // The rows are gathered apart because the signal needs their final range before FRows grows.
    // With 100 rows held and 40 read, the range is 100 to 139.
    std::vector<TRow> batch;
    try {
        ReadRows(std::max(FetchBatch, 1), batch);
    } catch (...) {
        FFetching = false;
        throw;
    }
    FFetching = false;
    if (batch.empty())
        return 0;
    const int first = RecordCount();
    const int last = first + static_cast<int>(batch.size()) - 1;
    emit rowsAboutToBeInserted(first, last);
    FRows.insert(FRows.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    // FPackedAt is either empty or as long as FRows; -1 marks a row held as values. Each insertion
    // or removal in FRows has to be repeated here.
    if (!FPackedAt.empty())
        FPackedAt.resize(FRows.size(), -1);
    emit rowsInserted(first, last);
    return static_cast<int>(batch.size());
}

void TIBDataSet::FetchAll()
{
    if (!Active() || FAllFetched || FFetching)
        return;
    // A first batch read apart runs its rest as the next batch; the rest is read packed from there.
    if (FApartFirst >= 0)
        FetchMore();
    if (FetchRestPacked())
        return;
    // Goes on in batches when nothing could be packed or packing stopped at a row with a blob.
    while (Active() && !FAllFetched && !FFetching)
        FetchMore();
}

// Reads the remaining rows as bytes. FRows gets an empty row for each, and values and calculations
// are made when asked for. True means the cursor was read to its end; false leaves whatever
// remains to FetchMore.
bool TIBDataSet::FetchRestPacked()
{
    if (!Active() || FAllFetched || FFetching || FApartFirst >= 0 || !FCursor->Active() || FCursor->Eof())
        return false;
    constexpr qsizetype ChunkBytes = 1 << 20;
    std::vector<qint64> at;
    // Starts with one empty placeholder for each chunk already stored, so chunks.size() is the
    // final number of the chunk being filled.
    std::vector<QByteArray> chunks(FPackChunks.size());
    QByteArray chunk;
    chunk.reserve(ChunkBytes);
    const qint64 firstChunk = qint64(FPackChunks.size());
    FFetching = true;
    try {
        for (; !FCursor->Eof(); FCursor->Next()) {
            // A chunk is finished once no more than 4096 bytes of its reserve are left, which
            // spares most rows a reallocation; a longer row simply makes the array grow.
            if (chunk.size() >= ChunkBytes - 4096) {
                chunks.push_back(std::move(chunk));
                chunk = QByteArray();
                chunk.reserve(ChunkBytes);
            }
            const qsizetype offset = chunk.size();
            // The cursor is not moved past a row that cannot be packed, so FetchMore begins with
            // that row. Rows packed before it are still added below.
            if (!FCursor->PackRow(chunk)) { // a blob: read as values
                FFetching = false;
                if (!at.empty())
                    break;
                return false;
            }
            // The chunk number goes in the upper 32 bits and the offset in the lower: chunk 2 at
            // offset 500 is stored as 8589935092.
            at.push_back((qint64(chunks.size()) << 32) | qint64(offset));
        }
    } catch (...) {
        // Nothing has been added to the data set yet, so the rows packed by this call are dropped
        // together and the earlier ones stay as they were.
        FCursor->Close();
        FAllFetched = true;
        FFetching = false;
        throw;
    }
    FFetching = false;
    if (at.empty())
        return false;
    chunks.push_back(std::move(chunk));
    const bool rest = !FCursor->Eof(); // stopped at a blob
    if (!rest) {
        FCursor->Close();
        FAllFetched = true;
    }
    // One layout serves all packed rows of an opening; ClearPacked drops it before the next one.
    if (FPackedAt.empty())
        FPackLayout = FCursor->PackLayout();
    const int first = RecordCount();
    const int last = first + static_cast<int>(at.size()) - 1;
    emit rowsAboutToBeInserted(first, last);
    // The rows read as values before this point get -1.
    FPackedAt.resize(FRows.size(), -1);
    // Skips the placeholders, whose numbers belong to chunks stored earlier.
    for (size_t i = firstChunk; i < chunks.size(); ++i)
        FPackChunks.push_back(std::move(chunks[i]));
    FPackedAt.insert(FPackedAt.end(), at.begin(), at.end());
    FRows.resize(FRows.size() + at.size());
    emit rowsInserted(first, last);
    return !rest;
}

void TIBDataSet::ClearPacked()
{
    FPackedAt.clear();
    FPackChunks.clear();
    FPackLayout.clear();
    // Positions start again at chunk 0, offset 0 with the next opening, so a cached row left here
    // would be taken for a new one.
    FPackedRow = {};
}

QVariant TIBDataSet::PackedValue(int row, int field) const
{
    // Valid for packed rows and select columns only: the -1 of an unpacked row would be taken
    // apart into a chunk number far out of range.
    const qint64 at = FPackedAt[row];
    return TIBQuery::PackedValue(FPackLayout, FPackChunks[size_t(at >> 32)].constData() + (at & 0xffffffff), field);
}

TIBDataSet::TRow TIBDataSet::RowValues(int row) const
{
    if (!Packed(row))
        return FRows[row];
    TRow values(FieldCount());
    for (int i = 0; i < FDataFieldCount; ++i)
        values[i] = PackedValue(row, i);
    // The calculation reads and sets the row through the data set's fields, the rows themselves unchanged.
    const_cast<TIBDataSet *>(this)->CalcRow(values);
    return values;
}

// Keeps the last packed row asked for, so painting several calculated fields of one row runs the
// calculation once. The key is the byte position, which stays right when rows above are inserted
// or removed. The reference holds good until another packed row is asked for.
const TIBDataSet::TRow &TIBDataSet::PackedRow(int row) const
{
    if (FPackedRow.At != FPackedAt[row]) {
        FPackedRow.Values = RowValues(row);
        FPackedRow.At = FPackedAt[row];
    }
    return FPackedRow.Values;
}

TIBDataSet::TRow &TIBDataSet::Unpacked(int row)
{
    if (Packed(row)) {
        // RowValues needs the position, so it is set to -1 only after the values are in place.
        FRows[row] = RowValues(row);
        FPackedAt[row] = -1;
    }
    return FRows[row];
}

void TIBDataSet::Open()
{
    if (Active())
        return;
    Prepare();
    StartFetch();
    TIBTransaction *t = Transaction();
    // If the transaction in use is not FTransaction itself, the data set joins its clients for as
    // long as it is open; Reset takes it off again.
    if (t != FTransaction) {
        FRegistered = t;
        t->AddClient(this);
    }
    // Set after the first batch is in, so a failed select does not leave the data set looking
    // open.
    FState = TDataSetState::dsBrowse;
    FCurrent = FRows.empty() ? -1 : 0;
    FBof = true;
    FEof = FRows.empty();
    emit dataReset();
    emit stateChanged(FState);
    SetCurrent(FCurrent);
}

// Emits nothing: callers send aboutToReset before it and dataReset after it.
void TIBDataSet::Reset()
{
    FCursor->Close();
    FAllFetched = true;
    FState = TDataSetState::dsInactive;
    FRows.clear();
    ClearPacked();
    FEditRow.clear();
    FOldRow.clear();
    FCurrent = -1;
    FBof = FEof = true;
    if (FRegistered)
        FRegistered->RemoveClient(this);
    FRegistered = nullptr;
}

// A pending edit or insert is dropped here, not posted.
void TIBDataSet::Close()
{
    if (!Active())
        return;
    emit aboutToReset();
    Reset();
    emit dataReset();
    emit stateChanged(FState);
}

void TIBDataSet::CheckActive() const
{
    if (!Active())
        IBInternal::Raise(QStringLiteral("Dataset not open"));
}

void TIBDataSet::SetState(TDataSetState state)
{
    if (FState == state)
        return;
    FState = state;
    emit stateChanged(state);
}

// Emits currentChanged even when the row number is the same, since after a reset, insert or delete
// another record may stand there. The row is -1 when there are no rows.
void TIBDataSet::SetCurrent(int row, bool scrolled)
{
    FCurrent = row;
    emit currentChanged(row);
    if (scrolled && AfterScroll)
        AfterScroll(*this);
}

// ---------------------------------------------------------------- browsing

void TIBDataSet::First()
{
    CheckBrowseMode();
    FBof = true;
    FEof = FRows.empty();
    SetCurrent(FRows.empty() ? -1 : 0);
}

void TIBDataSet::Last()
{
    CheckBrowseMode();
    // The last row is not known until the cursor has been read to its end.
    FetchAll();
    FEof = true;
    FBof = FRows.empty();
    SetCurrent(static_cast<int>(FRows.size()) - 1);
}

// On the last row the position stays and only FEof is set, so a loop of the form "while not Eof,
// Next" visits each row once. The cursor is read when the buffer has no further row.
void TIBDataSet::Next()
{
    CheckBrowseMode();
    if (FCurrent + 1 >= RecordCount())
        FetchMore();
    if (FCurrent + 1 < RecordCount()) {
        FBof = false;
        FEof = false;
        SetCurrent(FCurrent + 1);
    } else {
        FEof = true;
    }
}

// Gives 0 for a closed data set, an unknown field, no current row or a null value, as Value
// returns an invalid variant in these cases.
int TIBDataSet::CurrentInteger(const QString &FieldName) const
{
    return Active() ? Value(FCurrent, FieldIndex(FieldName)).toInt() : 0;
}

// On the last row Next sets FEof without moving, and Prior then goes one up. With a single row the
// position stays where it is.
void TIBDataSet::MoveToNeighbour()
{
    Next();
    if (Eof())
        Prior();
}

void TIBDataSet::Prior()
{
    CheckBrowseMode();
    if (FCurrent > 0) {
        FBof = false;
        FEof = false;
        SetCurrent(FCurrent - 1);
    } else {
        FBof = true;
    }
}

// Record numbers start at 1 and are held within the rows there are: of 30 rows, 45 gives the last
// and 0 the first.
void TIBDataSet::SetRecNo(int recNo)
{
    CheckBrowseMode();
    while (recNo > RecordCount() && FetchMore() > 0) {
    }
    // std::clamp requires its lower bound not to exceed the upper, so an empty data set must leave
    // before it.
    if (FRows.empty())
        return;
    int row = std::clamp(recNo, 1, RecordCount()) - 1;
    FBof = FEof = false;
    SetCurrent(row);
}

// ---------------------------------------------------------------- fields

// A grid asks for a few fields by name for every cell it paints, and a row's calculation for its fields by name:
// a name spelled as the field's is found without comparing it with each.
int TIBDataSet::FieldIndex(const QString &name) const
{
    const auto known = FFieldIndexes.constFind(name);
    if (known != FFieldIndexes.cend())
        return *known;
    for (int i = 0; i < static_cast<int>(FFields.size()); ++i)
        if (FFields[i]->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Fields can be asked for before Open, as the select is prepared here when the database is
// connected. A later Prepare that finds other columns replaces the field objects, so do not keep
// the pointer over a change of statement.
TIBField *TIBDataSet::FindField(const QString &name)
{
    if (FFields.empty() && !SelectSQL.isEmpty() && FDatabase && FDatabase->Connected())
        Prepare();
    int i = FieldIndex(name);
    return i < 0 ? nullptr : FFields[i].get();
}

TIBField &TIBDataSet::FieldByName(const QString &name)
{
    if (TIBField *f = FindField(name))
        return *f;
    IBInternal::Raise(QStringLiteral("Field %1 not found").arg(name));
}

QStringList TIBDataSet::FieldNames() const
{
    QStringList names;
    for (const auto &f : FFields)
        names << f->FieldName();
    return names;
}

QVariant TIBDataSet::Value(int row, int field) const
{
    if (row < 0 || row >= RecordCount() || field < 0 || field >= FieldCount())
        return {};
    // FRows still holds the former values during an edit, so the edited row must be looked at
    // first. The packed test has to come before the last line, because a packed row is empty in
    // FRows.
    if (row == FCurrent && (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert))
        return FEditRow[field];
    if (Packed(row))
        return field < FDataFieldCount ? PackedValue(row, field) : PackedRow(row)[field];
    return FRows[row][field];
}

QVariant TIBDataSet::GetFieldValue(int index) const
{
    // While OnCalcFields runs, fields read the row being calculated, which need not be the current
    // one.
    if (FCalcRow)
        return (*FCalcRow)[index];
    return Value(FCurrent, index);
}

void TIBDataSet::SetFieldValue(int index, const QVariant &value)
{
    TIBField &field = *FFields[index];
    QVariant v = IBConvert::ToFieldType(value, field.DataType());
    // A SMALLINT takes no more than its 16 bits.
    if (field.DataType() == TFieldType::Integer && field.FSQLType == SQL_SHORT && v.isValid() &&
        (v.toInt() < std::numeric_limits<short>::min() || v.toInt() > std::numeric_limits<short>::max()))
        IBInternal::Raise(QStringLiteral("'%1' is not a valid smallint value").arg(value.toString()));
    // Inside a calculation the value goes straight into that row, with no check of the edit mode,
    // no handlers and no signals.
    if (FCalcRow) {
        (*FCalcRow)[index] = v;
        return;
    }
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        IBInternal::Raise(QStringLiteral("Dataset not in edit or insert mode"));
    if (field.Calculated())
        IBInternal::Raise(QStringLiteral("Field %1 is calculated").arg(field.FieldName()));
    FEditRow[index] = v;
    // Recalculated before the handlers run, so they see calculated fields that match the new
    // value.
    CalcRow(FEditRow);
    if (field.OnChange)
        field.OnChange(field);
    if (OnFieldChange)
        OnFieldChange(field);
    emit rowChanged(FCurrent);
}

void TIBDataSet::CalcRow(TRow &row)
{
    if (FCalcDefs.empty() || !OnCalcFields)
        return;
    for (int i = FDataFieldCount; i < FieldCount(); ++i)
        row[i] = QVariant();
    // Calculations can nest: a handler that reads a calculated field of another, packed row starts
    // that row's calculation. The former row and state are therefore put back, also after an
    // exception.
    TRow *saved = FCalcRow;
    TDataSetState state = FState;
    FCalcRow = &row;
    // Assigned directly and not through SetState, which would emit stateChanged for each row read.
    FState = TDataSetState::dsCalcFields;
    try {
        OnCalcFields(*this);
    } catch (...) {
        FCalcRow = saved;
        FState = state;
        throw;
    }
    FCalcRow = saved;
    FState = state;
}

// ---------------------------------------------------------------- editing

void TIBDataSet::CheckBrowseMode()
{
    // An exception from Post goes on to the caller, so the move or search that asked for browse
    // mode does not take place and the edit stays open.
    CheckActive();
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        Post();
}

void TIBDataSet::Edit()
{
    CheckActive();
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        return;
    if (FRows.empty()) {
        Insert();
        return;
    }
    // The row is unpacked first because Post stores the result in FRows, where a position left in
    // FPackedAt would hide it. FOldRow serves the OLD_ parameters and the search for changed
    // columns.
    FOldRow = Unpacked(FCurrent);
    FEditRow = FOldRow;
    SetState(TDataSetState::dsEdit);
}

void TIBDataSet::Insert()
{
    CheckBrowseMode();
    // The new row goes before the current one, or to 0 when there is none.
    NewRecord(FCurrent < 0 ? 0 : FCurrent);
}

void TIBDataSet::Append()
{
    CheckBrowseMode();
    // All rows must be in the buffer, or batches read later would land behind the appended row.
    FetchAll();
    NewRecord(RecordCount());
}

void TIBDataSet::NewRecord(int at)
{
    FEditRow.assign(FieldCount(), QVariant());
    // Copied before the generator value is set, so a generated key counts as a changed field.
    FOldRow = FEditRow;
    if (!GeneratorField.FieldName.isEmpty() && !GeneratorField.Generator.isEmpty()) {
        // A generator name cannot be passed as a parameter and becomes part of the statement text,
        // so only a plain identifier is accepted.
        static const QRegularExpression ident(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
        if (!ident.match(GeneratorField.Generator).hasMatch())
            IBInternal::Raise(QStringLiteral("Invalid generator name %1").arg(GeneratorField.Generator));
        int index = FieldIndex(GeneratorField.FieldName);
        if (index < 0)
            IBInternal::Raise(QStringLiteral("Field %1 not found").arg(GeneratorField.FieldName));
        QString sql = QStringLiteral("select gen_id(%1, %2) from RDB$DATABASE")
                          .arg(GeneratorField.Generator)
                          .arg(GeneratorField.IncrementBy);
        if (FGen.SQL() != sql)
            FGen.SetSQL(sql);
        FGen.Open();
        // Generator values are not given back by a rollback, so a cancelled insert leaves a gap.
        // This comes before the first signal: if it fails, no row has been added.
        FEditRow[index] = IBConvert::ToFieldType(FGen.Fields(0).Value(), FFields[index]->DataType());
        FGen.Close();
    }
    emit rowsAboutToBeInserted(at, at);
    FRows.insert(FRows.begin() + at, FEditRow);
    if (!FPackedAt.empty())
        FPackedAt.insert(FPackedAt.begin() + at, -1);
    FBof = FEof = false;
    // State and position are set before rowsInserted, so a listener that reads the new row gets
    // FEditRow.
    FState = TDataSetState::dsInsert;
    FCurrent = at;
    emit rowsInserted(at, at);
    emit rowInserted(at);
    emit stateChanged(FState);
    if (OnNewRecord)
        OnNewRecord(*this);
    // Needed for rows where OnNewRecord is not set or sets no field, since otherwise only
    // SetFieldValue recalculates.
    CalcRow(FEditRow);
    SetCurrent(at);
}

// The parameter OLD_ID takes the old value of the field ID. If no field ID exists, a field really
// named OLD_ID is tried, then FixedParams. A field thus wins over a fixed parameter of the same
// name.
void TIBDataSet::BindParams(TIBQuery &q, const TRow &current, const TRow &old)
{
    for (int i = 0; i < q.ParamCount(); ++i) {
        TIBParam &p = q.Params(i);
        const QString name = p.Name();
        int index = -1;
        bool useOld = false;
        if (name.startsWith(QLatin1String("OLD_"))) {
            index = FieldIndex(name.mid(4));
            useOld = index >= 0;
        }
        if (index < 0)
            index = FieldIndex(name);
        if (index < 0 && FixedParams.contains(name)) {
            p.SetValue(FixedParams.value(name));
            continue;
        }
        if (index < 0)
            IBInternal::Raise(QStringLiteral("Field %1 not found for parameter :%1").arg(name));
        p.SetValue(useOld ? old[index] : current[index]);
    }
}

void TIBDataSet::ExecUpdate(TIBQuery &q, const QString &sql, const TRow &current, const TRow &old)
{
    // An equal text is not set again, so repeated posts can go on using the statement as it is.
    if (q.SQL() != sql)
        q.SetSQL(sql);
    BindParams(q, current, old);
    q.ExecSQL();
}

namespace {

// "update T set a = :A, b = :B where ...": its head ("update T"), set items and condition.
struct TModifyStatement {
    bool Valid = false;
    QString Head, Where;
    struct TItem {
        QString Text;   // "a = :A"
        QString Column; // "a"
        QString Param;  // "A"; empty when the value is not one parameter
    };
    QList<TItem> Items;
};

// Splits at commas outside brackets and quotes.
QStringList SplitTopLevel(const QString &text)
{
    QStringList parts;
    int depth = 0;
    QChar quote;
    QString current;
    for (QChar c : text) {
        // A doubled quote inside a literal closes and reopens it at once, so the comma in 'it''s,
        // ok' does not split. "a = :A, b = coalesce(:B, 0)" gives two parts.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (c == QLatin1Char(',') && depth == 0) {
            parts << current;
            current.clear();
            continue;
        }
        current += c;
    }
    parts << current;
    return parts;
}

// Valid stays false for a text of another form, and the caller then uses ModifySQL unchanged. An
// item such as "b = b + :B" is kept with an empty Param, as its value is more than the parameter.
TModifyStatement ParseModify(const QString &sql)
{
    static const QRegularExpression whole(
        QStringLiteral("^\\s*(update\\s+\\S+)\\s+set\\s+(.+?)\\s+where\\s+(.+?)\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression item(QStringLiteral("^\\s*(\"?[A-Za-z0-9_$.]+\"?)\\s*=\\s*:([A-Za-z0-9_$]+)\\s*$"));
    TModifyStatement m;
    const QRegularExpressionMatch w = whole.match(sql);
    if (!w.hasMatch())
        return m;
    m.Head = w.captured(1);
    m.Where = w.captured(3);
    for (const QString &part : SplitTopLevel(w.captured(2))) {
        const QRegularExpressionMatch i = item.match(part);
        // Upper case makes the parameter comparable with the upper-cased CheckedFields names and
        // fits the OLD_ prefix that BindParams looks for.
        m.Items.append({part.trimmed(), i.hasMatch() ? i.captured(1) : QString(),
                        i.hasMatch() ? i.captured(2).toUpper() : QString()});
    }
    m.Valid = true;
    return m;
}

bool SameValue(const QVariant &a, const QVariant &b)
{
    // Two nulls are the same whatever their types, and a null differs from 0.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}

} // namespace

bool TIBDataSet::FieldChanged(const QString &name) const
{
    const int index = FieldIndex(name);
    if (index < 0 || (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert) ||
        size_t(index) >= FEditRow.size() || size_t(index) >= FOldRow.size())
        return false;
    return !SameValue(FEditRow[size_t(index)], FOldRow[size_t(index)]);
}

// The modify statement narrowed to the columns the edit changed, each still holding what was read:
// empty when nothing changed; ModifySQL itself when it is not a plain "update ... set ... where".
QString TIBDataSet::ChangedColumnsSQL(bool *Checked) const
{
    *Checked = false;
    // If A alone changed, "update T set a = :A, b = :B where ID = :OLD_ID" becomes "update T set a
    // = :A where (ID = :OLD_ID) and a is not distinct from :OLD_A".
    const TModifyStatement m = ParseModify(ModifySQL);
    if (!m.Valid)
        return ModifySQL;
    QStringList sets, checks, checked;
    for (const TModifyStatement::TItem &i : m.Items) {
        const int index = i.Param.isEmpty() ? -1 : FieldIndex(i.Param);
        if (index < 0 || index >= FDataFieldCount) {
            sets << i.Text; // not one field's value: always written
            continue;
        }
        if (SameValue(FEditRow[index], FOldRow[index]))
            continue;
        sets << i.Text;
        // "is not distinct from" also holds between two nulls, where "=" would match no row.
        checks << QStringLiteral("%1 is not distinct from :OLD_%2").arg(i.Column, i.Param);
        checked << i.Param;
    }
    // Items that are written in any case do not count as a change: with no changed field the
    // result is empty and Post runs no statement.
    if (checks.isEmpty())
        return QString();
    // These columns guard the row even when the edit left them alone; changed ones have their
    // check already.
    for (const QString &field : CheckedFields) {
        const QString name = field.toUpper();
        if (!checked.contains(name) && FieldIndex(name) >= 0)
            checks << QStringLiteral("%1 is not distinct from :OLD_%1").arg(name);
    }
    *Checked = true;
    // The brackets keep an "or" in the original condition from bypassing the checks. All four
    // texts go into one arg call, so a percent sign inside them is not taken for a place marker.
    return QStringLiteral("%1\nset\n  %2\nwhere\n  (%3)\n  and %4")
        .arg(m.Head, sets.join(QStringLiteral(",\n  ")), m.Where, checks.join(QStringLiteral("\n  and ")));
}

void TIBDataSet::Post()
{
    CheckActive();
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        return;
    if (BeforePost)
        BeforePost(*this);
    // The cursor is read to its end before the write, so no batch read later can bring the written
    // row a second time. New rows go to the end, which leaves FCurrent valid.
    FetchAll();
    if (FState == TDataSetState::dsEdit) {
        if (ModifySQL.trimmed().isEmpty())
            IBInternal::Raise(QStringLiteral("Cannot modify: no modify statement"));
        bool checked = false;
        const QString sql = ChangedColumnsSQL(&checked);
        if (!sql.isEmpty()) {
            ExecUpdate(FModify, sql, FEditRow, FOldRow);
            // No affected row counts as a conflict only for the narrowed statement, whose
            // condition includes the values read.
            if (checked && FModify.RowsAffected() == 0) {
                // Changed or deleted by someone else since it was read: nothing is written, the
                // row shows what is stored now.
                Cancel();
                // The edit must be cancelled by now, because RefreshRecord would otherwise post it
                // again. Its own error is swallowed so that the caller gets RowChanged.
                try {
                    RefreshRecord();
                } catch (const EIBError &) {
                }
                throw EIBError::RowChanged();
            }
        }
    } else {
        if (InsertSQL.trimmed().isEmpty())
            IBInternal::Raise(QStringLiteral("Cannot insert: no insert statement"));
        ExecUpdate(FInsert, InsertSQL, FEditRow, FOldRow);
    }
    // Reached only if the statement succeeded. After an exception the state and FEditRow are
    // unchanged, so the user can correct the values or cancel.
    FRows[FCurrent] = FEditRow;
    FEditRow.clear();
    FOldRow.clear();
    SetState(TDataSetState::dsBrowse);
    emit rowChanged(FCurrent);
    // RefreshRecord asks for browse mode, so it has to come after the state change.
    if (ForcedRefresh)
        RefreshRecord();
    if (AfterPost)
        AfterPost(*this);
}

void TIBDataSet::Cancel()
{
    // The stored row was not touched by the edit, so dropping the two copies is enough.
    if (FState == TDataSetState::dsEdit) {
        FEditRow.clear();
        FOldRow.clear();
        SetState(TDataSetState::dsBrowse);
        emit rowChanged(FCurrent);
    } else if (FState == TDataSetState::dsInsert) {
        int row = FCurrent;
        emit rowAboutToBeRemoved(row);
        FRows.erase(FRows.begin() + row);
        if (!FPackedAt.empty())
            FPackedAt.erase(FPackedAt.begin() + row);
        FEditRow.clear();
        FOldRow.clear();
        // Set before rowRemoved, so a listener reading values gets the stored rows and not the
        // emptied FEditRow.
        FState = TDataSetState::dsBrowse;
        emit rowRemoved(row);
        emit stateChanged(FState);
        FEof = FRows.empty();
        FBof = FRows.empty();
        // The row that moved up becomes current, or the last one if none did; an empty data set
        // gives -1.
        SetCurrent(std::min(row, RecordCount() - 1));
    }
}

void TIBDataSet::Delete()
{
    CheckActive();
    if (FState == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (FState == TDataSetState::dsEdit)
        Cancel();
    if (FRows.empty())
        IBInternal::Raise(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (DeleteSQL.trimmed().isEmpty())
        IBInternal::Raise(QStringLiteral("Cannot delete: no delete statement"));
    FetchAll();
    // Taken after FetchAll, because adding rows to FRows can move them and invalidate the
    // reference. It is dead again after the erase below.
    const TRow &deleted = Unpacked(FCurrent);
    // Runs before the row leaves the buffer, so a failed delete keeps it there.
    ExecUpdate(FDelete, DeleteSQL, deleted, deleted);
    int row = FCurrent;
    emit rowAboutToBeRemoved(row);
    FRows.erase(FRows.begin() + row);
    if (!FPackedAt.empty())
        FPackedAt.erase(FPackedAt.begin() + row);
    emit rowRemoved(row);
    // Deleting the last row sets FEof although the row before it becomes current. Of 5 rows,
    // removing index 4 leaves 4 rows with index 3 current and FEof true.
    FEof = FRows.empty() || row >= RecordCount();
    FBof = FRows.empty();
    SetCurrent(std::min(row, RecordCount() - 1));
}

// ---------------------------------------------------------------- refresh

void TIBDataSet::RefreshRecord()
{
    CheckBrowseMode();
    if (FRows.empty() || RefreshSQL.trimmed().isEmpty())
        return;
    TRow &row = Unpacked(FCurrent);
    if (FRefresh.SQL() != RefreshSQL)
        FRefresh.SetSQL(RefreshSQL);
    BindParams(FRefresh, row, row);
    FRefresh.Open();
    // When the statement finds no row, the values in the buffer stay as they are.
    if (!FRefresh.Eof()) {
        for (int i = 0; i < FRefresh.FieldCount(); ++i) {
            // Columns are matched by name, so the refresh select may return them in another order
            // or only some of them.
            int index = FieldIndex(FRefresh.Fields(i).FieldName());
            if (index >= 0 && index < FDataFieldCount)
                row[index] = IBConvert::ToFieldType(FRefresh.Fields(i).Value(), FFields[index]->DataType());
        }
        CalcRow(row);
    }
    FRefresh.Close();
    emit rowChanged(FCurrent);
}

// The key is taken from the parameters of RefreshSQL: "where ID = :OLD_ID" gives ID. ModifySQL is
// the second choice, and there only OLD_ names count, since the plain ones are the values to
// write. With no key, Refresh goes by row number.
QStringList TIBDataSet::KeyFields() const
{
    QStringList keys;
    auto add = [&](const QString &sql, bool oldOnly) {
        for (const QString &name : IBParseParams(sql).Names) {
            bool old = name.startsWith(QLatin1String("OLD_")) && FieldIndex(name.mid(4)) >= 0;
            if (oldOnly && !old)
                continue;
            QString field = old ? name.mid(4) : name;
            if (FieldIndex(field) >= 0 && !keys.contains(field))
                keys << field;
        }
    };
    add(RefreshSQL, false);
    if (keys.isEmpty())
        add(ModifySQL, true);
    return keys;
}

void TIBDataSet::Refresh()
{
    CheckBrowseMode();
    QStringList keys = KeyFields();
    // Noted before StartFetch empties the buffer.
    QVariantList keyValues;
    int row = FCurrent;
    if (row >= 0)
        for (const QString &k : keys)
            keyValues << Value(row, FieldIndex(k));
    StartFetch();
    // Set before dataReset, so that listeners find a row number that fits the new rows.
    FCurrent = FRows.empty() ? -1 : 0;
    emit dataReset();
    // Reads on until the same key (or the same row number) comes.
    int found = -1;
    if (row >= 0 && !keys.isEmpty()) {
        std::vector<int> indexes;
        for (const QString &k : keys)
            indexes.push_back(FieldIndex(k));
        for (int r = 0; found < 0 && (r < RecordCount() || FetchMore() > 0); ++r)
            if (RowMatches(r, indexes, keyValues, 0))
                found = r;
    }
    if (found < 0) {
        // Without the key the former row number is used, reading on as far as needed. If 250 was
        // current and 180 rows came back, 179 is taken; with no rows the result is -1.
        while (row >= RecordCount() && FetchMore() > 0) {
        }
        found = std::min(std::max(row, 0), RecordCount() - 1);
    }
    FBof = found <= 0;
    FEof = FRows.empty();
    SetCurrent(found);
}

// ---------------------------------------------------------------- locate

bool TIBDataSet::RowMatches(int row, const std::vector<int> &fields, const QVariantList &values,
                            TLocateOptions options) const
{
    const Qt::CaseSensitivity cs = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (size_t k = 0; k < fields.size(); ++k) {
        const QVariant fv = Value(row, fields[k]);
        const QVariant &sv = values[static_cast<int>(k)];
        // A null matches only a null.
        if (!sv.isValid() || !fv.isValid()) {
            if (sv.isValid() != fv.isValid())
                return false;
            continue;
        }
        TFieldType type = FFields[fields[k]]->DataType();
        bool text = type == TFieldType::String || type == TFieldType::Memo;
        // A partial key compares as text for other types too, so 12 finds 125.
        if (text || (options & loPartialKey)) {
            QString a = IBConvert::ToString(fv), b = IBConvert::ToString(sv);
            if ((options & loPartialKey) ? !a.startsWith(b, cs) : a.compare(b, cs) != 0)
                return false;
        } else {
            QVariant converted;
            try {
                converted = IBConvert::ToFieldType(sv, type);
            } catch (const EIBError &) {
                // A value that cannot be converted to the field's type is no match, not an error.
                return false;
            }
            if (converted != fv)
                return false;
        }
    }
    return true;
}

// Searches from the first row, not from the current one, and reads further batches as it goes.
// Without a match the current row stays, though a pending edit has been posted.
bool TIBDataSet::Locate(const QString &fields, const QVariant &values, TLocateOptions options)
{
    CheckBrowseMode();
    std::vector<int> indexes;
    for (const QString &name : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        int index = FieldIndex(name.trimmed());
        if (index < 0)
            IBInternal::Raise(QStringLiteral("Field %1 not found").arg(name.trimmed()));
        indexes.push_back(index);
    }
    // A single field may be given a bare value; several names separated by ";" need a list with
    // one value for each.
    QVariantList list = indexes.size() == 1 && values.typeId() != QMetaType::QVariantList ? QVariantList{values}
                                                                                           : values.toList();
    if (static_cast<size_t>(list.size()) != indexes.size())
        IBInternal::Raise(QStringLiteral("Locate: %1 fields but %2 values").arg(indexes.size()).arg(list.size()));
    for (int r = 0; r < RecordCount() || FetchMore() > 0; ++r) {
        if (RowMatches(r, indexes, list, options)) {
            FBof = FEof = false;
            SetCurrent(r);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- engine objects

void TIBDataSet::TransactionEnding(TIBTransaction *t)
{
    // The end of the select transaction matters only while rows are still to be read from it. Once
    // all are fetched, the buffer stays open without it.
    if (t == Transaction() || (t == FSelectTransaction && !FAllFetched))
        Close();
}

void TIBDataSet::DatabaseClosing(TIBDatabase *) { Close(); }

// The object is going away, so its pointer is just cleared; otherwise the destructor would call
// RemoveClient on it.
void TIBDataSet::ObjectDestroyed(void *object)
{
    if (object == FTransaction)
        FTransaction = nullptr;
    if (object == FSelectTransaction)
        FSelectTransaction = nullptr;
    if (object == FRegistered)
        FRegistered = nullptr;
    if (object == FDatabase)
        FDatabase = nullptr;
}

// The table T with the columns ID and NAME gives "insert into T (ID, NAME) values (:ID, :NAME)".
// Names go into the text as they are, and each must also be a field or fixed parameter for
// BindParams.
QString DataSetInsertSQL(const QString &Table, const QStringList &Columns)
{
    QStringList values;
    for (const QString &c : Columns)
        values << QLatin1Char(':') + c;
    return QStringLiteral("insert into %1\n  (%2)\nvalues\n  (%3)").arg(Table, Columns.join(", "), values.join(", "));
}

QString DataSetModifySQL(const QString &Table, const QStringList &Columns)
{
    QStringList sets;
    for (const QString &c : Columns)
        sets << QStringLiteral("  %1 = :%1").arg(c);
    // The key column has to be ID. Its old value is used, so the row is found even when the edit
    // changed ID. The text has the form ParseModify can narrow to the changed columns.
    return QStringLiteral("update %1\nset\n%2\nwhere\n  ID = :OLD_ID").arg(Table, sets.join(",\n"));
}
