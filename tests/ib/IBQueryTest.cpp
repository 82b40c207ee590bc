#include "IBFixture.h"
#include "core/ib/IBError.h"

TEST_F(IBFixture, Smoke)
{
    Exec("create table T (ID integer not null primary key, NAME varchar(20), PRICE numeric(15,2))");
    TIBQuery q(&Db, Tr.get());
    q.SetSQL("insert into T (ID, NAME, PRICE) values (:ID, :NAME, :PRICE)");
    q.ParamByName("id").SetAsInteger(1);
    q.ParamByName("name").SetAsString(QString::fromUtf8("Аспирин"));
    q.ParamByName("price").SetAsFloat(12.345);
    q.ExecSQL();
    EXPECT_EQ(1, q.RowsAffected());
    TIBQuery s(&Db, Tr.get());
    s.SetSQL("select * from T");
    s.Open();
    ASSERT_FALSE(s.Eof());
    EXPECT_EQ(QString::fromUtf8("Аспирин"), s.FieldByName("NAME").AsString());
    EXPECT_DOUBLE_EQ(12.35, s.FieldByName("PRICE").AsFloat());
}
