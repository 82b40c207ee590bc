/*
 * Gives the price-list window the functions with which it opens the picture window and the scale
 * editor and lists the report actions.
 */
#include "shell/PriceListHandOvers.h"

#include "core/Dialogs.h"
#include "exchange/DopInfoFormUnit.h"
#include "orders/PriceListForOrderFormUnit.h"
#include "receiving/ScaleEditFormUnit.h"

#include <QMenu>
#include <QPointer>
#include <memory>

void InstallPriceListHandOvers(QMenu *Reports)
{
    TPriceListHandOvers &h = TPriceListForOrderForm::HandOvers;
    h.ShowPicture = [](QWidget *Owner, const QPixmap &Picture, const QString &GoodsName) {
        ShowDopInfoPicture(Owner, Picture, GoodsName);
    };
    h.EditScale = [](QWidget *Owner, int ScaleID) {
        std::unique_ptr<TScaleEditForm> editor(ScaleEditForm = new TScaleEditForm(Owner));
        if (editor->OpenScale(ScaleID))
            Dialogs::Exec(*editor);
    };
    // The QPointer becomes null when the menu is destroyed, so a later call gets an empty list.
    h.ReportItems = [menu = QPointer<QMenu>(Reports)] { return menu ? menu->actions() : QList<QAction *>(); };
}
