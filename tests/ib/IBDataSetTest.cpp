// The editable data set: browse, edit, insert, delete, refresh, locate, generators, calculated fields.
#include "IBFixture.h"
#include "core/ib/IBDataSet.h"
#include "core/ib/IBError.h"
#include "support/Workstation.h"

#include <functional>

class IBDataSetTest : public IBFixture {
protected:
    void SetUp() override
    {
        IBFixture::SetUp();
        Exec("create table POINTS (ID integer not null primary key, NAME varchar(40) not null unique, "
             "COMMENT varchar(100), SUMMA numeric(15,2))");
        Exec("create generator GEN_POINTS_ID");
        Exec("set generator GEN_POINTS_ID to 100");
        Exec(QString::fromUtf8("insert into POINTS values (1, 'Аптека 1', 'центр', 10.5)"));
        Exec(QString::fromUtf8("insert into POINTS values (2, 'аптека 2', null, 0)"));
        Exec(QString::fromUtf8("insert into POINTS values (3, 'Склад', '', null)"));
        Ds = std::make_unique<TIBDataSet>(&Db, Tr.get());
        Ds->SelectSQL = "select * from POINTS order by ID";
        Ds->RefreshSQL = "Select * from points where ID = :ID";
        Ds->InsertSQL = "insert into points (ID, NAME, COMMENT, SUMMA) values (:ID, :NAME, :COMMENT, :SUMMA)";
        Ds->ModifySQL = "update points set ID = :ID, NAME = :NAME, COMMENT = :COMMENT, SUMMA = :SUMMA where ID = :OLD_ID";
        Ds->DeleteSQL = "delete from points where ID = :OLD_ID";
        Ds->GeneratorField.FieldName = "ID";
        Ds->GeneratorField.Generator = "GEN_POINTS_ID";
    }

    void TearDown() override
    {
        Ds.reset();
        IBFixture::TearDown();
    }

    // A column of the table as it is in the database (within the data set's transaction).
    QStringList DbNames()
    {
        TIBQuery q(&Db, Tr.get());
        q.SetSQL("select ID || ':' || NAME from POINTS order by ID");
        QStringList out;
        for (q.Open(); !q.Eof(); q.Next())
            out << q.Fields(0).AsString();
        return out;
    }

    QStringList Names()
    {
        QStringList out;
        int name = Ds->FieldIndex("NAME");
        for (int r = 0; r < Ds->RecordCount(); ++r)
            out << Ds->Value(r, 0).toString() + ":" + Ds->Value(r, name).toString();
        return out;
    }

    std::unique_ptr<TIBDataSet> Ds;
};

// A field is found by its name in any letters, the first of names alike, calculated ones too; the names follow
// the columns of another select.
TEST_F(IBDataSetTest, FieldsAreFoundByNameInAnyLetters)
{
    Ds->SelectSQL = "select ID, NAME, ID as \"id\", SUMMA from POINTS order by ID";
    Ds->AddCalcField("Total", TFieldType::Float);
    Ds->Open();
    const struct {
        const char *Name;
        int Index;
    } cases[] = {{"ID", 0}, {"id", 0}, {"Name", 1}, {"SUMMA", 3}, {"Total", 4}, {"TOTAL", 4}, {"NONE", -1}};
    for (const auto &c : cases)
        EXPECT_EQ(Ds->FieldIndex(c.Name), c.Index) << c.Name;
    Ds->Close();
    Ds->SelectSQL = "select SUMMA, NAME from POINTS";
    Ds->Open();
    EXPECT_EQ(Ds->FieldIndex("NAME"), 1);
    EXPECT_EQ(Ds->FieldIndex("ID"), -1);
    EXPECT_EQ(Ds->FieldIndex("total"), 2);
    EXPECT_EQ(Ds->FieldByName("Summa").FieldName(), "SUMMA");
}

TEST_F(IBDataSetTest, BrowsesTheBufferedRows)
{
    Ds->Open();
    EXPECT_EQ(3, Ds->RecordCount());
    EXPECT_EQ(QStringList({"ID", "NAME", "COMMENT", "SUMMA"}), Ds->FieldNames());
    EXPECT_TRUE(Ds->Bof());
    EXPECT_FALSE(Ds->Eof());
    EXPECT_EQ(1, Ds->RecNo());
    QList<int> ids;
    for (Ds->First(); !Ds->Eof(); Ds->Next())
        ids << Ds->FieldByName("id").AsInteger();
    EXPECT_EQ(QList<int>({1, 2, 3}), ids);
    EXPECT_EQ(3, Ds->RecNo());
    Ds->Prior();
    EXPECT_EQ(2, Ds->FieldByName("ID").AsInteger());
    Ds->Last();
    EXPECT_TRUE(Ds->Eof());
    EXPECT_EQ(3, Ds->FieldByName("ID").AsInteger());
    Ds->SetRecNo(2);
    EXPECT_EQ(2, Ds->RecNo());
    // Values by row and column, NULL distinct from empty.
    EXPECT_FALSE(Ds->Value(1, 2).isValid());
    EXPECT_TRUE(Ds->Value(2, 2).isValid());
    EXPECT_EQ(QString(), Ds->Value(2, 2).toString());
    EXPECT_DOUBLE_EQ(10.5, Ds->Value(0, 3).toDouble());

    // Parameters of the select; an empty result.
    Ds->Close();
    Ds->SelectSQL = "select * from POINTS where ID > :MINID order by ID";
    Ds->ParamByName("minid").SetAsInteger(5);
    Ds->Open();
    EXPECT_TRUE(Ds->IsEmpty());
    EXPECT_TRUE(Ds->Eof());
    EXPECT_TRUE(Ds->Bof());
    EXPECT_EQ(0, Ds->RecNo());
    EXPECT_TRUE(Ds->FieldByName("NAME").IsNull());
    EXPECT_THROW(Ds->Delete(), EIBError);
}

