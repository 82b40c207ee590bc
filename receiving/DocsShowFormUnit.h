// The invoice lines that brought one goods item in; also the picker of the invoice a label refers to.
#pragma once
#include "receiving/GoodsListDialog.h"

#include <QDate>
#include <QPointer>
#include <functional>

// An invoice chosen: goods ID, goods name, invoice ID, invoice number, invoice date.
using TSelectNakl =
    std::function<void(int GoodsID, const QString &GoodsName, int NaklID, int DocNom, const QDate &DocDate)>;

class TDocsShowForm : public TGoodsListDialog {
    Q_OBJECT
public:
    explicit TDocsShowForm(QWidget *Owner = nullptr);
    ~TDocsShowForm() override;

    TSelectNakl OnSelectNanl;

    // "Выбрать документ": hands the current invoice to OnSelectNanl and closes; nothing without it.
    void SelectDocExecute();

    QAction *SelectDoc;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

extern QPointer<TDocsShowForm> DocsShowForm;
