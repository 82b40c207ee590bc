// The grid kit of the list windows: columns over the fields of a data set, a table model and the
// grid view with sort markers, footers, colours by callback, check-box and picture columns,
// in-place editing and layouts kept in forms.ini.
#pragma once
#include "core/FormsStorage.h"
#include "core/NumberReader.h"
#include "core/ib/IBDataSet.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TIBDataSet;
class TDBGrid;

// Colours stored in the database and settings as 0x00BBGGRR integers.
QColor ColorFromBGR(int bgr);
int ColorToBGR(const QColor &color);

// A number by a display format such as "0.00", "0.###" or "#,##0.00" (decimal mark of the
// workstation; "," before the point groups thousands).
QString FormatFloat(const QString &format, double value);

using TSortMarker = TFormsStorage::TSortMarker;

enum class TFooterKind { None, Sum, Count, Text };

struct TDBGridColumn {
    QString FieldName;
    QString Title;
    int Width = 64;                // pixels
    bool Visible = true;
    QString DisplayFormat;         // numbers: FormatFloat; dates and times: Qt format
    // A price or sum: cells, editor, footer and print show it through the one money format
    // (TFormatSettings::MoneyToStr, two decimals); DisplayFormat is then not used.
    bool Money = false;
    // What a number typed into the cell may be (a Money column: MoneyRule); a text outside it is
    // refused aloud and the cell keeps what is stored.
    std::optional<TNumberRule> Rule;
    Qt::Alignment Alignment = {};  // none: numbers right, everything else left
    QColor Color;                  // the column's own background; invalid: the grid's
    bool ReadOnly = false;
    // Check-box column: CheckedValue shows a tick; editing writes CheckedValue/UncheckedValue.
    bool CheckBox = false;
    QVariant CheckedValue = 1;
    QVariant UncheckedValue = 0;
    // Picture column: the value (through ImageIndexes when given) picks one of Images.
    QList<QIcon> Images;
    QHash<int, int> ImageIndexes;
    // Clicking the title sets the sort marker.
    bool TitleButton = false;
    // The title reads from bottom to top, so the column may be as narrow as one line of text.
    bool VerticalTitle = false;
    // The width came from a stored layout or from the user's drag: the grid never widens it.
    bool KeepWidth = false;
    TSortMarker SortMarker = TSortMarker::None;
    int SortIndex = 0;             // order among several markers, 1-based
    TFooterKind Footer = TFooterKind::None;
    // A sum footer over a blank cell (an amount that cannot be computed) is none: the mark, never the
    // sum of the others.
    bool NoSumOverBlank = false;
    QString FooterText;            // for TFooterKind::Text
    // An always visible "..." button at the cell's right edge; a click on it (or Ctrl+Enter in the
    // cell) fires TDBGrid::OnEditButtonClick.
    bool EditButton = false;
    // The text of a cell instead of the formatted value (row 0-based).
    std::function<QString(int row, const QVariant &value)> OnGetText;
};

// Colours and font of one cell, handed to TDBGrid::OnGetCellParams with the defaults filled in.
struct TCellParams {
    QColor Background;
    QColor TextColor;
    QFont Font;
    bool Selected = false; // the cell lies in the current row (read only)
};

struct TSortField {
    QString FieldName;
    bool Descending = false;
    bool operator==(const TSortField &) const = default;
};

// "order by A, B desc" for the given markers, empty for none. Every field must be one of Allowed
// (compared case-insensitively, written as in Allowed); any other raises std::invalid_argument,
// so that no name from a layout file ever reaches a statement.
QString SortOrderByClause(const QList<TSortField> &Markers, const QStringList &Allowed);

// The record keys of a list window's grid, as a TDBGrid::OnKeyDown handler: Enter runs Edit, Insert
// runs Add, Delete runs Delete (each swallowed); other keys, and keys given no action, go on.
std::function<bool(QKeyEvent *)> RecordKeys(std::function<void()> Edit, std::function<void()> Add,
                                           std::function<void()> Delete);

class TDBGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDBGridModel(TDBGrid *grid);
    // Header data: true for a column whose title reads from bottom to top.
    static constexpr int VerticalTitleRole = Qt::UserRole + 1;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // Rows come from the data set's cursor as the view reaches them.
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    friend class TDBGrid;
    TDBGrid *FGrid;
};