TEST_F(IBDataSetTest, EditPostsThroughModifyWithOldValuesAndCancelRestores)
{
    Ds->Open();
    Ds->Next();
    Ds->Edit();
    EXPECT_EQ(TDataSetState::dsEdit, Ds->State());
    Ds->FieldByName("ID").SetAsInteger(20); // the key itself changes: OLD_ID finds the row
    Ds->FieldByName("NAME").SetAsString(QString::fromUtf8("Новая"));
    Ds->FieldByName("SUMMA").SetAsString("12,34");
    EXPECT_EQ(QString::fromUtf8("Новая"), Ds->Value(1, 1).toString()); // the row shows its new values
    Ds->Post();
    EXPECT_EQ(TDataSetState::dsBrowse, Ds->State());
    EXPECT_EQ(QStringList({"1:Аптека 1", "3:Склад", "20:Новая"}), DbNames());
    EXPECT_DOUBLE_EQ(12.34, Ds->FieldByName("SUMMA").AsFloat());

    Ds->Edit();
    Ds->FieldByName("NAME").SetAsString("X");
    Ds->FieldByName("COMMENT").Clear();
    Ds->Cancel();
    EXPECT_EQ(QString::fromUtf8("Новая"), Ds->FieldByName("NAME").AsString());
    EXPECT_EQ(QStringList({"1:Аптека 1", "3:Склад", "20:Новая"}), DbNames());

    // Moving away posts a pending edit, as in a grid.
    Ds->Edit();
    Ds->FieldByName("COMMENT").SetAsString("moved");
    Ds->First();
    TIBQuery q(&Db, Tr.get());
    q.SetSQL("select COMMENT from POINTS where ID = 20");
    q.Open();
    EXPECT_EQ("moved", q.Fields(0).AsString());

    // Writing outside edit mode is refused.
    EXPECT_THROW(Ds->FieldByName("NAME").SetAsString("x"), EIBError);
}

TEST_F(IBDataSetTest, FailedPostKeepsTheEditAndCancelUndoesIt)
{
    Ds->Open();
    Ds->Edit();
    Ds->FieldByName("NAME").SetAsString("Склад"); // unique key violated
    try {
        Ds->Post();
        FAIL() << "no error";
    } catch (const EIBError &e) {
        EXPECT_EQ(-803, e.SQLCode()) << e.what();
    }
    EXPECT_EQ(TDataSetState::dsEdit, Ds->State());
    EXPECT_EQ(QString::fromUtf8("Склад"), Ds->FieldByName("NAME").AsString());
    Ds->Cancel();
    EXPECT_EQ(QString::fromUtf8("Аптека 1"), Ds->FieldByName("NAME").AsString());
    EXPECT_EQ(QStringList({"1:Аптека 1", "2:аптека 2", "3:Склад"}), DbNames());
}

// Another workstation changes rows the data set has read: an edit writes only the columns it changed,
// and only where they still hold what was read; otherwise nothing is written, the user is told in
// plain words and the row shows what is stored now.
TEST_F(IBDataSetTest, ChangesMadeElsewhereAreKeptOrTold)
{
    TWorkstation other(Path);
    auto stored = [&](int id) {
        TIBQuery q(&Db, Tr.get());
        q.SetSQL("select NAME || '|' || coalesce(COMMENT, '-') || '|' || coalesce(cast(SUMMA as varchar(20)), '-') from POINTS where ID = :ID");
        q.ParamByName("ID").SetAsInteger(id);
        q.Open();
        return q.Eof() ? QString() : q.Fields(0).AsString();
    };
    auto expectTold = [&] {
        try {
            Ds->Post();
            ADD_FAILURE() << "written over";
        } catch (const EIBError &e) {
            EXPECT_EQ(e.Message(), EIBError::LockConflictText());
            EXPECT_TRUE(e.IsLockConflict());
        }
        EXPECT_EQ(TDataSetState::dsBrowse, Ds->State());
    };
    Ds->Open();

    other.Exec("update POINTS set COMMENT = 'север' where ID = 1");
    Ds->Edit();
    Ds->FieldByName("NAME").SetAsString(QString::fromUtf8("Аптека 10"));
    Ds->Post();
    Tr->CommitRetaining();
    EXPECT_EQ(QString::fromUtf8("Аптека 10|север|10.50"), stored(1));

    other.Exec("update POINTS set SUMMA = 11 where ID = 1");
    Ds->Edit();
    Ds->FieldByName("SUMMA").SetAsFloat(12);
    expectTold();
    EXPECT_EQ(QString::fromUtf8("Аптека 10|север|11.00"), stored(1));
    EXPECT_DOUBLE_EQ(11, Ds->FieldByName("SUMMA").AsFloat()); // read again
    // Repeated on what is stored now, the change goes through.
    Ds->Edit();
    Ds->FieldByName("SUMMA").SetAsFloat(12);
    Ds->Post();
    Tr->CommitRetaining();
    EXPECT_EQ(QString::fromUtf8("Аптека 10|север|12.00"), stored(1));

    // A row deleted elsewhere is not brought back.
    Ds->Next();
    other.Exec("delete from POINTS where ID = 2");
    Ds->Edit();
    Ds->FieldByName("COMMENT").SetAsString("x");
    expectTold();
    EXPECT_EQ(QString(), stored(2));

    // An edit that changes nothing writes nothing: a row another transaction holds is no obstacle.
    Ds->Last();
    TIBQuery hold(&other.Db, other.Write.get());
    hold.SetSQL("update POINTS set COMMENT = 'занято' where ID = 3");
    hold.ExecSQL();
    Ds->Edit();
    Ds->FieldByName("NAME").SetAsString(QString::fromUtf8("Склад"));
    EXPECT_NO_THROW(Ds->Post());
    other.Write->Rollback();
}

