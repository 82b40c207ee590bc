/*
 * Builds a read-only grid dialog around a statement given by the derived class and runs it for one
 * goods item. The constructor only connects the dataset, grid, search and menu; no rows are read
 * until init(), which takes GoodsID and GoodsName from the public fields, so they must be set
 * first. The grid layout is restored at the end of construction and saved in the destructor under
 * the same pair of names.
 */
#include "receiving/GoodsListDialog.h"

#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/GlobalVarsUnit.h"
#include "core/TabOrder.h"
#include "core/grid/DBGrid.h"
#include "core/grid/GrigSetUpFormUnit.h"
#include "core/grid/QoGrigSearch.h"
#include "core/ib/IBDataSet.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TGoodsListDialog::TGoodsListDialog(QWidget *Owner, const QString &Module, const QString &SQL,
                                   const QString &SearchField, const QList<QPair<QString, QString>> &Columns)
    : QDialog(Owner), FModule(Module)
{
    UseReadingOrder(this);
    setObjectName(Module);
    resize(900, 450);
    Query = new TIBDataSet(&DBModule->IBDatabase, &DBModule->IBTransactionRead, this);
    Query->SelectSQL = SQL;

    MainLayout = new QVBoxLayout(this);
    DBGridEh1 = new TDBGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->SetReadOnly(true);
    for (const auto &[field, title] : Columns)
        DBGridEh1->AddColumn(field, title, 100);
    DBGridEh1->ColumnsChanged();
    DBGridEh1->SetDataSet(Query);
    MainLayout->addWidget(DBGridEh1, 1);

    QoGrigSearch1 = new TQoGrigSearch(this);
    QoGrigSearch1->SearchFieldName = SearchField;
    QoGrigSearch1->SetDBGridEh(DBGridEh1);

    GridSetUp = new QAction(QStringLiteral("Настройка видимости колонок"), this);
    ActionClose = new QAction(QStringLiteral("Закрыть"), this);
    DBGridEh1->setContextMenuPolicy(Qt::ActionsContextMenu);
    DBGridEh1->addActions({GridSetUp, ActionClose});
    connect(GridSetUp, &QAction::triggered, this, [this] { ShowGridSetup(DBGridEh1); });
    connect(ActionClose, &QAction::triggered, this, &QDialog::close);

    auto *buttons = new QHBoxLayout;
    BitBtnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    BitBtnClose->setObjectName(QStringLiteral("BitBtnClose"));
    BitBtnClose->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(BitBtnClose);
    MainLayout->addLayout(buttons);
    connect(BitBtnClose, &QPushButton::clicked, this, &QDialog::close);

    // Both arguments equal Module here, since the object name was set to it above; renaming the
    // object later would make the destructor save under another name than the one restored from.
    DBGridEh1->RestoreLayout(objectName(), FModule);
}

TGoodsListDialog::~TGoodsListDialog()
{
    // The child widgets are deleted only after this body, so the grid still exists here.
    DBGridEh1->SaveLayout(objectName(), FModule);
}

bool TGoodsListDialog::init()
{
    try {
        // Closing first lets init() run again for another GoodsID; after a failure the old caption
        // stays.
        Query->Close();
        Query->ParamByName(QStringLiteral("ing")).SetAsInteger(GoodsID);
        Query->Open();
        setWindowTitle(GoodsName);
        return true;
    } catch (const std::exception &e) {
        GlobalVars->WriteErrorLog(FModule, QStringLiteral("init"), DBErrorText(e));
        Dialogs::ShowError(DBErrorText(e), this);
        return false;
    }
}