// Column titles, on one line or broken at blanks over several lines (the default alignment's
// Qt::TextWordWrap), or read from bottom to top (a column's VerticalTitle). A title too long for its
// column loses its end; where two cut titles would read alike they lose their middle or start
// instead, so no two columns show the same cut title. The header is as tall as its tallest title.
class TDBGridHeader : public QHeaderView {
public:
    explicit TDBGridHeader(QWidget *parent = nullptr);
    void setModel(QAbstractItemModel *model) override;
    // The title as painted in the section's current width, its lines separated by '\n'.
    QString SectionText(int logicalIndex) const;
    // Pixels a section needs to show Title whole: its longest word when titles take several lines,
    // one line of text when it is vertical.
    int TitleWidth(const QString &Title, bool Vertical) const;
    bool MultiLine() const { return (int(defaultAlignment()) & Qt::TextWordWrap) != 0; }
    QSize sizeHint() const override;

protected:
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void changeEvent(QEvent *event) override;

private:
    bool IsVertical(int logicalIndex) const;
    int Margin() const;
    void Invalidate() { FTextsValid = false; }
    mutable bool FTextsValid = false;
    mutable QStringList FTexts;
    mutable int FBlankSection = -1; // painted without its title (a vertical one is drawn after)
};

class TDBGrid : public QTableView, public TStoredLayout {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget *parent = nullptr);
    ~TDBGrid() override;

    // The data set shown (not owned); nullptr detaches.
    void SetDataSet(TIBDataSet *dataSet);
    TIBDataSet *DataSet() const { return FDataSet; }

    // Columns in display order. References stay valid until the column is removed.
    TDBGridColumn &AddColumn(const QString &fieldName, const QString &title, int width = 64);
    void ClearColumns();
    int ColumnCount() const { return static_cast<int>(FColumns.size()); }
    TDBGridColumn &Column(int index) { return *FColumns[index]; }
    const TDBGridColumn &Column(int index) const { return *FColumns[index]; }
    int ColumnIndex(const QString &fieldName) const; // -1 when absent
    TDBGridColumn *FindColumn(const QString &fieldName);
    // Moves a column to another position (the others keep their order).
    void MoveColumn(int from, int to);
    void SetColumnVisible(int index, bool visible);
    // Re-reads the column properties into the view (after changing widths, titles, formats).
    void ColumnsChanged();
    // Marks the columns of these fields (those present) as money columns, then ColumnsChanged.
    void SetMoneyColumns(const QStringList &fieldNames);
    // Titles over several lines, broken at blanks; the header grows to the tallest one.
    void SetMultiLineTitles(bool value);
    // Widths: once shown, a column without KeepWidth is at least TitleWidth wide and as wide as the
    // first rows' cells need (text columns up to a limit); a number column is as wide as its first
    // rows' numbers need whatever its width, and in a grid with sums or counts as every row's number
    // and its footer need, and as a changed row's number needs; while the grid has room, a column
    // whose title is cut widens to show it whole. A column never narrows by itself.
    int TitleWidth(int column) const;
    // Pixels a cell of the column needs to show Text whole, its "..." button included.
    int CellWidth(int column, const QString &Text) const;
    // Height of a row in pixels.
    int RowHeight() const;

    // Read-only grid (default); otherwise cells of data fields edit the current record in place
    // when the data set has a ModifySQL (or is inserting) and the column is not read-only.
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    // Several sort markers with Ctrl+click on titles; otherwise one marker at a time.
    bool MultiSort = false;

    // Cell values and texts (row 0-based, column in display order).
    QVariant Value(int row, int column) const;
    QVariant FieldValue(int row, const QString &fieldName) const;
    QString CellText(int row, int column) const;
    TCellParams CellParams(int row, int column, bool selected) const;
    // What a cell is painted with: CellParams, where a selected row stays visible over a row
    // colour that ignores the selection, and its text readable on whatever background.
    TCellParams PaintParams(int row, int column, bool selected) const;
    // The column's alignment, or right for numeric fields and left for the rest.
    Qt::Alignment ColumnAlignment(int column) const;
    int RowCount() const;

    // Footers. Sums and counts are of all rows: a grid showing them reads the whole result when
    // the data set opens or the columns change; other grids read rows as they are scrolled to.
    // A number too large for its column (its whole part beyond 15 digits, a row stored before the
    // columns' rules) is drawn as "###" in cells, footers and prints; a money sum over one is NaN.
    bool HasFooter() const;
    double FooterSum(int column) const;
    QString FooterText(int column) const;

    // Sort markers, ordered by SortIndex.
    QList<TSortField> SortMarkers() const;
    // Field and direction of the first sort marker (empty when none).
    QString FirstSortField(bool *Descending = nullptr) const;
    // Sort markers in the columns' display order, whatever order they were set in.
    QList<TSortField> ColumnSortMarkers() const;
    void SetSortMarker(int column, TSortMarker marker, bool keepOthers = false);
    void ClearSortMarkers();
    // The title click: toggles the column's marker (ascending first); with keepOthers the other
    // markers stay (multi-sort).
    void TitleClick(int column, bool keepOthers = false);
    QString OrderByClause(const QStringList &allowed) const { return SortOrderByClause(SortMarkers(), allowed); }

    // Layout: column order, widths, visibility and sort markers.
    QList<TFormsStorage::TColumnLayout> Layout() const;
    // Columns named in the layout take its order, width, visibility and marker; others follow in
    // their own order; unknown names are ignored. A width kept is one that differs from the column's
    // own; a column keeps its own width and is fitted as usual otherwise.
    void ApplyLayout(const QList<TFormsStorage::TColumnLayout> &layout);
    // Stored as the grid's objectName() in the window's section.
    void SaveLayout(TFormsStorage &storage, const QString &section) const override;
    void RestoreLayout(const TFormsStorage &storage, const QString &section) override;
    // The same with GlobalVars->IniPropStorageManEh.
    void SaveLayout(const QString &section) const;
    void RestoreLayout(const QString &section);
    // The same for a window's grid: a failure goes to the error log under module ("FormClose",
    // "FormCreate"), never thrown.
    void SaveLayout(const QString &section, const QString &module) const noexcept;
    void RestoreLayout(const QString &section, const QString &module) noexcept;

    // Current row of the data set (0-based, -1 when none).
    int CurrentRow() const;
    // Makes the current row's first editable cell current and opens its editor (a row just added).
    void EditFirstCell();
    // Ends an open cell editor, storing its value (the current cell is left); false when the value
    // was refused, which has been shown.
    bool EndEdit();
    // Re-runs reopen() (which closes and opens the data set) and moves back to the row with the
    // same value of keyField; false when that row is gone (the data set's own position then).
    bool Reopen(const QString &keyField, const std::function<void()> &reopen);

    // Window hooks.
    // Key press with a printable character (the search component chains itself here).
    std::function<void(QObject *sender, QChar &key)> OnKeyPress;
    // Any key before the grid handles it; return true to swallow it (Enter, Insert, Delete...).
    std::function<bool(QKeyEvent *event)> OnKeyDown;
    std::function<void(TDBGrid &grid, int row, const TDBGridColumn &column, TCellParams &params)> OnGetCellParams;
    // The "..." button of an EditButton column (row 0-based, column in display order).
    std::function<void(int row, int column)> OnEditButtonClick;
    // Where the "..." button of a cell with the given rectangle is drawn.
    static QRect EditButtonRect(const QRect &cell);