// A checked field guards every edit of the row: a value changed elsewhere refuses an edit of another
// column, and the row is read again; an edit that changes nothing writes and checks nothing.
TEST_F(IBDataSetTest, CheckedFieldsGuardEveryEdit)
{
    TWorkstation other(Path);
    Ds->CheckedFields = {"Summa"};
    Ds->Open();
    other.Exec("update POINTS set SUMMA = 99 where ID = 1");
    Ds->Edit();
    Ds->FieldByName("COMMENT").SetAsString(QString::fromUtf8("юг"));
    try {
        Ds->Post();
        ADD_FAILURE() << "written over";
    } catch (const EIBError &e) {
        EXPECT_TRUE(e.IsRowChanged());
        EXPECT_TRUE(e.IsLockConflict());
        EXPECT_EQ(e.Message(), EIBError::LockConflictText());
    }
    EXPECT_EQ(QString::fromUtf8("центр"), Ds->FieldByName("COMMENT").AsString());
    EXPECT_DOUBLE_EQ(99, Ds->FieldByName("SUMMA").AsFloat());
    // Read again, the edit goes through and keeps the other's value.
    Ds->Edit();
    Ds->FieldByName("COMMENT").SetAsString(QString::fromUtf8("юг"));
    Ds->Post();
    Tr->Commit();
    EXPECT_EQ(other.Row("select COMMENT, SUMMA from POINTS where ID = 1"), (QVariantList{QString::fromUtf8("юг"), 99.0}));

    Ds->Open();
    other.Exec("update POINTS set SUMMA = 7 where ID = 1");
    Ds->Edit();
    Ds->FieldByName("COMMENT").SetAsString(QString::fromUtf8("юг"));
    EXPECT_NO_THROW(Ds->Post());
}

// A row is held for a transaction only while it still holds what was read; held, the others cannot
// change it until the transaction ends.
TEST_F(IBDataSetTest, RowsAreHeldOnlyAsTheyWereRead)
{
    TWorkstation other(Path);
    struct Case {
        const char *Name;
        int ID;
        QVariantMap Expected;
        bool Held;
    };
    const QList<Case> cases = {
        {"the values read", 1, {{"NAME", QString::fromUtf8("Аптека 1")}, {"Summa", 10.5}}, true},
        {"the key alone", 1, {}, true},
        {"null as read", 2, {{"COMMENT", QVariant()}}, true},
        {"a value changed", 1, {{"SUMMA", 11}}, false},
        {"null read, a value stored", 1, {{"COMMENT", QVariant()}}, false},
        {"a row gone", 42, {}, false},
    };
    // A lock conflict at once, told apart from a row found changed.
    auto expectHeldElsewhere = [](const std::function<void()> &write) {
        try {
            write();
            ADD_FAILURE() << "written while held";
        } catch (const EIBError &e) {
            EXPECT_TRUE(e.IsLockConflict());
            EXPECT_FALSE(e.IsRowChanged());
        }
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(IBHoldRow(&Db, Tr.get(), "POINTS", {{"ID", c.ID}}, c.Expected), c.Held);
        if (c.Held) {
            expectHeldElsewhere([&] { other.Exec(QStringLiteral("update POINTS set SUMMA = 1 where ID = %1").arg(c.ID)); });
            other.Write->Rollback();
        }
        Tr->Rollback();
    }
    // Held by the other.
    TIBQuery hold(&other.Db, other.Write.get());
    hold.SetSQL("update POINTS set COMMENT = 'занято' where ID = 3");
    hold.ExecSQL();
    expectHeldElsewhere([&] { IBHoldRow(&Db, Tr.get(), "POINTS", {{"ID", 3}}); });
    other.Write->Rollback();
    Tr->Rollback();
    EXPECT_THROW(IBHoldRow(&Db, Tr.get(), "POINTS; delete from POINTS", {{"ID", 3}}), EIBError);
}

TEST_F(IBDataSetTest, NumbersTheirColumnCannotHoldAreRefused)
{
    Exec("create table N (ID integer not null primary key, S smallint, I integer)");
    Exec("insert into N values (1, 1, 1)");
    TIBDataSet ds(&Db, Tr.get());
    ds.SelectSQL = "select ID, S, I from N";
    ds.ModifySQL = "update N set S = :S, I = :I where ID = :OLD_ID";
    ds.Open();
    ds.Edit();
    struct Case {
        const char *Field;
        QVariant Value;
        bool Accepted;
    } cases[] = {
        {"S", 32767, true},       {"S", -32768, true},          {"S", 32768, false},
        {"S", "70000", false},    {"I", 2147483647, true},      {"I", "2147483648", false},
        {"I", "99999999999", false}, {"I", -2147483647LL - 1, true}, {"I", 1e12, false},
    };
    for (const Case &c : cases) {
        const QString label = QString::fromLatin1(c.Field) + " " + c.Value.toString();
        if (c.Accepted) {
            EXPECT_NO_THROW(ds.FieldByName(c.Field).SetValue(c.Value)) << label.toStdString();
            EXPECT_EQ(ds.FieldByName(c.Field).AsInt64(), c.Value.toLongLong()) << label.toStdString();
        } else {
            const QVariant before = ds.FieldByName(c.Field).Value();
            EXPECT_THROW(ds.FieldByName(c.Field).SetValue(c.Value), EIBError) << label.toStdString();
            EXPECT_EQ(ds.FieldByName(c.Field).Value(), before) << label.toStdString();
        }
    }
    ds.Post();
    Tr->Commit();
    TIBQuery q(&Db, Tr.get());
    q.SetSQL("select S, I from N");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), -32768);
    EXPECT_EQ(q.Fields(1).AsInteger(), -2147483647 - 1);
}

