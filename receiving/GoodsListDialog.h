// Base of the read-only lists of one goods item (series, invoice lines): a grid with type-ahead
// search over a query of parameter ing on the read transaction, "Закрыть", a context menu with the
// column set-up, and the layout stored in forms.ini under the given section.
#pragma once
#include <QDialog>
#include <QList>
#include <QPair>

class QAction;
class QPushButton;
class QVBoxLayout;
class TDBGrid;
class TIBDataSet;
class TQoGrigSearch;

class TGoodsListDialog : public QDialog {
    Q_OBJECT
public:
    ~TGoodsListDialog() override;

    int GoodsID = 0;
    QString GoodsName;

    // Opens the list of GoodsID with GoodsName as caption; failures are logged under the module's
    // name, function "init", and shown.
    bool init();

    TIBDataSet *Query;
    TDBGrid *DBGridEh1;
    TQoGrigSearch *QoGrigSearch1;
    QPushButton *BitBtnClose;
    QAction *GridSetUp, *ActionClose;

protected:
    // Columns: field and title.
    TGoodsListDialog(QWidget *Owner, const QString &Module, const QString &SQL, const QString &SearchField,
                     const QList<QPair<QString, QString>> &Columns);
    QVBoxLayout *MainLayout;

private:
    QString FModule;
};