signals:
    void SortMarkingChanged();
    void CurrentRowChanged(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyboardSearch(const QString &search) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void updateGeometries() override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    // Tab and Shift+Tab in a cell's editor end the edit, its value kept, and leave the grid on the
    // same row, as they do on the grid itself.
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

public:
    // Scrolling to another row than the current one lets the current row out of sight.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

private:
    friend class TDBGridModel;
    friend class TDBGridFooter;
    int FieldIndexOf(int column) const;
    void ResolveFields();
    void SyncHeader();
    void FitWidths();
    // A row's values changed: a number column widens to show its new value whole.
    void WidenForRow(int row);
    void SyncCurrent();
    // Scrolls the current row whole into the cells' area (above the footer and the scroll bar) unless
    // the pharmacist scrolled away from it since it became current or the rows were read again.
    void KeepCurrentInSight();
    void PlaceFooter();
    void InvalidateFooter();
    // Some column's footer is a sum or a count: the grid reads its whole result.
    bool HasTotals() const;
    // Of the rows from From on, those whose cells in the column read longest (none for dates and times).
    QList<int> LongestRows(int column, int from) const;
    void FetchTotals();
    void DataSetReset();
    void HeaderSectionMoved(int logical, int oldVisual, int newVisual);
    void HeaderSectionResized(int logical, int oldSize, int newSize);

    TDBGridModel *FModel;
    QPointer<TIBDataSet> FDataSet;
    std::vector<std::unique_ptr<TDBGridColumn>> FColumns;
    std::vector<int> FFieldIndexes;
    QList<QMetaObject::Connection> FConnections;
    QWidget *FFooter;
    bool FReadOnly = true;
    bool FResetting = false;
    bool FRowsChanging = false; // between the data set's announcement of rows and their change
    bool FSyncing = false;
    bool FInGeometries = false;
    bool FKeepCurrentInSight = true;
    bool FFitWidths = false; // from the first show on
    bool FEditRefused = false; // a cell's value was refused since EndEdit began
    mutable bool FFooterValid = false;
    mutable std::vector<double> FFooterSums;
};