TEST_F(IBDataSetTest, InsertAppendTakeTheGeneratorAndDeleteRemoves)
{
    std::vector<int> inserted, removed;
    QObject::connect(Ds.get(), &TIBDataSet::rowInserted, [&](int r) { inserted.push_back(r); });
    QObject::connect(Ds.get(), &TIBDataSet::rowRemoved, [&](int r) { removed.push_back(r); });
    Ds->Open();
    Ds->Next();
    Ds->Insert(); // before the current row, ID at once from the generator
    EXPECT_EQ(TDataSetState::dsInsert, Ds->State());
    EXPECT_EQ(101, Ds->FieldByName("ID").AsInteger());
    EXPECT_EQ(2, Ds->RecNo());
    EXPECT_EQ(4, Ds->RecordCount());
    EXPECT_TRUE(Ds->FieldByName("NAME").IsNull());
    Ds->FieldByName("NAME").SetAsString("Ins");
    Ds->Post();
    Ds->Append();
    EXPECT_EQ(102, Ds->FieldByName("ID").AsInteger());
    EXPECT_EQ(5, Ds->RecNo());
    Ds->FieldByName("NAME").SetAsString("App");
    Ds->FieldByName("SUMMA").SetAsFloat(1.25);
    Ds->Post();
    EXPECT_EQ(QStringList({"1:Аптека 1", "101:Ins", "2:аптека 2", "3:Склад", "102:App"}), Names());
    EXPECT_EQ(QStringList({"1:Аптека 1", "2:аптека 2", "3:Склад", "101:Ins", "102:App"}), DbNames());

    // An insert cancelled leaves nothing behind (the generator value is spent).
    Ds->First();
    Ds->Insert();
    EXPECT_EQ(103, Ds->FieldByName("ID").AsInteger());
    Ds->Cancel();
    EXPECT_EQ(5, Ds->RecordCount());
    EXPECT_EQ(1, Ds->FieldByName("ID").AsInteger());

    // Delete the second row: the next one becomes current.
    Ds->Next();
    Ds->Delete();
    EXPECT_EQ(2, Ds->FieldByName("ID").AsInteger());
    EXPECT_EQ(QStringList({"1:Аптека 1", "2:аптека 2", "3:Склад", "102:App"}), DbNames());
    // Deleting the last row moves to the new last one.
    Ds->Last();
    Ds->Delete();
    EXPECT_EQ(3, Ds->FieldByName("ID").AsInteger());
    EXPECT_EQ(3, Ds->RecordCount());
    EXPECT_EQ(std::vector<int>({1, 4, 0}), inserted);
    EXPECT_EQ(std::vector<int>({0, 1, 3}), removed);

    // A bad generator name never reaches the SQL text.
    Ds->GeneratorField.Generator = "GEN_POINTS_ID, 1) from RDB$DATABASE; --";
    EXPECT_THROW(Ds->Append(), EIBError);
    EXPECT_EQ(TDataSetState::dsBrowse, Ds->State());
}

TEST_F(IBDataSetTest, RefreshRecordAndFullRefreshKeepThePosition)
{
    Ds->Open();
    Ds->Locate("ID", 2);
    TIBQuery q(&Db, Tr.get());
    q.SetSQL("update POINTS set COMMENT = :C where ID = 2");
    q.ParamByName("C").SetAsString("changed");
    q.ExecSQL();
    EXPECT_TRUE(Ds->FieldByName("COMMENT").IsNull());
    int changedRow = -1;
    QObject::connect(Ds.get(), &TIBDataSet::rowChanged, [&](int r) { changedRow = r; });
    Ds->RefreshRecord();
    EXPECT_EQ("changed", Ds->FieldByName("COMMENT").AsString());
    EXPECT_EQ(1, changedRow);

    // New rows before the current one: the full refresh finds the same key again.
    q.SetSQL("insert into POINTS (ID, NAME) values (0, 'zero')");
    q.ExecSQL();
    bool reset = false;
    QObject::connect(Ds.get(), &TIBDataSet::dataReset, [&] { reset = true; });
    Ds->Refresh();
    EXPECT_TRUE(reset);
    EXPECT_EQ(4, Ds->RecordCount());
    EXPECT_EQ(2, Ds->FieldByName("ID").AsInteger());
    EXPECT_EQ(3, Ds->RecNo());
    // The current row gone: the position stays by number.
    q.SetSQL("delete from POINTS where ID = 2");
    q.ExecSQL();
    Ds->Refresh();
    EXPECT_EQ(3, Ds->RecNo());
    EXPECT_EQ(3, Ds->FieldByName("ID").AsInteger());

    // ForcedRefresh reads back what the database made of the posted values.
    Ds->ForcedRefresh = true;
    Ds->Edit();
    Ds->FieldByName("SUMMA").SetAsFloat(1.005);
    Ds->Post();
    EXPECT_DOUBLE_EQ(1.01, Ds->FieldByName("SUMMA").AsFloat());
}

TEST_F(IBDataSetTest, LocateByOneOrSeveralFields)
{
    Ds->Open();
    struct Case {
        const char *Fields;
        QVariant Values;
        TLocateOptions Options;
        int ExpectId; // 0: not found, the current row stays
    } cases[] = {
        {"NAME", QString::fromUtf8("аптека 1"), 0, 0},
        {"NAME", QString::fromUtf8("аптека 1"), loCaseInsensitive, 1},
        {"NAME", QString::fromUtf8("АПТЕКА"), loCaseInsensitive | loPartialKey, 1},
        {"NAME", QString::fromUtf8("апт"), loPartialKey, 2},
        {"ID", 3, 0, 3},
        {"ID", QString("2"), 0, 2},
        {"ID", QString("x"), 0, 0},
        {"ID;NAME", QVariantList{2, QString::fromUtf8("аптека 2")}, 0, 2},
        {"ID;NAME", QVariantList{1, QString::fromUtf8("аптека 2")}, 0, 0},
        {"COMMENT", QVariant(), 0, 2},
        {"COMMENT", QString(""), 0, 3},
        {"SUMMA", 10.5, 0, 1},
    };
    for (const Case &c : cases) {
        Ds->SetRecNo(2);
        Ds->Next(); // row 3 is current before each search
        bool found = Ds->Locate(c.Fields, c.Values, c.Options);
        EXPECT_EQ(c.ExpectId != 0, found) << c.Fields << " " << c.Values.toString().toStdString();
        EXPECT_EQ(c.ExpectId ? c.ExpectId : 3, Ds->FieldByName("ID").AsInteger()) << c.Fields;
    }
    EXPECT_THROW(Ds->Locate("NOPE", 1), EIBError);
}

