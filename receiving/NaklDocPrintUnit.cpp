#include "receiving/NaklDocPrintUnit.h"

#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/ib/IBDataSet.h"
#include "receiving/GoodsListForLabelsFormUnit.h"
#include "receiving/NaklDocFormUnit.h"
#include "receiving/PFRackCardUnit.h"

namespace {
// The label list with one entry per invoice line, at the invoice's receiving point.
bool PrintLabels(TNaklDocForm &Doc)
{
    try {
        OpenGoodsListForLabels(&Doc, [&Doc](TGoodsListForLabelsForm &List) {
            TIBDataSet *body = Doc.IBQueryBODY;
            if (body->Active()) {
                body->FetchAll();
                const int goods = body->FieldIndex(QStringLiteral("GOODSID"));
                const int name = body->FieldIndex(QStringLiteral("GOODSNAME"));
                for (int row = 0; row < body->RecordCount(); ++row)
                    List.AddGoods(body->Value(row, goods).toInt(), body->Value(row, name).toString(), Doc.NaklID);
            }
            List.SetPointID(Doc.IBQueryHEADER->FieldByName(QStringLiteral("POINTID")).AsInteger());
        });
        return true;
    } catch (const std::exception &e) {
        Dialogs::ShowError(DBErrorText(e), &Doc);
        return false;
    }
}

bool RackCards(TNaklDocForm &Doc)
{
    try {
        PFRackCard = new TPFRackCard(&Doc);
        PFRackCard->NaklId = Doc.NaklID;
        PFRackCard->Preview(&Doc);
        return true;
    } catch (const std::exception &e) {
        Dialogs::ShowError(DBErrorText(e), &Doc);
        return false;
    }
}
} // namespace

void InstallNaklDocPrintHandOvers()
{
    TNaklDocForm::HandOvers.PrintLabels = PrintLabels;
    TNaklDocForm::HandOvers.RackCards = RackCards;
}
