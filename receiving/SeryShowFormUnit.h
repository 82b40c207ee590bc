// The series received for one goods item, per invoice.
#pragma once
#include "receiving/GoodsListDialog.h"

#include <QVariant>

// A vital-drug flag as shown: "Нет" for 0, "Да" for anything else (NULL included).
QString JvlsText(const QVariant &Value);

class TSeryShowForm : public TGoodsListDialog {
    Q_OBJECT
public:
    explicit TSeryShowForm(QWidget *Owner = nullptr);
};