TEST_F(IBDataSetTest, CalculatedFieldsAndChangeNotifications)
{
    Ds->AddCalcField("TITLE", TFieldType::String);
    Ds->AddCalcField("DOUBLED", TFieldType::Float);
    int calcCalls = 0;
    Ds->OnCalcFields = [&](TIBDataSet &ds) {
        ++calcCalls;
        ds.FieldByName("TITLE").SetAsString(ds.FieldByName("ID").AsString() + " " + ds.FieldByName("NAME").AsString());
        if (!ds.FieldByName("SUMMA").IsNull())
            ds.FieldByName("DOUBLED").SetAsFloat(ds.FieldByName("SUMMA").AsFloat() * 2);
    };
    Ds->Open();
    EXPECT_EQ(6, Ds->FieldCount());
    EXPECT_TRUE(Ds->FieldByName("TITLE").Calculated());
    EXPECT_EQ(3, calcCalls);
    EXPECT_EQ(QString::fromUtf8("1 Аптека 1"), Ds->Value(0, 4).toString());
    EXPECT_DOUBLE_EQ(21.0, Ds->FieldByName("DOUBLED").AsFloat());
    EXPECT_FALSE(Ds->Value(2, 5).isValid());

    QStringList changes;
    int nameChanges = 0;
    Ds->FieldByName("NAME").OnChange = [&](TIBField &f) { ++nameChanges; EXPECT_EQ("B", f.AsString()); };
    Ds->OnFieldChange = [&](TIBField &f) { changes << f.FieldName(); };
    std::vector<TDataSetState> states;
    QObject::connect(Ds.get(), &TIBDataSet::stateChanged, [&](TDataSetState s) { states.push_back(s); });
    Ds->Last();
    Ds->Edit();
    Ds->FieldByName("NAME").SetAsString("B");
    Ds->FieldByName("SUMMA").SetAsFloat(4);
    EXPECT_EQ(QString("3 B"), Ds->FieldByName("TITLE").AsString()); // recalculated while editing
    EXPECT_DOUBLE_EQ(8, Ds->FieldByName("DOUBLED").AsFloat());
    EXPECT_THROW(Ds->FieldByName("TITLE").SetAsString("x"), EIBError);
    Ds->Post();
    EXPECT_EQ(1, nameChanges);
    EXPECT_EQ(QStringList({"NAME", "SUMMA"}), changes);
    EXPECT_EQ(std::vector<TDataSetState>({TDataSetState::dsEdit, TDataSetState::dsBrowse}), states);
    EXPECT_EQ(QString("3 B"), Ds->Value(2, 4).toString());

    // Handlers set on fields survive a close and reopen.
    Ds->Close();
    Ds->Open();
    Ds->Edit();
    Ds->FieldByName("NAME").SetAsString("B");
    EXPECT_EQ(2, nameChanges);
    Ds->Cancel();
}

TEST_F(IBDataSetTest, TransactionEndClosesItCommitRetainingKeepsIt)
{
    Ds->Open();
    Ds->Edit();
    Ds->FieldByName("NAME").SetAsString("kept");
    Ds->Post();
    Tr->CommitRetaining();
    EXPECT_TRUE(Ds->Active());
    EXPECT_EQ("kept", Ds->FieldByName("NAME").AsString());
    Ds->Edit();
    Ds->FieldByName("NAME").SetAsString("lost");
    Tr->Rollback(); // closes the data set and drops the pending edit
    EXPECT_FALSE(Ds->Active());
    Ds->Open();
    EXPECT_EQ("kept", Ds->FieldByName("NAME").AsString());
}

TEST_F(IBDataSetTest, ReadsRowsOnDemandWhileBrowsingLocatingAndRefreshing)
{
    for (int id = 4; id <= 10; ++id)
        Exec(QString("insert into POINTS (ID, NAME) values (%1, 'P%1')").arg(id));
    Ds->FetchBatch = 3;
    // Rows come announced: none is in the buffer before its announcement.
    std::vector<std::pair<int, int>> announced;
    QObject::connect(Ds.get(), &TIBDataSet::rowsAboutToBeInserted, [&](int first, int last) {
        EXPECT_EQ(first, Ds->RecordCount()) << "announced before they are in";
        announced.push_back({first, last});
    });
    QObject::connect(Ds.get(), &TIBDataSet::rowsInserted,
                     [&](int, int last) { EXPECT_EQ(last + 1, Ds->RecordCount()); });
    Ds->Open();
    EXPECT_EQ(3, Ds->RecordCount());
    EXPECT_FALSE(Ds->AllFetched());
    QList<int> ids;
    for (Ds->First(); !Ds->Eof(); Ds->Next())
        ids << Ds->FieldByName("ID").AsInteger();
    EXPECT_EQ(QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), ids) << "Next reads on past the buffer";
    EXPECT_TRUE(Ds->AllFetched());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{3, 5}, {6, 8}, {9, 9}}), announced);

    Ds->Close();
    Ds->Open();
    Ds->SetRecNo(5);
    EXPECT_EQ(5, Ds->FieldByName("ID").AsInteger());
    EXPECT_EQ(6, Ds->RecordCount());
    EXPECT_TRUE(Ds->Locate("NAME", "P8"));
    EXPECT_EQ(8, Ds->RecNo());
    EXPECT_EQ(9, Ds->RecordCount());
    EXPECT_FALSE(Ds->Locate("NAME", "none"));
    EXPECT_TRUE(Ds->AllFetched());
    EXPECT_EQ(8, Ds->RecNo()) << "a failed locate keeps the position";

    // A refresh reads up to the current key again, and no further than needed.
    Ds->Refresh();
    EXPECT_EQ(8, Ds->FieldByName("ID").AsInteger());
    EXPECT_EQ(9, Ds->RecordCount());
    TIBQuery q(&Db, Tr.get());
    q.SetSQL("delete from POINTS where ID = 8");
    q.ExecSQL();
    Ds->Refresh();
    EXPECT_EQ(8, Ds->RecNo()) << "the key gone: the same row number";
    EXPECT_EQ(9, Ds->FieldByName("ID").AsInteger());
    Ds->Last();
    EXPECT_EQ(9, Ds->RecordCount());
    EXPECT_EQ(10, Ds->FieldByName("ID").AsInteger());

    // The transaction's end closes the open cursor with the data set.
    Ds->Close();
    Ds->Open();
    Tr->Commit();
    EXPECT_FALSE(Ds->Active());
    EXPECT_EQ(0, Ds->FetchMore());
    Ds->Open();
    Tr->CommitRetaining();
    Ds->FetchAll();
    EXPECT_EQ(9, Ds->RecordCount()) << "the cursor outlives a retaining commit";
}

