/*
 * Feeds the label list and the rack cards from an open document and hooks these functions into the
 * hand-over slots of the invoice and order forms. Each function reads the document it is given,
 * fills the target window and returns whether that worked; an exception is shown over the document
 * and turned into false.
 */
#include "receiving/NaklDocPrintUnit.h"

#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/ib/IBDataSet.h"
#include "receiving/GoodsListForLabelsFormUnit.h"
#include "receiving/NaklDocFormUnit.h"
#include "orders/OrderDocFormUnit.h"
#include "receiving/PFRackCardUnit.h"

namespace {
// The label list with one entry per invoice line, at the invoice's receiving point.
bool PrintLabels(TNaklDocForm &Doc)
{
    try {
        OpenGoodsListForLabels(&Doc, [&Doc](TGoodsListForLabelsForm &List) {
            TIBDataSet *body = Doc.IBQueryBODY;
            // With the lines closed, the list still opens and gets its point, only without
            // entries.
            if (body->Active()) {
                // RecordCount bounds the loop below, so all rows are fetched first.
                body->FetchAll();
                const int goods = body->FieldIndex(QStringLiteral("GOODSID"));
                const int name = body->FieldIndex(QStringLiteral("GOODSNAME"));
                // Rows are read by index, which leaves the document's current line alone.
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

// The label list with the order's shown lines, at the order's point, carrying its number and date.
bool PrintOrderLabels(TOrderDocForm &Doc)
{
    try {
        OpenGoodsListForLabels(&Doc, [&Doc](TGoodsListForLabelsForm &List) {
            // An order has no invoice behind its lines, so 0 goes where the invoice function
            // passes NaklID.
            for (const TOrderLabelLine &line : Doc.LabelLines())
                List.AddGoods(line.GoodsID, line.GoodsName, 0);
            TIBDataSet *summary = Doc.IBQuerySUMMARY;
            List.SetPointID(summary->FieldByName(QStringLiteral("POINTID")).AsInteger());
            List.OrderNom = summary->FieldByName(QStringLiteral("DOCNOM")).AsInteger();
            List.OrderDate = summary->FieldByName(QStringLiteral("DOCDATE")).AsDate();
            List.FromOrder = true;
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
        // The invoice must be set before Preview.
        PFRackCard->NaklId = Doc.NaklID;
        PFRackCard->Preview(&Doc);
        return true;
    } catch (const std::exception &e) {
        Dialogs::ShowError(DBErrorText(e), &Doc);
        return false;
    }
}
} // namespace

// The slots are static, so one call serves every invoice and order window.
void InstallNaklDocPrintHandOvers()
{
    TNaklDocForm::HandOvers.PrintLabels = PrintLabels;
    TNaklDocForm::HandOvers.RackCards = RackCards;
    TOrderDocForm::HandOvers.PrintLabels = PrintOrderLabels;
}
