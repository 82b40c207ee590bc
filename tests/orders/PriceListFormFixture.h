// The price-list window bound to a new order of the standard rows, shown as the order document shows it.
#pragma once
#include "PriceListFixture.h"
#include "core/ib/IBDataSet.h"
#include "orders/PriceListForOrderFormUnit.h"

#include <QLineEdit>

class PriceListForm : public PriceListFixture {
protected:
    void SetUp() override
    {
        PriceListFixture::SetUp();
        AddStandardRows();
        OrderID = Call("ORDER_NEW").value("OUT_ID").toInt();
        Commit();
        Vars->MaxRecordCount = 0;
        OrderTr = std::make_unique<TIBTransaction>(&DB->IBDatabase,
                                                   QStringList{"read_committed", "rec_version", "nowait"});
    }
    void TearDown() override
    {
        Form.reset();
        OrderTr.reset();
        PriceListFixture::TearDown();
    }

    // Creates, binds and shows the window as the order document does.
    void Open(int PointID = 0)
    {
        Form = std::make_unique<TPriceListForOrderForm>(nullptr, nullptr);
        Form->SetTransaction(OrderTr.get());
        Form->SetOrder(OrderID);
        Form->SetPoint(PointID);
        Form->SetOnClosed([this] { ++Closed; });
        Form->show();
    }
    void Search(const QString &text)
    {
        Form->Edit1->setText(text);
        Form->OnQuery();
        ASSERT_TRUE(Form->IBDataSetPrice->Active());
    }
    QList<int> Ids()
    {
        TIBDataSet &ds = *Form->IBDataSetPrice;
        ds.FetchAll();
        QList<int> ids;
        for (int i = 0; i < ds.RecordCount(); ++i)
            ids << ds.Value(i, ds.FieldIndex("ID")).toInt();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    void Go(int goodsID) { ASSERT_TRUE(Form->IBDataSetPrice->Locate("ID", goodsID)); }
    QVariant Field(const char *name) { return Form->IBDataSetPrice->FieldByName(name).Value(); }
    // The order's line quantity as the order's transaction sees it; invalid when there is none.
    QVariant LineQuantity(int goodsID)
    {
        TIBQuery q(&DB->IBDatabase, OrderTr.get());
        q.SetSQL("select QUANTITY from ORDER_BODY where ORDERID = :O and GOODSID = :G");
        q.ParamByName("O").SetValue(OrderID);
        q.ParamByName("G").SetValue(goodsID);
        q.Open();
        return q.Eof() ? QVariant() : q.Fields(0).Value();
    }

    int OrderID = 0;
    int Closed = 0;
    std::unique_ptr<TIBTransaction> OrderTr;
    std::unique_ptr<TPriceListForOrderForm> Form;
};