TEST_F(IBDataSetTest, OwnWritesNeverMeetTheOpenCursor)
{
    // Natural order: a row inserted while the cursor is open would come again from it.
    for (int id = 4; id <= 10; ++id)
        Exec(QString("insert into POINTS (ID, NAME) values (%1, 'P%1')").arg(id));
    Ds->SelectSQL = "select * from POINTS";
    Ds->FetchBatch = 2;
    Ds->Open();
    Ds->Insert();
    Ds->FieldByName("NAME").SetAsString("new");
    Ds->Post();
    auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    Ds->FetchAll();
    EXPECT_EQ(11, Ds->RecordCount());
    EXPECT_EQ(sorted(Names()).join(",").toStdString(), sorted(DbNames()).join(",").toStdString()) << "each row once";
    Ds->Close();
    Ds->Open();
    Ds->Delete();
    Ds->Append();
    Ds->FieldByName("NAME").SetAsString("appended");
    Ds->Post();
    EXPECT_TRUE(Names().last().endsWith(":appended")) << "appended after the last row of the whole result";
    EXPECT_EQ(sorted(Names()).join(",").toStdString(), sorted(DbNames()).join(",").toStdString());

    // A failing open leaves the data set closed and announces it.
    Ds->Close();
    int resets = 0;
    QObject::connect(Ds.get(), &TIBDataSet::aboutToReset, [&] { ++resets; });
    QObject::connect(Ds.get(), &TIBDataSet::dataReset, [&] { --resets; });
    Ds->SelectSQL = "select ID, 1 / (ID - 5) from POINTS order by ID";
    Ds->FetchBatch = 10;
    EXPECT_THROW(Ds->Open(), EIBError);
    EXPECT_FALSE(Ds->Active());
    EXPECT_EQ(0, resets) << "every announced reset is finished";
}

// A select transaction of its own: the rows come from its snapshot while the refresh reads in the data
// set's transaction; its end keeps rows all read and closes a data set with rows still to read.
TEST_F(IBDataSetTest, ASelectTransactionOfItsOwnReadsOneSnapshot)
{
    TIBTransaction snapshot(&Db, {"concurrency", "nowait"});
    Ds->SetSelectTransaction(&snapshot);
    Ds->FetchBatch = 1;
    Ds->Open();
    EXPECT_EQ(Ds->RecordCount(), 1);
    {
        TIBTransaction other(&Db, {"read_committed", "rec_version", "nowait"});
        TIBQuery q(&Db, &other);
        q.SetSQL("update POINTS set COMMENT = 'new' where ID in (1, 3)");
        q.ExecSQL();
        other.Commit();
    }
    Ds->FetchAll();
    EXPECT_EQ(Ds->Value(2, Ds->FieldIndex("COMMENT")).toString(), QString()); // as the snapshot saw it
    Ds->SetRecNo(3);
    Ds->RefreshRecord();
    EXPECT_EQ(Ds->FieldByName("COMMENT").AsString(), "new"); // the data set's transaction sees the commit
    snapshot.Commit();
    EXPECT_TRUE(Ds->Active());
    EXPECT_EQ(Ds->RecordCount(), 3);

    Ds->Open(); // already open
    Ds->Close();
    Ds->Open();
    EXPECT_EQ(Ds->RecordCount(), 1);
    snapshot.Rollback();
    EXPECT_FALSE(Ds->Active());
    Ds->SetSelectTransaction(nullptr);
}

// A first batch read apart: through a server the select gives the first batch alone (the rows it produced
// show that the server computed no more), then its rest from the same snapshot, each row once and in order,
// up to the limit; embedded it runs once. With a rest statement of its own, that statement gives the rest.
// The procedures count the rows they produce.
TEST_F(IBDataSetTest, AFirstBatchReadApartGoesOnWithTheRest)
{
    // A procedure Name(N) giving 1 to N that counts the rows it produces in GEN_<Name>: its count as read.
    auto counting = [this](const QString &Name) {
        Exec("create generator GEN_" + Name);
        Exec("create procedure " + Name + " (N integer) returns (ID integer) as begin ID = 1; while (ID <= N) do begin "
             "ID = ID + 0 * gen_id(GEN_" + Name + ", 1); suspend; ID = ID + 1; end end");
        return [this, Name] {
            TIBQuery q(&Db, Tr.get());
            q.SetSQL("select gen_id(GEN_" + Name + ", 0) from rdb$database");
            q.Open();
            return q.Fields(0).AsInteger();
        };
    };
    const auto produced = counting("NUMBERS");
    TIBTransaction snapshot(&Db, {"concurrency", "nowait"});
    Ds->SetSelectTransaction(&snapshot);
    Ds->SelectSQL = "select first :MAXROWS skip :SKIPPED ID from NUMBERS(10)";
    Ds->FetchBatch = 3;
    Ds->FirstBatchApart.FirstParam = "MAXROWS";
    Ds->FirstBatchApart.SkipParam = "SKIPPED";
    const auto restProduced = counting("REST_NUMBERS");
    // With a rest statement of its own, that statement gives the rows after the first batch, on a server and
    // embedded alike, its parameters bound.
    const struct {
        int Limit, Rows;
        bool OwnRest;
        int RestProduced;
    } cases[] = {{0, 10, false, 0}, {10, 10, false, 0}, {8, 8, false, 0}, {4, 4, false, 0}, {3, 3, false, 0},
                 {2, 2, false, 0},  {0, 10, true, 10},  {8, 8, true, 8},   {3, 3, true, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("limit %1%2").arg(c.Limit).arg(c.OwnRest ? ", a rest statement" : "").toStdString());
        Exec("set generator GEN_NUMBERS to 0");
        Exec("set generator GEN_REST_NUMBERS to 0");
        Ds->FirstBatchApart.Limit = c.Limit;
        Ds->FirstBatchApart.RestSQL = c.OwnRest ? "select first :MAXROWS skip :SKIPPED ID from REST_NUMBERS(:N)" : "";
        Ds->FirstBatchApart.RestParams = {{"N", 10}};
        Ds->Open();
        EXPECT_EQ(Ds->RecordCount(), std::min(c.Rows, 3));
        EXPECT_EQ(Ds->AllFetched(), c.Rows <= 3);
        EXPECT_LE(produced(), 4) << "rows computed ahead of the first batch";
        EXPECT_EQ(restProduced(), 0);
        QList<int> ids, expected;
        for (Ds->First(); !Ds->Eof(); Ds->Next())
            ids << Ds->FieldByName("ID").AsInteger();
        for (int id = 1; id <= c.Rows; ++id)
            expected << id;
        EXPECT_EQ(ids, expected);
        EXPECT_TRUE(Ds->AllFetched());
        if (c.OwnRest) {
            EXPECT_LE(produced(), 4) << "the rest came from the first batch's statement";
        }
        EXPECT_EQ(restProduced(), c.RestProduced);
        Ds->Close();
        snapshot.Rollback();
    }
    // A refresh reads the first batch again, and the rest up to the row it stood on.
    Ds->FirstBatchApart.Limit = 0;
    Ds->FirstBatchApart.RestSQL.clear();
    Ds->Open();
    Ds->SetRecNo(5);
    Ds->Refresh();
    EXPECT_EQ(Ds->FieldByName("ID").AsInteger(), 5);
    Ds->Last();
    EXPECT_EQ(Ds->RecordCount(), 10);
    EXPECT_EQ(Ds->FieldByName("ID").AsInteger(), 10);
    Ds->Close();
    snapshot.Rollback();
    Ds->SetSelectTransaction(nullptr);
}

