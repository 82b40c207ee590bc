// "Дефектура": the goods the pharmacy lacks, loaded from the stock program's text file or sheet into
// table DEFFECT; each entry is sent to the price-list search as text.
#pragma once
#include "core/DataWindow.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QToolButton;
class TDBGrid;
class TIBDataSet;
class TIBStoredProc;

class TDeffListForm : public QDialog, public TDataWindow {
    Q_OBJECT
public:
    using TFindHandler = std::function<void(const QString &Text, bool Replace)>;
    // Sizes of DEFFECT's text columns.
    static constexpr int GoodsNameSize = 150;
    static constexpr int ManufNameSize = 100;
    static constexpr int CommentSize = 150;
    // The longest line of a shortage-list text file: its texts with generous room for the numbers and blanks.
    static constexpr int MaxLineLength = 4 * (GoodsNameSize + ManufNameSize + CommentSize);

    // Modeless and on top; freed when closed.
    explicit TDeffListForm(QWidget *Owner);
    ~TDeffListForm() override;

    void SetOnFind(TFindHandler Handler);

    // Adds one entry (texts cut to their column sizes) and commits retaining; false after an
    // error, which is logged, and *Why says in plain words why the entry is not stored.
    bool AddString(const QString &GoodsName, const QString &ManufName, double Rest, double Order,
                   double LastPrise, const QString &GComment, QString *Why = nullptr);

    // Tool bar.
    void ClearExecute();
    void LoadFromFileExecute();  // "Текстовый файл (TXT)"
    void LoadFromExcelExecute(); // "Файл MS Excel (XLS)"
    void GridSetUpExecute();
    void PrintExecute();
    // Double click or Enter on the grid.
    void SendCurrentRow();
    // The grid's pop-up menu with the words of the current name.
    void FillWordMenu(QMenu &Menu);
    void RefreshList();

    TDBGrid *DBGridEh1;
    TIBDataSet *IBQueryDeff;
    QLabel *LabelName, *LabelManuf, *LabelComment;
    QAction *Clear, *LoadFromFile, *LoadFromExcel, *GridSetUp, *Print, *CloseList;

    // Number of words to search with on the next double click.
    int Attempt = 1;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Tells the lines of a load left out, with their count.
    void TellLeftOut(const QStringList &LeftOut);
    void RowChanged();
    // DELETE FROM DEFFECT and the generator back to 1; false when refused or failed, which is told.
    bool ClearTable();
    bool ChooseFile(const QString &Dir, const QString &Proposal, const QString &Filter, QString &FileName);
    TFindHandler OnFind;
    std::unique_ptr<TIBStoredProc> FAddProc;
};

// The open shortage list, or null.
extern QPointer<TDeffListForm> DeffListForm;