// Select statements kept prepared come back for their texts with their own columns and the values bound
// anew, across the ends of the select transaction; the oldest goes once more texts came than are kept,
// and a data set that keeps none holds one statement only.
TEST_F(IBDataSetTest, KeptSelectsComeBackPreparedWithTheirOwnColumns)
{
    const QString byId = "select ID, NAME from POINTS where ID >= :FROM order by ID";
    const QString byName = "select NAME, SUMMA from POINTS where NAME starting with :P order by NAME";
    const QString counted = "select count(*) N from POINTS where ID < :UPTO";
    // How many of the texts this connection holds prepared (their parameters as the engine names them).
    auto prepared = [this](const QStringList &Texts) {
        TIBTransaction look(&Db, {"read_committed", "rec_version", "nowait"});
        TIBQuery q(&Db, &look);
        q.SetSQL("select MON$SQL_TEXT from MON$STATEMENTS where MON$ATTACHMENT_ID = CURRENT_CONNECTION");
        int n = 0;
        for (q.Open(); !q.Eof(); q.Next())
            for (const QString &text : Texts)
                n += q.Fields(0).AsString().startsWith(text.section(" where ", 0, 0) + " where ") ? 1 : 0;
        q.Close();
        look.Commit();
        return n;
    };
    TIBTransaction snapshot(&Db, {"concurrency", "nowait"});
    Ds->SetSelectTransaction(&snapshot);
    const struct {
        const QString *Text;
        const char *Param;
        QVariant Value;
        QStringList Rows; // the first two columns
    } opens[] = {
        {&byId, "FROM", 2, {"2|аптека 2", "3|Склад"}},
        {&byName, "P", QString::fromUtf8("Аптека"), {QString::fromUtf8("Аптека 1|10.5")}},
        {&byId, "FROM", 3, {QString::fromUtf8("3|Склад")}},
        {&counted, "UPTO", 3, {"2|"}},
        {&byName, "P", QString::fromUtf8("Склад"), {QString::fromUtf8("Склад|")}},
        {&byId, "FROM", 1, {QString::fromUtf8("1|Аптека 1"), "2|аптека 2", QString::fromUtf8("3|Склад")}},
    };
    for (int kept : {2, 1, 0}) {
        Ds->Close();
        Ds->KeptSelects = kept;
        for (const auto &o : opens) {
            SCOPED_TRACE(QString("kept %1, %2").arg(kept).arg(*o.Text).toStdString());
            Ds->Close();
            Ds->SelectSQL = *o.Text;
            Ds->ParamByName(o.Param).SetValue(o.Value);
            Ds->Open();
            Ds->FetchAll();
            QStringList rows;
            for (int r = 0; r < Ds->RecordCount(); ++r)
                rows << Ds->Value(r, 0).toString() + "|" + (Ds->FieldCount() > 1 ? Ds->Value(r, 1).toString() : QString());
            EXPECT_EQ(rows.join('\n').toStdString(), o.Rows.join('\n').toStdString());
            snapshot.Commit();
        }
        // The last three texts were used last: as many stay prepared as are kept, beside the one in use.
        EXPECT_EQ(prepared({byId, byName, counted}), kept + 1);
    }
    Ds->SetSelectTransaction(nullptr);
}

// A select transaction ended in the background ends for the data set at once, as a rollback does: rows
// still to be read close it, rows all read stay. The connection goes on meanwhile, and ends many times over
// leave nothing behind when it closes.
TEST_F(IBDataSetTest, ASelectTransactionEndedInTheBackground)
{
    TIBTransaction snapshot(&Db, {"read", "concurrency", "nowait"});
    Ds->SetSelectTransaction(&snapshot);
    Ds->FetchBatch = 1;
    Ds->Open();
    ASSERT_FALSE(Ds->AllFetched());
    snapshot.RollbackInBackground();
    EXPECT_FALSE(snapshot.InTransaction());
    EXPECT_FALSE(Ds->Active());
    for (int run = 0; run < 20; ++run) {
        Ds->Open();
        Ds->FetchAll();
        snapshot.RollbackInBackground();
        ASSERT_TRUE(Ds->Active());
        ASSERT_EQ(Ds->RecordCount(), 3);
        Ds->Close();
        // A write of the connection's own right after.
        TIBQuery q(&Db, Tr.get());
        q.SetSQL("update POINTS set SUMMA = :S where ID = 3");
        q.ParamByName("S").SetValue(run);
        q.ExecSQL();
        Tr->Commit();
    }
    Db.WaitForEndings();
    Ds->Open();
    Ds->FetchAll();
    EXPECT_EQ(Ds->Value(2, Ds->FieldIndex("SUMMA")).toInt(), 19);
    snapshot.RollbackInBackground();
    Ds->SetSelectTransaction(nullptr);
    Ds.reset();
    Db.Close(); // waits for the last end
    EXPECT_FALSE(Db.Connected());
}

// The rest of a result read at once is kept packed: every value of every type reads as a row read batch by
// batch gives it, nulls and blanks too; a packed row is found, edited, refreshed and deleted as any other.
TEST_F(IBDataSetTest, RowsReadAtOnceReadAsRowsReadInBatches)
{
    Exec("create table KINDS (ID integer not null primary key, VC varchar(30), CH char(5), SM smallint, BI bigint, "
         "N2 numeric(4,2), N9 numeric(9,3), N18 numeric(18,2), DP double precision, FL float, DT date, TM time, "
         "TS timestamp, BO boolean)");
    const int total = 700;
    Exec(QStringLiteral("insert into KINDS with recursive N as (select 1 as I from RDB$DATABASE union all "
                        "select I + 1 from N where I < %1) select I, iif(mod(I, 5) = 0, null, iif(mod(I, 7) = 0, '', "
                        "cast('Строка ' || I || ' ' || left('жжжжжжжжжжжжжжжжжжж', mod(I, 20)) as varchar(30)))), iif(mod(I, 6) = 0, null, 'ab'), "
                        "mod(I, 300) - 150, I * 10000000000, mod(I, 99) / 7.0, I * 1.125, I * 12345.67, I / 3.0, "
                        "iif(mod(I, 4) = 0, null, I / 8.0), dateadd(I day to date '2024-01-01'), "
                        "dateadd(I second to time '08:00:00'), dateadd(I minute to timestamp '2024-01-01 00:00:00'), "
                        "iif(mod(I, 3) = 0, null, mod(I, 2) = 0) from N")
             .arg(total));
    const QString select = "select * from KINDS order by ID";
    TIBDataSet batches(&Db, Tr.get());
    batches.SelectSQL = select;
    batches.FetchBatch = 64;
    batches.Open();
    while (batches.FetchMore() > 0) {
    }
    Ds->SelectSQL = select;
    Ds->RefreshSQL = "select * from KINDS where ID = :ID";
    Ds->ModifySQL = "update KINDS set VC = :VC, N18 = :N18 where ID = :OLD_ID";
    Ds->DeleteSQL = "delete from KINDS where ID = :OLD_ID";
    Ds->GeneratorField = {};
    Ds->FetchBatch = 50;
    Ds->Open();
    Ds->Next();
    Ds->Last();
    ASSERT_EQ(Ds->RecordCount(), total);
    ASSERT_EQ(batches.RecordCount(), total);
    EXPECT_EQ(Ds->RecNo(), total);
    for (int r = 0; r < total; ++r)
        for (int f = 0; f < Ds->FieldCount(); ++f) {
            const QVariant a = Ds->Value(r, f), b = batches.Value(r, f);
            ASSERT_TRUE(a.isNull() == b.isNull() && a.typeId() == b.typeId() && a == b)
                << "row " << r << " " << Ds->FieldName(f).toStdString() << ": " << a.toString().toStdString()
                << " / " << b.toString().toStdString();
        }

    // A packed row found, edited, refreshed, deleted.
    ASSERT_TRUE(Ds->Locate("VC", QString::fromUtf8("Строка 601 ж")));
    EXPECT_EQ(Ds->FieldByName("ID").AsInteger(), 601);
    Ds->Edit();
    Ds->FieldByName("VC").SetAsString(QString::fromUtf8("Изменена"));
    Ds->Post();
    const auto dbValue = [this](const QString &sql) {
        TIBQuery q(&Db, Tr.get());
        q.SetSQL(sql);
        q.Open();
        return q.Fields(0).Value();
    };
    EXPECT_EQ(dbValue("select VC from KINDS where ID = 601").toString(), QString::fromUtf8("Изменена"));
    {
        TIBQuery q(&Db, Tr.get());
        q.SetSQL("update KINDS set N18 = 1.5 where ID = 601");
        q.ExecSQL();
    }
    Ds->RefreshRecord();
    EXPECT_DOUBLE_EQ(Ds->FieldByName("N18").AsFloat(), 1.5);
    EXPECT_EQ(Ds->FieldByName("VC").AsString(), QString::fromUtf8("Изменена"));
    ASSERT_TRUE(Ds->Locate("ID", 650));
    Ds->Delete();
    EXPECT_EQ(Ds->RecordCount(), total - 1);
    EXPECT_EQ(Ds->FieldByName("ID").AsInteger(), 651);
    EXPECT_EQ(Ds->Value(648, 0).toInt(), 649);
    EXPECT_EQ(Ds->Value(total - 2, 0).toInt(), total);
    EXPECT_EQ(dbValue("select count(*) from KINDS where ID = 650").toInt(), 0);

    // A blob column: its rows are read as values, and read.
    Tr->Commit();
    Exec("create table NOTES (ID integer, BODY blob sub_type text)");
    Exec(QString::fromUtf8("insert into NOTES select ID, 'Заметка ' || ID from KINDS"));
    TIBDataSet notes(&Db, Tr.get());
    notes.SelectSQL = "select ID, BODY from NOTES order by ID";
    notes.FetchBatch = 10;
    notes.Open();
    notes.Last();
    ASSERT_EQ(notes.RecordCount(), total - 1);
    EXPECT_EQ(notes.Value(total - 2, 1).toString(), QString::fromUtf8("Заметка 700"));
}
