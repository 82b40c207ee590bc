/*
 * Shows the rows of a data set in a table view whose own column list decides order, width and
 * visibility. The data set's signals become begin and end calls of the model, cell texts are made
 * on demand, and edits go through the model into the current record. Column changes reach the
 * header through SyncHeader, which also fits widths and has the footer and scroll bars laid out.
 * The current row is followed both ways between view and data set. Guard flags keep these paths
 * from answering their own signals, so they must be set and cleared in the order shown.
 */
#include "core/grid/DBGrid.h"

#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/FormatSettings.h"
#include "core/GlobalVarsUnit.h"
#include "core/InputBoxUnit.h"
#include "core/Money.h"
#include "core/NumberReader.h"
#include "core/TabOrder.h"
#include "core/ib/IBDataSet.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyleOption>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

// The lowest byte is red: 0x0000FF gives pure red and 0xFF0000 pure blue. Bits above the lowest 24
// are ignored.
QColor ColorFromBGR(int bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// The reverse packing: red 255, green 128, blue 0 gives 0x0080FF. The alpha value is dropped.
int ColorToBGR(const QColor &color)
{
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

QString FormatFloat(const QString &format, double value)
{
    static const QString patternChars = QStringLiteral("0#.,");
    // The number pattern is the first run of pattern characters; text around it is kept.
    int first = 0;
    while (first < format.size() && !patternChars.contains(format[first]))
        ++first;
    int last = first;
    while (last + 1 < format.size() && patternChars.contains(format[last + 1]))
        ++last;
    if (first >= format.size())
        return format.isEmpty() ? FormatSettings().FloatToStr(value) : format;
    const QString pattern = format.mid(first, last - first + 1);
    const int dot = pattern.indexOf(QLatin1Char('.'));
    const QString intPattern = dot < 0 ? pattern : pattern.left(dot);
    const QString fracPattern = dot < 0 ? QString() : pattern.mid(dot + 1);
    const int minDecimals = static_cast<int>(fracPattern.count(QLatin1Char('0')));
    const int maxDecimals = minDecimals + static_cast<int>(fracPattern.count(QLatin1Char('#')));
    const int minIntDigits = static_cast<int>(intPattern.count(QLatin1Char('0')));

    // The sign is taken off here and put back at the end, so that padding and grouping see digits
    // only.
    QString digits = QString::number(std::fabs(value), 'f', maxDecimals);
    QString intPart = digits, fracPart;
    if (const int p = digits.indexOf(QLatin1Char('.')); p >= 0) {
        intPart = digits.left(p);
        fracPart = digits.mid(p + 1);
    }
    // Optional decimals: trailing zeros go until the compulsory ones are left. 2.5 in "0.0#" is
    // first written 2.50 and ends as 2.5.
    while (fracPart.size() > minDecimals && fracPart.endsWith(QLatin1Char('0')))
        fracPart.chop(1);
    // Judged on the rounded digits, so that -0.001 in "0.00" is shown as zero without a minus.
    const bool zero = intPart.count(QLatin1Char('0')) == intPart.size() &&
                      fracPart.count(QLatin1Char('0')) == fracPart.size();
    // A pattern with no 0 before the decimal point leaves out a lone zero there: 0.5 in "#.0"
    // starts with the separator, and 0 in "#" gives an empty number.
    if (intPart == QLatin1String("0") && minIntDigits == 0)
        intPart.clear();
    while (intPart.size() < minIntDigits)
        intPart.prepend(QLatin1Char('0'));
    // A comma anywhere in the whole part turns grouping on; its place does not matter. Going from
    // right to left keeps the positions still to come valid: 1234567 is split at 4, then at 1.
    if (intPattern.contains(QLatin1Char(','))) {
        for (int i = static_cast<int>(intPart.size()) - 3; i > 0; i -= 3)
            intPart.insert(i, QChar(0x00A0));
    }
    QString result = intPart;
    if (!fracPart.isEmpty())
        result += FormatSettings().DecimalSeparator + fracPart;
    if (value < 0 && !zero)
        result.prepend(QLatin1Char('-'));
    return format.left(first) + result + format.mid(last + 1);
}

// Builds one key handler from three actions. It returns true when the key was used up. Modifiers
// are not looked at, so Ctrl+Enter runs Edit as well.
std::function<bool(QKeyEvent *)> RecordKeys(std::function<void()> Edit, std::function<void()> Add,
                                           std::function<void()> Delete)
{
    return [Edit = std::move(Edit), Add = std::move(Add), Delete = std::move(Delete)](QKeyEvent *e) {
        const std::function<void()> *run = nullptr;
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: run = &Edit; break;
        case Qt::Key_Insert: run = &Add; break;
        case Qt::Key_Delete: run = &Delete; break;
        default: break;
        }
        // A key without an action, or with an empty one, is left to the caller's usual handling.
        if (!run || !*run)
            return false;
        (*run)();
        return true;
    };
}

// A marker's name only selects an entry of Allowed, case ignored, and the entry's own text goes
// into the SQL. Markers NAME and Price (descending) with name and price allowed give "order by
// name, price desc". An unlisted field throws rather than being dropped, and no markers give an
// empty string.
QString SortOrderByClause(const QList<TSortField> &Markers, const QStringList &Allowed)
{
    QStringList parts;
    for (const TSortField &m : Markers) {
        auto it = std::find_if(Allowed.begin(), Allowed.end(), [&](const QString &a) {
            return a.compare(m.FieldName, Qt::CaseInsensitive) == 0;
        });
        if (it == Allowed.end())
            throw std::invalid_argument("Sort field is not sortable: " + m.FieldName.toStdString());
        parts << (m.Descending ? *it + QStringLiteral(" desc") : *it);
    }
    return parts.isEmpty() ? QString() : QStringLiteral("order by ") + parts.join(QStringLiteral(", "));
}

namespace {

// What a sort marker adds to its title; Index 0 for the only marker.
QString MarkerText(TSortMarker Marker, int Index)
{
    if (Marker == TSortMarker::None)
        return QString();
    // The leading blank makes the marker a word of its own, which TitleWords then finds and joins
    // to the word before it.
    QString text = Marker == TSortMarker::Ascending ? QStringLiteral(" \u25B2") : QStringLiteral(" \u25BC");
    if (Index > 0)
        text += QString::number(Index);
    return text;
}

// Lines of titles over several lines; the longest word decides how narrow a column may be.
constexpr int MaxTitleLines = 4;
// Rows whose cells the widths are fitted to, and how wide text content may widen a column.
constexpr int FitRows = 100;
constexpr int FitTextChars = 30;
// Pixels between a footer's text and its cell's sides; what a footer adds to its text's width (the
// frame line included).
constexpr int FooterPadding = 3;
constexpr int FooterMargins = 2 * FooterPadding + 1;

bool IsMarker(const QString &word) { return word.startsWith(QChar(0x25B2)) || word.startsWith(QChar(0x25BC)); }

// The words a title breaks into; a sort marker stays with the word before it.
QStringList TitleWords(const QString &Title)
{
    QStringList words;
    for (const QString &w : Title.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // "Unit price ▲" gives "Unit" and "price ▲". A marker with no word before it stands alone,
        // so an empty title still has its marker measured and drawn.
        if (IsMarker(w) && !words.isEmpty())
            words.last() += QLatin1Char(' ') + w;
        else
            words << w;
    }
    return words;
}

// Pixels Text takes, rounded up, as the elision measures it.
int TextWidth(const QFontMetricsF &fm, const QString &Text)
{
    return static_cast<int>(std::ceil(fm.horizontalAdvance(Text)));
}

// Title in Width pixels: one line, or lines broken at blanks (at most MaxTitleLines, the last one
// taking the rest); what does not fit is elided by Mode.
QString CutTitle(const QFontMetricsF &fm, const QString &Title, int Width, bool MultiLine, Qt::TextElideMode Mode)
{
    if (!MultiLine)
        return fm.elidedText(Title, Mode, Width);
    QStringList lines;
    QString line;
    for (const QString &word : TitleWords(Title)) {
        const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // A new line is begun only while fewer than MaxTitleLines - 1 lines are finished, so the
        // last one collects all remaining words. A single word wider than Width is not broken; it
        // gets its own line and is left to the elision.
        if (!line.isEmpty() && lines.size() < MaxTitleLines - 1 && TextWidth(fm, joined) > Width) {
            lines << fm.elidedText(line, Mode, Width);
            line = word;
        } else {
            line = joined;
        }
    }
    lines << fm.elidedText(line, Mode, Width);
    return lines.join(QLatin1Char('\n'));
}

QString ErrorText(const std::exception &e)
{
    // A database error gives its own message; the text of other exceptions is taken as local 8-bit
    // text.
    if (auto *ib = dynamic_cast<const EIBError *>(&e))
        return ib->Message();
    return QString::fromLocal8Bit(e.what());
}

// What a number too large for its column is drawn as: one whose whole part alone has more digits than
// a double carries to the kopeck (a row stored before the columns' rules), or no number at all.
const QString TooLargeMark = QStringLiteral("###");

bool TooLarge(double v)
{
    // At 1e15 neighbouring doubles lie 0.125 apart, so hundredths can no longer be told. The test
    // for a finite value also catches the NaN by which FooterSum marks a sum that must not be
    // shown.
    return !std::isfinite(v) || std::fabs(v) >= 1e15;
}

// The text of a cell outside the money format. For dates and times the format is a Qt date
// pattern, for numbers one of FormatFloat. An invalid value and binary data give an empty text.
QString FormatValue(const QVariant &v, const QString &format)
{
    if (!v.isValid())
        return QString();
    const TFormatSettings &fs = FormatSettings();
    switch (v.typeId()) {
    case QMetaType::QDate:
        return format.isEmpty() ? fs.DateToStr(v.toDate()) : v.toDate().toString(format);
    case QMetaType::QTime:
        return format.isEmpty() ? fs.TimeToStr(v.toTime()) : v.toTime().toString(format);
    case QMetaType::QDateTime:
        return format.isEmpty() ? fs.DateTimeToStr(v.toDateTime()) : v.toDateTime().toString(format);
    case QMetaType::Double:
    case QMetaType::Float:
        return TooLarge(v.toDouble()) ? TooLargeMark : FormatFloat(format, v.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
        return format.isEmpty() ? v.toString() : FormatFloat(format, v.toDouble());
    case QMetaType::QByteArray:
        return QString();
    default:
        return v.toString();
    }
}

// Goes by the type of the value at hand, not of the field, so a null or a text in a money column
// is not formatted as an amount.
bool IsNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return true;
    default:
        return false;
    }
}

// A cell's value in its column's format: money through the one money format.
QString ColumnText(const TDBGridColumn &c, const QVariant &v)
{
    if (c.Money && IsNumber(v))
        return TooLarge(v.toDouble()) ? TooLargeMark : FormatSettings().MoneyToStr(v.toDouble());
    return FormatValue(v, c.DisplayFormat);
}

// Draws and edits cells by the grid's rules: colours and font come from PaintParams, and the edit
// button takes its strip of the cell in measuring, painting and clicking alike. The grid is its
// parent, so the pointer stays good for the delegate's life.
class TDBGridDelegate : public QStyledItemDelegate {
public:
    explicit TDBGridDelegate(TDBGrid *grid) : QStyledItemDelegate(grid), FGrid(grid) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const bool selected = option->state & QStyle::State_Selected;
        TCellParams p = FGrid->PaintParams(index.row(), index.column(), selected);
        // PaintParams has already worked the selection into its colours. With the state left on,
        // the style would paint its own highlight over them.
        option->state &= ~QStyle::State_Selected;
        option->backgroundBrush = p.Background;
        option->palette.setColor(QPalette::Text, p.TextColor);
        option->font = p.Font;
    }

    // Texts typed into a cell are held to the characters of the field's column.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Date and time editors are no line edits and give nullptr here; they have no length to
        // limit.
        auto *line = qobject_cast<QLineEdit *>(editor);
        TIBDataSet *ds = FGrid->DataSet();
        if (line && ds && index.column() < FGrid->ColumnCount()) {
            const TIBField *field = ds->FindField(FGrid->Column(index.column()).FieldName);
            if (field && field->DataType() == TFieldType::String && field->Size() > 0)
                line->setMaxLength(field->Size());
        }
        return editor;
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The button's width follows the row height, so it is measured on a rectangle of that
        // height. FitWidths uses this hint and so leaves room for value and button together.
        if (HasEditButton(index))
            size.rwidth() += TDBGrid::EditButtonRect(QRect(QPoint(), QSize(size.width(), FGrid->RowHeight()))).width();
        return size;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (!HasEditButton(index)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The value keeps to the left of the button, never under it.
        QStyleOptionButton button;
        button.rect = TDBGrid::EditButtonRect(option.rect);
        QStyleOptionViewItem text(option);
        text.rect.setRight(button.rect.left() - 1);
        QStyledItemDelegate::paint(painter, text, index);
        button.text = QStringLiteral("...");
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        FGrid->style()->drawControl(QStyle::CE_PushButton, &button, painter, FGrid);
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (HasEditButton(index) &&
            (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
             event->type() == QEvent::MouseButtonDblClick)) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton &&
                TDBGrid::EditButtonRect(option.rect).contains(mouse->position().toPoint())) {
                // The callback runs on release only. Press and double click on the button are used
                // up too, by returning true, so that they do not go on to open an editor.
                if (event->type() == QEvent::MouseButtonRelease && FGrid->OnEditButtonClick)
                    FGrid->OnEditButtonClick(index.row(), index.column());
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    bool HasEditButton(const QModelIndex &index) const
    {
        return index.isValid() && index.column() < FGrid->ColumnCount() && FGrid->Column(index.column()).EditButton;
    }
    TDBGrid *FGrid;
};

} // namespace

// A button as wide as the cell is high, at least 16 pixels but not wider than the cell, at its
// right edge. A cell 100 wide and 20 high from x = 0 has right() 99, so the button starts at 99 -
// 20 + 1 = 80.
QRect TDBGrid::EditButtonRect(const QRect &cell)
{
    const int width = qMin(cell.width(), qMax(16, cell.height()));
    return QRect(cell.right() - width + 1, cell.top(), width, cell.height());
}

// Footer row under the cells, aligned with the column sections.
class TDBGridFooter : public QWidget {
public:
    explicit TDBGridFooter(TDBGrid *grid) : QWidget(grid), FGrid(grid) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        p.setPen(palette().color(QPalette::Mid));
        QHeaderView *h = FGrid->horizontalHeader();
        for (int c = 0; c < FGrid->ColumnCount(); ++c) {
            if (h->isSectionHidden(c))
                continue;
            // Section positions count from the viewport's left edge with scrolling already
            // included. They fit here without an offset because updateGeometries puts the footer's
            // left edge on the viewport's.
            QRect r(h->sectionViewportPosition(c), 0, h->sectionSize(c), height());
            // An outline drawn with a one-pixel pen reaches one pixel beyond the rectangle's size,
            // hence the -1 on both sides.
            p.drawRect(r.adjusted(0, 0, -1, -1));
            const TDBGridColumn &col = FGrid->Column(c);
            Qt::Alignment align = col.Alignment;
            // With no alignment set, figures go right and a fixed text left, whatever the type of
            // the field above.
            if (!align)
                align = col.Footer == TFooterKind::Text ? Qt::AlignLeft : Qt::AlignRight;
            p.save();
            p.setPen(palette().color(QPalette::ButtonText));
            p.drawText(r.adjusted(FooterPadding, 0, -FooterPadding, 0), static_cast<int>(align | Qt::AlignVCenter),
                       FGrid->FooterText(c));
            p.restore();
        }
    }

private:
    TDBGrid *FGrid;
};

// ---- model

TDBGridModel::TDBGridModel(TDBGrid *grid) : QAbstractTableModel(grid), FGrid(grid) {}

// The count is read from the data set each time and not kept here. It may therefore change only
// between the begin and end calls that SetDataSet ties to the data set's signals, or the view
// would work with rows that are gone.
int TDBGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FGrid->RowCount();
}

int TDBGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FGrid->ColumnCount();
}

QVariant TDBGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row(), col = index.column();
    const TDBGridColumn &c = FGrid->Column(col);
    switch (role) {
    case Qt::DisplayRole:
        // Check boxes and images are drawn through their own roles. This comes before CellText, so
        // OnGetText does not change what such a column displays.
        if (c.CheckBox || !c.Images.isEmpty())
            return {};
        return FGrid->CellText(row, col);
    case Qt::EditRole: {
        QVariant v = FGrid->Value(row, col);
        // Money opens in the editor as the cell shows it. Other doubles open through FloatToStr
        // and not in the column's DisplayFormat, so that editing starts from the number and not
        // from its formatted picture.
        if (c.Money && IsNumber(v))
            return FormatSettings().MoneyToStr(v.toDouble());
        if (v.typeId() == QMetaType::Double)
            return FormatSettings().FloatToStr(v.toDouble());
        // Dates and times keep their type, by which the delegate picks a date or time editor
        // instead of a line edit.
        if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QTime || v.typeId() == QMetaType::QDateTime)
            return v;
        return v.isValid() ? v.toString() : QString();
    }
    case Qt::CheckStateRole:
        if (!c.CheckBox)
            return {};
        // Compared as texts, so that 1 matches "1" whatever types the field and the column setting
        // have.
        return FGrid->Value(row, col).toString() == c.CheckedValue.toString() ? Qt::Checked : Qt::Unchecked;
    case Qt::DecorationRole: {
        if (c.Images.isEmpty())
            return {};
        QVariant v = FGrid->Value(row, col);
        if (!v.isValid())
            return {};
        const int value = v.toInt();
        // Without ImageIndexes the value itself is the number of the image. With it the value is
        // looked up, and one not found gives -1, which means no image.
        const int image = c.ImageIndexes.isEmpty() ? value : c.ImageIndexes.value(value, -1);
        return image >= 0 && image < c.Images.size() ? QVariant(c.Images[image]) : QVariant();
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(FGrid->ColumnAlignment(col) | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= FGrid->ColumnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    const TDBGridColumn &c = FGrid->Column(section);
    // The number is shown only when several columns are marked; with a single marker the arrow
    // says it all.
    if (role == Qt::DisplayRole)
        return c.Title + MarkerText(c.SortMarker, FGrid->SortMarkers().size() > 1 ? c.SortIndex : 0);
    if (role == VerticalTitleRole)
        return c.VerticalTitle;
    return {};
}

// Decides what may be edited: the grid and the column must allow it, and the column needs a field
// that is not calculated. setData asks here again, so a rule added in this place holds for editors
// and for direct calls.
Qt::ItemFlags TDBGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (FGrid->ReadOnly())
        return f;
    const TDBGridColumn &c = FGrid->Column(index.column());
    TIBDataSet *ds = FGrid->DataSet();
    const int fi = FGrid->FieldIndexOf(index.column());
    if (c.ReadOnly || !ds || fi < 0 || ds->Fields(fi).Calculated())
        return f;
    // Without a ModifySQL only the row now being inserted can be typed into.
    const bool canWrite = !ds->ModifySQL.trimmed().isEmpty() ||
                          (ds->State() == TDataSetState::dsInsert && ds->CurrentRow() == index.row());
    if (!canWrite)
        return f;
    // A check box column is checkable instead of editable, so no editor opens on it and
    // EditFirstCell passes it by.
    return f | (c.CheckBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
}

// Writes one cell into the data set's current record and leaves the record in its edit state;
// posting is not done here. False means that the field has not taken the value.
bool TDBGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const Qt::ItemFlags f = flags(index);
    if (!(f & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    const TDBGridColumn &c = FGrid->Column(index.column());
    QVariant v = value;
    if (role == Qt::CheckStateRole && c.CheckBox)
        v = value.toInt() == Qt::Checked ? c.CheckedValue : c.UncheckedValue;
    else if (role != Qt::EditRole || c.CheckBox)
        return false;
    TIBDataSet *ds = FGrid->DataSet();
    TIBField &field = ds->Fields(FGrid->FieldIndexOf(index.column()));
    // Blanks typed into a number or date become null. In text and memo fields they are kept as
    // typed.
    if (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty() && field.DataType() != TFieldType::String &&
        field.DataType() != TFieldType::Memo)
        v = QVariant();
    // A number is read by the column's rule (money to the kopeck, as the cell shows it).
    const std::optional<TNumberRule> rule = c.Rule ? c.Rule : c.Money ? std::optional(MoneyRule) : std::nullopt;
    // The column's own Rule goes before the one for money. A text the rule does not take ends
    // here, before the data set is moved or put into its edit state.
    if (rule && v.isValid()) {
        double number = 0;
        if (!ReadTypedNumber(v.toString(), *rule, number, FGrid))
            return false;
        v = number;
    }
    try {
        // Edit and SetValue work on the current record, so the data set is moved first; SetRecNo
        // counts from 1. The move stands inside the try because leaving a row with a pending edit
        // can fail.
        if (ds->CurrentRow() != index.row())
            ds->SetRecNo(index.row() + 1);
        // A record already being edited or inserted stays in that state.
        if (ds->State() == TDataSetState::dsBrowse)
            ds->Edit();
        field.SetValue(v);
    } catch (const std::exception &e) {
        // The view drops the return value of setData when an editor closes, so EndEdit learns of
        // the refusal by this flag.
        FGrid->FEditRefused = true;
        Dialogs::ShowError(ErrorText(e), FGrid);
        return false;
    }
    return true;
}

// The view asks this as it nears its last row and then calls fetchMore. A valid parent is a cell,
// and cells have no rows under them.
bool TDBGridModel::canFetchMore(const QModelIndex &parent) const
{
    TIBDataSet *ds = FGrid->DataSet();
    return !parent.isValid() && ds && ds->Active() && !ds->AllFetched();
}

void TDBGridModel::fetchMore(const QModelIndex &parent)
{
    TIBDataSet *ds = FGrid->DataSet();
    if (parent.isValid() || !ds)
        return;
    // No beginInsertRows here: rows are announced by the handlers of the data set's own signals.
    // On failure the message is copied into the queued call, since the exception is gone when that
    // runs.
    try {
        ds->FetchMore();
    } catch (const std::exception &e) {
        // Called from the view's layout: the message waits for the event loop.
        QMetaObject::invokeMethod(
            FGrid, [grid = QPointer<TDBGrid>(FGrid), text = ErrorText(e)] { Dialogs::ShowError(text, grid); },
            Qt::QueuedConnection);
    }
}

// ---- titles

TDBGridHeader::TDBGridHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setTextElideMode(Qt::ElideRight);
    // One changed width makes all cut titles stale, because SectionText compares the titles with
    // each other.
    connect(this, &QHeaderView::sectionResized, this, [this] { Invalidate(); });
    connect(this, &QHeaderView::sectionCountChanged, this, [this] { Invalidate(); });
}

void TDBGridHeader::setModel(QAbstractItemModel *model)
{
    // The same model again must end here: the disconnect below would also drop the base class's
    // connections, and the base, seeing no new model, would not make them again.
    if (model == this->model())
        return;
    // Done before the base call, so that the connections the base makes to the new model are left
    // alone.
    if (this->model())
        disconnect(this->model(), nullptr, this, nullptr);
    QHeaderView::setModel(model);
    Invalidate();
    if (!model)
        return;
    const auto invalidate = [this] { Invalidate(); };
    connect(model, &QAbstractItemModel::headerDataChanged, this, invalidate);
    connect(model, &QAbstractItemModel::modelReset, this, invalidate);
    connect(model, &QAbstractItemModel::columnsInserted, this, invalidate);
    connect(model, &QAbstractItemModel::columnsRemoved, this, invalidate);
    connect(model, &QAbstractItemModel::layoutChanged, this, invalidate);
}

void TDBGridHeader::changeEvent(QEvent *event)
{
    QHeaderView::changeEvent(event);
    // Text widths and margins come from the font and the style, so titles cut by the old ones no
    // longer fit.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        Invalidate();
}

int TDBGridHeader::Margin() const
{
    QStyleOptionHeader option;
    initStyleOption(&option);
    return style()->pixelMetric(QStyle::PM_HeaderMargin, &option, this);
}

bool TDBGridHeader::IsVertical(int logicalIndex) const
{
    return model() && model()->headerData(logicalIndex, orientation(), TDBGridModel::VerticalTitleRole).toBool();
}

// The width a section needs for a title. Turned upright it needs one line's height, on a single
// line its whole length, and over several lines at least its longest word, with a sort marker
// counted as part of the word before it.
int TDBGridHeader::TitleWidth(const QString &Title, bool Vertical) const
{
    const QFontMetricsF fm(font(), this);
    const int margins = 2 * Margin();
    if (Vertical)
        return fontMetrics().height() + margins;
    const int whole = TextWidth(fm, Title);
    if (!MultiLine())
        return whole + margins;
    int width = 0;
    for (const QString &word : TitleWords(Title))
        width = std::max(width, TextWidth(fm, word));
    // Wider while the words need more lines than a title has.
    while (width < whole && CutTitle(fm, Title, width, true, Qt::ElideNone).count(QLatin1Char('\n')) >= MaxTitleLines)
        width += std::max(1, fontMetrics().averageCharWidth());
    return std::min(width, whole) + margins;
}

// Cuts all titles in one go and keeps the result, since how one is cut may depend on how its
// neighbours read. The work is done again after Invalidate or when the number of sections has
// changed.
QString TDBGridHeader::SectionText(int logicalIndex) const
{
    if (!model() || logicalIndex < 0 || logicalIndex >= count())
        return QString();
    if (!FTextsValid || FTexts.size() != count()) {
        const QFontMetricsF fm(font(), this);
        const int margins = 2 * Margin();
        const int n = count();
        QStringList titles;
        QList<int> widths;
        QList<bool> cut; // shown on one or more lines, so it may be cut
        for (int i = 0; i < n; ++i) {
            titles << model()->headerData(i, orientation()).toString();
            widths << std::max(0, sectionSize(i) - margins);
            // Hidden and upright titles stay whole and take no part in the comparison below.
            cut << (!isSectionHidden(i) && !IsVertical(i));
        }
        QStringList texts = titles;
        for (int i = 0; i < n; ++i)
            if (cut[i])
                texts[i] = CutTitle(fm, titles[i], widths[i], MultiLine(), Qt::ElideRight);
        // Cut titles that read alike lose their middle instead, then their start, then show what
        // sets them apart.
        const Qt::TextElideMode modes[] = {Qt::ElideMiddle, Qt::ElideLeft};
        // Titles still alike are cut anew in each round. If "Price with VAT" and "Price without
        // VAT" come through the first two rounds alike, the third skips the 10 characters they
        // share and begins them as "… VAT" and "…out VAT".
        for (int round = 0; round < 3; ++round) {
            QList<int> alike;
            QList<int> shared(n, 0); // characters each title shares at its start with one it reads like
            // Titles that are equal in full are not counted as alike, since no way of cutting
            // could tell them apart.
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    if (i != j && cut[i] && cut[j] && texts[i] == texts[j] && titles[i] != titles[j]) {
                        if (!alike.contains(i))
                            alike << i;
                        int p = 0;
                        while (p < titles[i].size() && p < titles[j].size() && titles[i][p] == titles[j][p])
                            ++p;
                        // The longest shared start counts; a shorter one would leave characters
                        // that the closest lookalike has as well.
                        shared[i] = std::max(shared[i], p);
                    }
            if (alike.isEmpty())
                break;
            for (int i : alike)
                texts[i] = round < 2 ? CutTitle(fm, titles[i], widths[i], MultiLine(), modes[round])
                                     : CutTitle(fm, QChar(0x2026) + titles[i].mid(shared[i]), widths[i], MultiLine(),
                                                Qt::ElideRight);
        }
        FTexts = texts;
        FTextsValid = true;
    }
    return FTexts[logicalIndex];
}

// The height follows the titles as they are cut at the present widths, so a changed width can
// change it. That is why HeaderSectionResized asks for a new layout.
QSize TDBGridHeader::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    if (!model())
        return size;
    const QFontMetrics fm = fontMetrics();
    const int margins = 2 * Margin();
    for (int i = 0; i < count(); ++i) {
        if (isSectionHidden(i))
            continue;
        // An upright title needs its text length as height. For the others the huge rectangle
        // makes the line breaks already in the text the only ones that count.
        const int text = IsVertical(i)
                             ? fm.horizontalAdvance(model()->headerData(i, orientation()).toString())
                             : fm.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::AlignLeft, SectionText(i)).height();
        size.setHeight(std::max(size.height(), text + margins));
    }
    return size;
}

void TDBGridHeader::initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const
{
    // The style would clip a centred title on both sides, and would elide the lines as one.
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    // The text is left out while paintSection has the base class draw the frame of an upright
    // title.
    option->text = logicalIndex == FBlankSection ? QString() : SectionText(logicalIndex);
    // The lines are already broken to the measured width; a second wrapping by the style could
    // break them elsewhere.
    option->textAlignment = Qt::Alignment(int(option->textAlignment) & ~Qt::TextWordWrap);
    if (auto *v2 = qstyleoption_cast<QStyleOptionHeaderV2 *>(option))
        v2->textElideMode = Qt::ElideNone;
}

void TDBGridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!IsVertical(logicalIndex)) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // The style puts back the clip region it found, which switches an unclipped painter to an empty
    // clip: the section is drawn on a painter of its own state.
    painter->save();
    // Holds for this one call: the base class gets its option through initStyleOptionForIndex,
    // which then gives an empty text. Put back to -1 at once, or this section's title would stay
    // blank.
    FBlankSection = logicalIndex;
    QHeaderView::paintSection(painter, rect, logicalIndex);
    FBlankSection = -1;
    painter->restore();
    // The title turned to read from bottom to top.
    const int margin = Margin();
    const QString title = model()->headerData(logicalIndex, orientation()).toString();
    painter->save();
    painter->setClipRect(rect, Qt::IntersectClip);
    // With the origin in the lower left corner and a quarter turn, x runs up the section and y to
    // the right; the + 1 is there because bottom() is the last row inside.
    painter->translate(rect.left(), rect.bottom() + 1);
    painter->rotate(-90);
    // Width and height change places after the turn: a section 30 wide and 100 high with a margin
    // of 4 gives a text area 92 long and 30 high.
    const QRect text(margin, 0, std::max(0, rect.height() - 2 * margin), rect.width());
    painter->setFont(font());
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                      fontMetrics().elidedText(title, Qt::ElideRight, text.width()));
    painter->restore();
}

// ---- grid

TDBGrid::TDBGrid(QWidget *parent) : QTableView(parent), FModel(new TDBGridModel(this)), FFooter(new TDBGridFooter(this))
{
    // The grid's own header goes in first, because the settings and connections below must land on
    // it and not on the one it replaces.
    setHorizontalHeader(new TDBGridHeader(this));
    setModel(FModel);
    setItemDelegate(new TDBGridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // No editing until SetReadOnly(false) sets the triggers.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab and Shift+Tab leave the grid for the next control; arrows move between cells.
    setTabKeyNavigation(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView *h = horizontalHeader();
    h->setSectionsMovable(true);
    h->setSectionsClickable(true);
    h->setHighlightSections(false);
    h->setStretchLastSection(false);
    connect(h, &QHeaderView::sectionMoved, this, &TDBGrid::HeaderSectionMoved);
    connect(h, &QHeaderView::sectionResized, this, &TDBGrid::HeaderSectionResized);
    // Ctrl keeps the other columns' markers, but only in a grid with MultiSort; otherwise a click
    // leaves one marker.
    connect(h, &QHeaderView::sectionClicked, this, [this](int section) {
        TitleClick(section, MultiSort && (QGuiApplication::keyboardModifiers() & Qt::ControlModifier));
    });
    // The footer is no part of the viewport and does not scroll with it, so it is painted anew at
    // each new position.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, FFooter, qOverload<>(&QWidget::update));
    // This signal comes from the user working the bar and not from setValue, so the scrolling done
    // by KeepCurrentInSight does not switch itself off.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { FKeepCurrentInSight = false; });
    FFooter->hide();
}

TDBGrid::~TDBGrid()
{
    // Lets go of the data set while model, header and footer still exist, since this runs a full
    // reset through them.
    SetDataSet(nullptr);
}

// Ties the data set's signals to the model's begin and end calls; each signal that announces a
// change must be followed by the one that completes it. The grid does not delete the data set, and
// nullptr leaves it empty.
void TDBGrid::SetDataSet(TIBDataSet *dataSet)
{
    // The old connections go first, or a data set no longer shown would still drive the model.
    for (auto &c : FConnections)
        disconnect(c);
    FConnections.clear();
    FDataSet = dataSet;
    if (dataSet) {
        FConnections << connect(dataSet, &TIBDataSet::aboutToReset, this, [this] {
            // A second announcement before dataReset must not open a second model reset.
            if (!FResetting) {
                FResetting = true;
                // While rows come or go the view may move its current cell by itself; this flag
                // keeps currentChanged from passing that on to the data set.
                FRowsChanging = true;
                FModel->beginResetModel();
            }
        });
        FConnections << connect(dataSet, &TIBDataSet::dataReset, this, &TDBGrid::DataSetReset);
        FConnections << connect(dataSet, &TIBDataSet::rowChanged, this, [this](int row) {
            if (row >= 0 && row < RowCount()) {
                // The whole row is announced, because OnGetText and OnGetCellParams may draw one
                // column from another's field.
                emit FModel->dataChanged(FModel->index(row, 0), FModel->index(row, ColumnCount() - 1));
                WidenForRow(row);
            }
            InvalidateFooter();
        });
        FConnections << connect(dataSet, &TIBDataSet::rowsAboutToBeInserted, this, [this](int first, int last) {
            FRowsChanging = true;
            FModel->beginInsertRows(QModelIndex(), first, last);
        });
        FConnections << connect(dataSet, &TIBDataSet::rowsInserted, this, [this] {
            FModel->endInsertRows();
            FRowsChanging = false;
            InvalidateFooter();
            SyncCurrent();
        });
        FConnections << connect(dataSet, &TIBDataSet::rowAboutToBeRemoved, this, [this](int row) {
            FRowsChanging = true;
            FModel->beginRemoveRows(QModelIndex(), row, row);
        });
        FConnections << connect(dataSet, &TIBDataSet::rowRemoved, this, [this] {
            FModel->endRemoveRows();
            // Cleared before SyncCurrent, which then puts the view on the row that the data set
            // holds as current after the removal.
            FRowsChanging = false;
            InvalidateFooter();
            SyncCurrent();
        });
        FConnections << connect(dataSet, &TIBDataSet::currentChanged, this, [this](int row) {
            // The view is moved before CurrentRowChanged goes out, so that its receivers find the
            // grid on the new row.
            SyncCurrent();
            emit CurrentRowChanged(row);
        });
        FConnections << connect(dataSet, &TIBDataSet::stateChanged, this, [this] { viewport()->update(); });
    }
    DataSetReset();
}

// Completes the reset begun at aboutToReset, or does a whole one when SetDataSet calls it without
// that signal.
void TDBGrid::DataSetReset()
{
    if (!FResetting)
        FModel->beginResetModel();
    // Done inside the reset, so that no cell is asked for with field positions of the old result.
    ResolveFields();
    FModel->endResetModel();
    FResetting = false;
    FRowsChanging = false;
    // Comes after the reset is closed: reading the remaining rows brings insert signals, whose
    // begin and end calls must not be nested in a reset.
    FetchTotals();
    InvalidateFooter();
    SyncHeader();
    SyncCurrent();
    // Set even when SyncCurrent found nothing to move, so that a new result starts with its
    // current row in sight.
    FKeepCurrentInSight = true;
    KeepCurrentInSight();
}

bool TDBGrid::HasTotals() const
{
    return std::any_of(FColumns.begin(), FColumns.end(), [](const auto &c) {
        return c->Footer == TFooterKind::Sum || c->Footer == TFooterKind::Count;
    });
}

// Sums and counts need the whole result, since those of the rows read so far would be too small.
// Grids without them go on reading in portions. After an error the footer covers the rows that
// were read.
void TDBGrid::FetchTotals()
{
    if (!HasTotals() || !FDataSet || !FDataSet->Active() || FDataSet->AllFetched())
        return;
    try {
        FDataSet->FetchAll();
    } catch (const std::exception &e) {
        Dialogs::ShowError(ErrorText(e), this);
    }
}

void TDBGrid::ResolveFields()
{
    // This list runs parallel to FColumns, with the same length and order and -1 for a column
    // without a field. Whatever adds, removes or moves columns must bring it up to date before the
    // model's end call.
    FFieldIndexes.assign(FColumns.size(), -1);
    if (!FDataSet || !FDataSet->Active())
        return;
    for (size_t i = 0; i < FColumns.size(); ++i)
        FFieldIndexes[i] = FDataSet->FieldIndex(FColumns[i]->FieldName);
}

int TDBGrid::FieldIndexOf(int column) const
{
    return column >= 0 && column < static_cast<int>(FFieldIndexes.size()) ? FFieldIndexes[column] : -1;
}

// The reference stays good while more columns are added, because each column is an object of its
// own; ClearColumns ends it. Properties set through it later take effect with ColumnsChanged.
TDBGridColumn &TDBGrid::AddColumn(const QString &fieldName, const QString &title, int width)
{
    const int at = ColumnCount();
    FModel->beginInsertColumns(QModelIndex(), at, at);
    auto column = std::make_unique<TDBGridColumn>();
    column->FieldName = fieldName;
    column->Title = title;
    column->Width = width;
    FColumns.push_back(std::move(column));
    // Added together with the column, before the end call lets the view ask for cells.
    FFieldIndexes.push_back(FDataSet && FDataSet->Active() ? FDataSet->FieldIndex(fieldName) : -1);
    FModel->endInsertColumns();
    SyncHeader();
    return *FColumns.back();
}

void TDBGrid::ClearColumns()
{
    FModel->beginResetModel();
    FColumns.clear();
    FFieldIndexes.clear();
    FModel->endResetModel();
    InvalidateFooter();
    PlaceFooter();
}

int TDBGrid::ColumnIndex(const QString &fieldName) const
{
    for (size_t i = 0; i < FColumns.size(); ++i)
        if (FColumns[i]->FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

TDBGridColumn *TDBGrid::FindColumn(const QString &fieldName)
{
    const int i = ColumnIndex(fieldName);
    return i < 0 ? nullptr : FColumns[i].get();
}

// The second number is the column's final place: moving 0 to 2 in A, B, C takes A out and puts it
// behind C, giving B, C, A. Numbers out of range do nothing.
void TDBGrid::MoveColumn(int from, int to)
{
    const int n = ColumnCount();
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    // A full reset is simple but makes the view lose its current cell, which is why SyncCurrent
    // follows at the end.
    FModel->beginResetModel();
    auto column = std::move(FColumns[from]);
    FColumns.erase(FColumns.begin() + from);
    FColumns.insert(FColumns.begin() + to, std::move(column));
    ResolveFields();
    FModel->endResetModel();
    SyncHeader();
    InvalidateFooter();
    SyncCurrent();
}

void TDBGrid::SetColumnVisible(int index, bool visible)
{
    if (index < 0 || index >= ColumnCount())
        return;
    FColumns[index]->Visible = visible;
    SyncHeader();
    FFooter->update();
}

// To be called after columns were changed through their references. It finds the fields again,
// announces titles and cells, fits the widths and, as a footer may be new, reads the remaining
// rows before the sums are made.
void TDBGrid::ColumnsChanged()
{
    ResolveFields();
    emit FModel->headerDataChanged(Qt::Horizontal, 0, std::max(0, ColumnCount() - 1));
    if (RowCount() > 0 && ColumnCount() > 0)
        emit FModel->dataChanged(FModel->index(0, 0), FModel->index(RowCount() - 1, ColumnCount() - 1));
    SyncHeader();
    FetchTotals();
    InvalidateFooter();
}

void TDBGrid::SetMoneyColumns(const QStringList &fieldNames)
{
    // Names without a column are passed over, and columns marked as money earlier stay so.
    for (const QString &name : fieldNames)
        if (TDBGridColumn *c = FindColumn(name))
            c->Money = true;
    ColumnsChanged();
}

void TDBGrid::SetReadOnly(bool value)
{
    FReadOnly = value;
    setEditTriggers(value ? QAbstractItemView::NoEditTriggers
                          : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::SelectedClicked);
}

void TDBGrid::SetMultiLineTitles(bool value)
{
    QHeaderView *h = horizontalHeader();
    // The setting is kept as the wrap bit in the header's default alignment. That bit is no
    // alignment value, hence the detour through int.
    const int alignment = int(h->defaultAlignment());
    h->setDefaultAlignment(Qt::Alignment(value ? alignment | Qt::TextWordWrap : alignment & ~Qt::TextWordWrap));
    emit FModel->headerDataChanged(Qt::Horizontal, 0, std::max(0, ColumnCount() - 1));
    SyncHeader();
}

int TDBGrid::TitleWidth(int column) const
{
    const TDBGridColumn &c = Column(column);
    // Room for the marker a click on the title sets.
    const QString title = c.TitleButton ? c.Title + MarkerText(TSortMarker::Descending, MultiSort ? 9 : 0) : c.Title;
    return static_cast<const TDBGridHeader *>(horizontalHeader())->TitleWidth(title, c.VerticalTitle);
}

int TDBGrid::RowHeight() const { return verticalHeader()->defaultSectionSize(); }

int TDBGrid::CellWidth(int column, const QString &Text) const
{
    // As the item delegate measures a cell's text, with the grid line.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    int width = fontMetrics().horizontalAdvance(Text) + 2 * margin;
    if (Column(column).EditButton)
        width += EditButtonRect(QRect(0, 0, width, RowHeight())).width();
    return width + (showGrid() ? 1 : 0);
}

// Works out the widths in the column list only; SyncHeader then hands them to the header. It does
// nothing before the first show. Widths only grow here, so a column does not shrink when narrower
// rows come.
void TDBGrid::FitWidths()
{
    if (!FFitWidths)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int rows = std::min(RowCount(), FitRows);
    const int textLimit = fontMetrics().averageCharWidth() * FitTextChars;
    // A grid with sums or counts has read its whole result: its numbers fit every row and the footer.
    const bool allRows = HasTotals();
    int used = 0;
    for (int i = 0; i < ColumnCount(); ++i) {
        TDBGridColumn &c = *FColumns[i];
        const int fi = FieldIndexOf(i);
        const TFieldType type = fi >= 0 ? FDataSet->Fields(fi).DataType() : TFieldType::String;
        const bool text = type == TFieldType::String || type == TFieldType::Memo;
        // A number is never cut: its column is as wide as its first rows need (every row's longest
        // text where all are read), whatever width it kept.
        if (!c.KeepWidth || (!text && fi >= 0)) {
            int content = 0;
            const auto fit = [&](int r) {
                content = std::max(content, itemDelegate()->sizeHint(option, FModel->index(r, i)).width());
            };
            for (int r = 0; r < rows; ++r)
                fit(r);
            // Rows beyond the first ones are searched only when all are read; LongestRows names
            // the few worth measuring.
            if (!text && allRows)
                for (const int r : LongestRows(i, rows))
                    fit(r);
            // The grid line takes a pixel of the section. With no row measured, content stays 0
            // and adds nothing.
            if (content > 0)
                content += showGrid() ? 1 : 0;
            // A long text must not push the other columns out of view, so its content counts up to
            // the limit only. Numbers have no such limit and must fit their footer too.
            if (text)
                content = std::min(content, textLimit);
            else if (c.Footer == TFooterKind::Sum || c.Footer == TFooterKind::Count)
                content = std::max(content, fontMetrics().horizontalAdvance(FooterText(i)) + FooterMargins);
            // A kept width gives way only to a number that needs more: 80 kept and 95 needed gives
            // 95. Otherwise the widest of own width, title and content is taken.
            c.Width = c.KeepWidth ? std::max(c.Width, content) : std::max({c.Width, TitleWidth(i), content});
        }
        if (c.Visible)
            used += c.Width;
    }
    // While the grid has room, titles are not cut.
    int room = viewport()->width() - used;
    // Spare room is given out from left to right until it is used up: with 30 pixels and titles
    // lacking 20 and 25, the first gets 20 and the second 10. Columns without a kept width already
    // include their title, so this helps those with one.
    for (int i = 0; i < ColumnCount() && room > 0; ++i) {
        TDBGridColumn &c = *FColumns[i];
        if (!c.Visible)
            continue;
        const int grow = std::min(room, TitleWidth(i) - c.Width);
        if (grow > 0) {
            c.Width += grow;
            room -= grow;
        }
    }
}

// Fits the widths to one changed row, so that a number grown by an edit is not cut. Texts are
// passed over and may stay cut.
void TDBGrid::WidenForRow(int row)
{
    if (!FFitWidths)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    bool wider = false;
    for (int i = 0; i < ColumnCount(); ++i) {
        TDBGridColumn &c = *FColumns[i];
        const int fi = FieldIndexOf(i);
        if (fi < 0 || !c.Visible)
            continue;
        const TFieldType type = FDataSet->Fields(fi).DataType();
        if (type == TFieldType::String || type == TFieldType::Memo)
            continue;
        const int need = itemDelegate()->sizeHint(option, FModel->index(row, i)).width() + (showGrid() ? 1 : 0);
        if (need > c.Width) {
            c.Width = need;
            wider = true;
        }
    }
    // Called once after the loop, since it fits and lays out the whole grid.
    if (wider)
        SyncHeader();
}

// Names the rows from the given one on whose text is likely the longest, so that FitWidths lays
// out one or two cells instead of thousands.
QList<int> TDBGrid::LongestRows(int column, int from) const
{
    const int fi = FieldIndexOf(column);
    const TFieldType type = fi >= 0 ? FDataSet->Fields(fi).DataType() : TFieldType::Unknown;
    const bool dateTime = type == TFieldType::Date || type == TFieldType::Time || type == TFieldType::DateTime;
    const TDBGridColumn &c = Column(column);
    if (fi < 0 || (dateTime && !c.OnGetText))
        return {}; // dates and times read alike
    // Among 5, -1200 and 300 the rows of 300 and -1200 are returned, as the minus and the digits
    // can make either the longer one. This reads plain values and makes no texts.
    if (IsNumeric(type) && !c.OnGetText) {
        // A number's text is as long as its magnitude and sign make it: the largest and the smallest.
        int largest = -1, smallest = -1;
        double high = 0, low = 0;
        for (int r = from; r < RowCount(); ++r) {
            const QVariant v = FDataSet->Value(r, fi);
            if (!v.isValid())
                continue;
            const double d = v.toDouble();
            // The row number of -1 means that nothing has been seen yet, so the first value is
            // taken even when it is below the starting 0.
            if (largest < 0 || d > high) {
                high = d;
                largest = r;
            }
            if (smallest < 0 || d < low) {
                low = d;
                smallest = r;
            }
        }
        if (largest < 0)
            return {};
        return largest == smallest ? QList<int>{largest} : QList<int>{largest, smallest};
    }
    // Texts made by OnGetText, or of other types, are compared by their number of characters. That
    // means making the text of every remaining row.
    int longest = -1;
    qsizetype chars = 0;
    for (int r = from; r < RowCount(); ++r)
        if (const qsizetype n = CellText(r, column).size(); n > chars) {
            chars = n;
            longest = r;
        }
    return longest >= 0 ? QList<int>{longest} : QList<int>{};
}

// Brings the header in line with the column list: order, visibility and widths. Code that changes
// the list calls this instead of working on the header.
void TDBGrid::SyncHeader()
{
    FitWidths();
    // The header reports moves and sizes set here just like those made by hand. Without the flag,
    // widths set by the program would be marked as kept by the user.
    FSyncing = true;
    QHeaderView *h = horizontalHeader();
    for (int i = 0; i < ColumnCount(); ++i) {
        // The order on screen always follows the column list, so a section that has strayed is
        // moved back to its own number.
        if (h->visualIndex(i) != i)
            h->moveSection(h->visualIndex(i), i);
        const TDBGridColumn &c = *FColumns[i];
        setColumnHidden(i, !c.Visible);
        // A width of 0 leaves the header's own size in place.
        if (c.Visible && c.Width > 0)
            setColumnWidth(i, c.Width);
    }
    FSyncing = false;
    PlaceFooter();
}

void TDBGrid::HeaderSectionMoved(int logical, int oldVisual, int newVisual)
{
    if (FSyncing)
        return;
    // The model's column order is the display order: undo the header's own move, move the column.
    FSyncing = true;
    horizontalHeader()->moveSection(newVisual, oldVisual);
    FSyncing = false;
    // Visual and logical numbers are the same outside a move, so the visual places serve directly
    // as places in the column list.
    MoveColumn(oldVisual, newVisual);
}

void TDBGrid::HeaderSectionResized(int logical, int oldSize, int newSize)
{
    // Only sizes set by hand count. A hidden section or a size of 0 is not taken, since the column
    // would come back without a width.
    if (!FSyncing && logical >= 0 && logical < ColumnCount() && newSize > 0 &&
        !horizontalHeader()->isSectionHidden(logical)) {
        FColumns[logical]->Width = newSize;
        // From now on FitWidths no longer fits this column to its title or texts; only a number
        // may still widen it.
        FColumns[logical]->KeepWidth = true;
    }
    FFooter->update();
    if (!FSyncing)
        updateGeometries(); // titles over several lines may take another number of lines
}

int TDBGrid::RowCount() const
{
    // A closed data set counts as having no rows, so a check against RowCount also covers that
    // case.
    return FDataSet && FDataSet->Active() ? FDataSet->RecordCount() : 0;
}

// An invalid value is returned for a row out of range and for a column without a field, so callers
// need no checks of their own.
QVariant TDBGrid::Value(int row, int column) const
{
    const int fi = FieldIndexOf(column);
    if (fi < 0 || row < 0 || row >= RowCount())
        return {};
    return FDataSet->Value(row, fi);
}

// Looks the field up by name on each call, and so also reaches fields that have no column.
QVariant TDBGrid::FieldValue(int row, const QString &fieldName) const
{
    if (!FDataSet || !FDataSet->Active() || row < 0 || row >= RowCount())
        return {};
    const int fi = FDataSet->FieldIndex(fieldName);
    return fi < 0 ? QVariant() : FDataSet->Value(row, fi);
}

QString TDBGrid::CellText(int row, int column) const
{
    const TDBGridColumn &c = Column(column);
    const QVariant v = Value(row, column);
    // OnGetText comes before all other rules and gets the plain value, which may be invalid.
    if (c.OnGetText)
        return c.OnGetText(row, v);
    if (c.CheckBox || !c.Images.isEmpty())
        return QString();
    return ColumnText(c, v);
}

TCellParams TDBGrid::CellParams(int row, int column, bool selected) const
{
    const TDBGridColumn &c = Column(column);
    TCellParams p;
    p.Selected = selected;
    p.Font = font();
    const QPalette &pal = palette();
    if (selected) {
        p.Background = pal.color(QPalette::Highlight);
        p.TextColor = pal.color(QPalette::HighlightedText);
    } else {
        p.Background = c.Color.isValid() ? c.Color : pal.color(QPalette::Base);
        p.TextColor = pal.color(QPalette::Text);
    }
    // The callback comes last, so that its colours win over those of the column and the selection.
    // The cast is needed because cells are painted through const methods while the callback takes
    // the grid as changeable.
    if (OnGetCellParams)
        OnGetCellParams(const_cast<TDBGrid &>(*this), row, c, p);
    return p;
}

// The usual relative luminance of an sRGB colour: 0 for black, 1 for white.
static double Luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The larger luminance always goes on top, so the order of the colours does not matter. Black and
// white give 1.05 / 0.05 = 21, equal colours 1.
static double Contrast(const QColor &a, const QColor &b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What is really painted: CellParams, corrected so that a selected row stays recognisable and
// readable whatever colours the callback sets.
TCellParams TDBGrid::PaintParams(int row, int column, bool selected) const
{
    TCellParams p = CellParams(row, column, selected);
    if (!selected)
        return p;
    // The same background with and without selection means that the selection would not be seen.
    // The callback therefore runs twice for a selected cell and must give the same answer to the
    // same question.
    if (p.Background == CellParams(row, column, false).Background) {
        // The row colour hides the selection: half of the highlight goes over it.
        const QColor h = palette().color(QPalette::Highlight), b = p.Background;
        // The plain mean of each channel: a highlight of 0, 120, 215 over a row of 255, 255, 200
        // gives 127, 187, 207.
        p.Background = QColor((h.red() + b.red()) / 2, (h.green() + b.green()) / 2, (h.blue() + b.blue()) / 2);
    }
    // Mixing the background can make the chosen text colour unreadable. Below a contrast of 4.5 it
    // gives way to black or white, whichever stands out more.
    if (Contrast(p.TextColor, p.Background) < 4.5)
        p.TextColor = Contrast(Qt::black, p.Background) >= Contrast(Qt::white, p.Background) ? QColor(Qt::black)
                                                                                              : QColor(Qt::white);
    return p;
}

Qt::Alignment TDBGrid::ColumnAlignment(int column) const
{
    const TDBGridColumn &c = Column(column);
    if (c.Alignment)
        return c.Alignment;
    const int fi = FieldIndexOf(column);
    return fi >= 0 && IsNumeric(FDataSet->Fields(fi).DataType()) ? Qt::AlignRight : Qt::AlignLeft;
}

bool TDBGrid::HasFooter() const
{
    return std::any_of(FColumns.begin(), FColumns.end(), [](const auto &c) { return c->Footer != TFooterKind::None; });
}

// The first call after InvalidateFooter sums up all columns in one go; later calls read the stored
// results. A column without a sum gives 0, and a sum that must not be shown is NaN.
double TDBGrid::FooterSum(int column) const
{
    if (!FFooterValid) {
        FFooterSums.assign(FColumns.size(), 0.0);
        const int rows = RowCount();
        for (size_t c = 0; c < FColumns.size(); ++c) {
            if (FColumns[c]->Footer != TFooterKind::Sum || FFieldIndexes[c] < 0)
                continue;
            // Money: the sum of the amounts as the cells show them, in kopecks; none over an amount
            // drawn as the mark.
            TMoneySum money;
            // The wider type keeps the rounding errors of long additions small in columns that are
            // not money.
            long double sum = 0;
            bool told = true;
            for (int r = 0; r < rows; ++r) {
                const QVariant v = FDataSet->Value(r, FFieldIndexes[c]);
                if (!v.isValid() || v.isNull()) {
                    // With NoSumOverBlank a single empty value makes the whole sum unknown;
                    // otherwise empty values are simply left out.
                    if (FColumns[c]->NoSumOverBlank)
                        told = false;
                    continue;
                }
                const double value = IBConvert::ToFloat(v);
                if (FColumns[c]->Money && TooLarge(value))
                    told = false;
                else if (FColumns[c]->Money)
                    money.Add(value);
                else
                    sum += value;
            }
            // The NaN is caught by TooLarge in FooterText, which draws the mark instead of a
            // figure that leaves something out.
            FFooterSums[c] = !told                 ? std::numeric_limits<double>::quiet_NaN()
                             : FColumns[c]->Money ? money.Value()
                                                  : static_cast<double>(sum);
        }
        FFooterValid = true;
    }
    return column >= 0 && column < static_cast<int>(FFooterSums.size()) ? FFooterSums[column] : 0.0;
}

QString TDBGrid::FooterText(int column) const
{
    const TDBGridColumn &c = Column(column);
    switch (c.Footer) {
    case TFooterKind::Sum:
        if (TooLarge(FooterSum(column)))
            return TooLargeMark;
        if (c.Money)
            return FormatSettings().MoneyToStr(FooterSum(column));
        // Without a format up to ten decimals are shown and trailing zeros dropped, so 1.50 reads
        // 1.5 and the tiny binary remainder of a sum stays hidden.
        return FormatFloat(c.DisplayFormat.isEmpty() ? QStringLiteral("0.##########") : c.DisplayFormat,
                           FooterSum(column));
    case TFooterKind::Count:
        // This is the whole result only because FetchTotals has read all rows for a grid with a
        // count.
        return QString::number(RowCount());
    case TFooterKind::Text:
        return c.FooterText;
    default:
        return QString();
    }
}

void TDBGrid::InvalidateFooter()
{
    // The sums are only marked as stale and made again when next asked for, so a run of row
    // changes need not add them up each time.
    FFooterValid = false;
    FFooter->update();
}

void TDBGrid::PlaceFooter()
{
    updateGeometries();
}

namespace {

// The range a scroll bar along Header needs for a view Extent pixels long, as the view scrolls.
int ScrollRange(const QHeaderView *Header, QAbstractItemView::ScrollMode Mode, int Extent)
{
    // 1000 pixels of rows in a view of 400 leave 600 to scroll.
    if (Mode == QAbstractItemView::ScrollPerPixel)
        return std::max(0, Header->length() - Extent);
    // By items: the items that fit counted from the end (at least one) are the last page.
    int fit = 0;
    // Ten rows of 20 in a view of 70: three fit from the end, so the range is 10 - 3 = 7.
    for (int used = 0, v = Header->count() - 1; v >= 0; --v) {
        const int logical = Header->logicalIndex(v);
        if (Header->isSectionHidden(logical))
            continue;
        used += Header->sectionSize(logical);
        if (used > Extent)
            break;
        ++fit;
    }
    const int shown = Header->count() - Header->hiddenSectionCount();
    // An item larger than the view still counts as a page of one, so that the last item can be
    // scrolled to.
    return std::max(0, shown - std::max(fit, 1));
}

} // namespace

// Lays out the footer strip and the scroll bars together, because each takes room from the cells
// and so affects the others.
void TDBGrid::updateGeometries()
{
    // Setting the margins resizes the viewport, which calls back here.
    if (FInGeometries)
        return;
    FInGeometries = true;
    QTableView::updateGeometries(); // the headers, their viewport margins with the bottom 0, and ranges for that
    const int fh = HasFooter() ? fontMetrics().height() + 6 : 0;
    // The scroll bars' ranges from the grid's size alone, never from the viewport as the bars shown now leave
    // it: a range taken from that (or from a viewport still counting the footer's strip) shows a bar that the
    // next layout hides again, without end. A bar is needed when the cells do not fit beside the other bar.
    QScrollBar *hs = horizontalScrollBar();
    QScrollBar *vs = verticalScrollBar();
    const QMargins m = viewportMargins();
    // maximumViewportSize has already taken off the present margins. The bracket replaces the
    // bottom one by the footer's height: with a margin of 0 and a footer of 22, another 22 come
    // off.
    const QSize room = maximumViewportSize() - QSize(0, fh - m.bottom());
    const auto hRange = [&](int Width) { return ScrollRange(horizontalHeader(), horizontalScrollMode(), Width); };
    const auto vRange = [&](int Height) { return ScrollRange(verticalHeader(), verticalScrollMode(), Height); };
    const bool hAsNeeded = horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
    const bool vAsNeeded = verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
    bool needH = false, needV = false;
    int width = std::max(0, room.width()), height = std::max(0, room.height());
    // Each pass can only add a bar, so two settle it; the third confirms.
    for (int pass = 0; pass < 3; ++pass) {
        // Room 200 × 100, bars 16, cells 195 × 110: the first pass finds the vertical bar, the
        // second narrows the view to 184 and finds the horizontal one too, and the third lowers
        // the height to 84.
        width = std::max(0, room.width() - (needV ? vs->sizeHint().width() : 0));
        height = std::max(0, room.height() - (needH ? hs->sizeHint().height() : 0));
        needH = hAsNeeded && hRange(width) > 0;
        needV = vAsNeeded && vRange(height) > 0;
    }
    const auto setRange = [](QScrollBar *Bar, const QHeaderView *Header, QAbstractItemView::ScrollMode Mode,
                             int Range, int Extent) {
        const int items = Header->count() - Header->hiddenSectionCount();
        // A page is the view's length in pixels, or the number of items that fit when scrolling by
        // items, and at least 1.
        Bar->setPageStep(std::max(1, Mode == QAbstractItemView::ScrollPerPixel ? Extent : items - Range));
        Bar->setRange(0, Range);
    };
    setRange(hs, horizontalHeader(), horizontalScrollMode(), hRange(width), width);
    setRange(vs, verticalHeader(), verticalScrollMode(), vRange(height), height);
    // Lays the scroll bars out now by these ranges, the footer's strip under the cells.
    setViewportMargins(m.left(), m.top(), m.right(), fh);
    if (fh > 0) {
        const QRect vg = viewport()->geometry();
        // The footer is a child of the grid and lies in the bottom margin just made, directly
        // under the viewport and exactly as wide.
        FFooter->setGeometry(vg.left(), vg.bottom() + 1, vg.width(), fh);
        FFooter->show();
        FFooter->update();
    } else {
        FFooter->hide();
    }
    KeepCurrentInSight(); // the footer or a bar may have come over it
    FInGeometries = false;
}

void TDBGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // Only a wider grid can give titles more room. A narrower one takes nothing back from the
    // columns and just needs a new layout.
    if (FFitWidths && event->size().width() > event->oldSize().width())
        SyncHeader(); // room for titles that were cut
    else
        PlaceFooter();
}

void TDBGrid::showEvent(QShowEvent *event)
{
    QTableView::showEvent(event);
    // Fitting starts with the first show, when the grid has its real size and font, and stays on.
    // Until then the columns keep the widths they were given.
    if (!FFitWidths) {
        FFitWidths = true;
        SyncHeader();
    }
    KeepCurrentInSight();
}

void TDBGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        SyncHeader();
}

QString TDBGrid::FirstSortField(bool *Descending) const
{
    const QList<TSortField> markers = SortMarkers();
    if (Descending)
        *Descending = !markers.isEmpty() && markers.first().Descending;
    return markers.isEmpty() ? QString() : markers.first().FieldName;
}

// The markers in the order in which they sort. Those without a number come last, in column order:
// numbers 2, 0 and 1 on A, B and C give C, A, B. The stable sort keeps equal ones in column order.
QList<TSortField> TDBGrid::SortMarkers() const
{
    QList<std::pair<int, TSortField>> marked;
    for (const auto &c : FColumns)
        if (c->SortMarker != TSortMarker::None)
            marked.append({c->SortIndex > 0 ? c->SortIndex : INT_MAX,
                           TSortField{c->FieldName, c->SortMarker == TSortMarker::Descending}});
    std::stable_sort(marked.begin(), marked.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<TSortField> result;
    for (const auto &m : marked)
        result.append(m.second);
    return result;
}

// The same markers from left to right, with their numbers ignored.
QList<TSortField> TDBGrid::ColumnSortMarkers() const
{
    QList<TSortField> result;
    for (const auto &c : FColumns)
        if (c->SortMarker != TSortMarker::None)
            result.append(TSortField{c->FieldName, c->SortMarker == TSortMarker::Descending});
    return result;
}

void TDBGrid::SetSortMarker(int column, TSortMarker marker, bool keepOthers)
{
    if (column < 0 || column >= ColumnCount())
        return;
    TDBGridColumn &target = *FColumns[column];
    if (!keepOthers)
        for (auto &c : FColumns)
            if (c.get() != &target) {
                c->SortMarker = TSortMarker::None;
                c->SortIndex = 0;
            }
    // Taking a marker off also clears its number, so that a later one starts behind the others.
    if (marker == TSortMarker::None) {
        target.SortIndex = 0;
    } else if (target.SortMarker == TSortMarker::None || target.SortIndex == 0) {
        // A newly marked column sorts after those already marked: with 1 and 2 in use it gets 3. A
        // column that only changes its direction keeps its place.
        int top = 0;
        for (const auto &c : FColumns)
            if (c.get() != &target && c->SortMarker != TSortMarker::None)
                top = std::max(top, c->SortIndex);
        target.SortIndex = top + 1;
    }
    target.SortMarker = marker;
    // Number the markers 1..n in their order.
    int n = 0;
    // Closes gaps: when 2 of 1, 2, 3 is taken off, 3 becomes 2. SortMarkers returns a list of its
    // own, so the numbers may be changed while going through it.
    for (const TSortField &m : SortMarkers())
        FColumns[ColumnIndex(m.FieldName)]->SortIndex = ++n;
    emit FModel->headerDataChanged(Qt::Horizontal, 0, ColumnCount() - 1);
}

void TDBGrid::ClearSortMarkers()
{
    for (auto &c : FColumns) {
        c->SortMarker = TSortMarker::None;
        c->SortIndex = 0;
    }
    if (ColumnCount() > 0)
        emit FModel->headerDataChanged(Qt::Horizontal, 0, ColumnCount() - 1);
}

void TDBGrid::TitleClick(int column, bool keepOthers)
{
    if (column < 0 || column >= ColumnCount() || !FColumns[column]->TitleButton)
        return;
    // The first click gives ascending, further ones switch back and forth; a click does not take a
    // marker off.
    const TSortMarker next =
        FColumns[column]->SortMarker == TSortMarker::Ascending ? TSortMarker::Descending : TSortMarker::Ascending;
    SetSortMarker(column, next, keepOthers);
    // The grid only marks the titles. Putting the rows in order is left to whoever receives this
    // signal.
    emit SortMarkingChanged();
}

// The list stands in column order, which ApplyLayout takes as the order to restore.
QList<TFormsStorage::TColumnLayout> TDBGrid::Layout() const
{
    QList<TFormsStorage::TColumnLayout> result;
    for (const auto &c : FColumns)
        result.append({c->FieldName, c->Width, c->Visible, c->SortMarker,
                       c->SortMarker == TSortMarker::None ? 0 : c->SortIndex});
    return result;
}

// Columns named in the layout come first, in its order, and the rest follow in their own: C, A
// applied to A, B, C gives C, A, B. Names without a column are passed over, so a layout stored for
// other columns still works.
void TDBGrid::ApplyLayout(const QList<TFormsStorage::TColumnLayout> &layout)
{
    std::vector<std::unique_ptr<TDBGridColumn>> ordered;
    for (const auto &l : layout) {
        // A column already taken leaves an empty pointer behind, which the test for c skips.
        auto it = std::find_if(FColumns.begin(), FColumns.end(), [&](const auto &c) {
            return c && c->FieldName.compare(l.FieldName, Qt::CaseInsensitive) == 0;
        });
        if (it == FColumns.end())
            continue;
        TDBGridColumn &c = **it;
        // The column's own width (what a grid never shown stores) is no width to keep: it is fitted to the
        // title and the rows like one that was not stored.
        if (l.Width > 0 && l.Width != c.Width) {
            c.Width = l.Width;
            c.KeepWidth = true;
        }
        c.Visible = l.Visible;
        // A stored marker is dropped when the title can no longer be clicked, since the user could
        // not change it.
        const bool marked = c.TitleButton && l.SortMarker != TSortMarker::None;
        c.SortMarker = marked ? l.SortMarker : TSortMarker::None;
        c.SortIndex = marked ? l.SortIndex : 0;
        ordered.push_back(std::move(*it));
    }
    for (auto &c : FColumns)
        if (c)
            ordered.push_back(std::move(c));
    // Until the next line FColumns is full of emptied pointers, so nothing above may send a signal
    // or ask the grid for a column.
    FModel->beginResetModel();
    FColumns = std::move(ordered);
    ResolveFields();
    // The stored numbers may have gaps where columns have gone, so they are counted anew from 1.
    int n = 0;
    for (const TSortField &m : SortMarkers())
        FColumns[ColumnIndex(m.FieldName)]->SortIndex = ++n;
    FModel->endResetModel();
    SyncHeader();
    InvalidateFooter();
    SyncCurrent();
}

// Several grids stored in one section each need an objectName, since those without one share the
// same key.
static QString GridKey(const TDBGrid &grid)
{
    return grid.objectName().isEmpty() ? QStringLiteral("DBGrid") : grid.objectName();
}

void TDBGrid::SaveLayout(TFormsStorage &storage, const QString &section) const
{
    storage.SaveColumns(section, GridKey(*this), Layout());
}

void TDBGrid::RestoreLayout(const TFormsStorage &storage, const QString &section)
{
    const auto layout = storage.LoadColumns(section, GridKey(*this));
    // With nothing stored, the columns stay as the program built them.
    if (!layout.isEmpty())
        ApplyLayout(layout);
}

void TDBGrid::SaveLayout(const QString &section) const
{
    if (GlobalVars)
        SaveLayout(GlobalVars->IniPropStorageManEh, section);
}

void TDBGrid::RestoreLayout(const QString &section)
{
    if (GlobalVars)
        RestoreLayout(GlobalVars->IniPropStorageManEh, section);
}

void TDBGrid::SaveLayout(const QString &section, const QString &module) const noexcept
{
    // A failed save goes to the error log and not to the caller, so that a closing form can go on
    // closing.
    try {
        SaveLayout(section);
    } catch (const std::exception &e) {
        if (GlobalVars)
            GlobalVars->WriteErrorLog(module, QStringLiteral("FormClose"), QString::fromLocal8Bit(e.what()));
    }
}

void TDBGrid::RestoreLayout(const QString &section, const QString &module) noexcept
{
    // As when saving: an unreadable layout is logged, and the form opens without it.
    try {
        RestoreLayout(section);
    } catch (const std::exception &e) {
        if (GlobalVars)
            GlobalVars->WriteErrorLog(module, QStringLiteral("FormCreate"), QString::fromLocal8Bit(e.what()));
    }
}

int TDBGrid::CurrentRow() const
{
    return FDataSet && FDataSet->Active() ? FDataSet->CurrentRow() : -1;
}

// Opens the editor in the first visible editable cell of the current row. Check box columns are
// passed by, as they are not editable; when no cell qualifies, nothing happens.
void TDBGrid::EditFirstCell()
{
    const int row = CurrentRow();
    if (row < 0 || row >= FModel->rowCount())
        return;
    for (int c = 0; c < ColumnCount(); ++c) {
        const QModelIndex index = FModel->index(row, c);
        if (isColumnHidden(c) || !(FModel->flags(index) & Qt::ItemIsEditable))
            continue;
        setFocus();
        setCurrentIndex(index);
        edit(index);
        return;
    }
}

bool TDBGrid::EndEdit()
{
    // Cleared first, because setData sets it while the next line runs. The view has no current
    // cell afterwards, but currentChanged ignores that, so the data set keeps its row.
    FEditRefused = false;
    setCurrentIndex(QModelIndex()); // the open editor's value goes to the model
    return !FEditRefused;
}

// Runs the given function and goes back to the row with the same key. False means that the row was
// not found, or that there was no key to look for.
bool TDBGrid::Reopen(const QString &keyField, const std::function<void()> &reopen)
{
    // Read into a variable before reopening, since the old record is gone afterwards.
    QVariant key;
    if (FDataSet && FDataSet->Active() && FDataSet->CurrentRow() >= 0 && FDataSet->FindField(keyField))
        key = FDataSet->FieldByName(keyField).Value();
    reopen();
    if (!key.isValid() || !FDataSet || !FDataSet->Active())
        return false;
    return FDataSet->Locate(keyField, key);
}

// Moves the view to the data set's current row; currentChanged does the opposite. The current
// column is kept, or the first visible one is taken when there is none or it is hidden.
void TDBGrid::SyncCurrent()
{
    const int row = CurrentRow();
    if (row < 0 || row >= FModel->rowCount())
        return;
    int column = currentIndex().isValid() ? currentIndex().column() : -1;
    if (column < 0 || isColumnHidden(column)) {
        column = 0;
        while (column < ColumnCount() - 1 && isColumnHidden(column))
            ++column;
    }
    // Already on the right cell: leaving here also spares the user's scroll position.
    if (ColumnCount() == 0 || (currentIndex().row() == row && currentIndex().column() == column))
        return;
    // Without the flag currentChanged would send the row back to the data set that it just came
    // from.
    FSyncing = true;
    setCurrentIndex(FModel->index(row, column));
    FSyncing = false;
    FKeepCurrentInSight = true;
    KeepCurrentInSight();
}

void TDBGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    // Whoever scrolls to another row wants to see that one; keeping the current row in sight would
    // pull the view back at the next layout.
    if (index.row() != currentIndex().row())
        FKeepCurrentInSight = false;
    QTableView::scrollTo(index, hint);
}

// Scrolls to the current row when a layout has pushed it out of view, unless the user has scrolled
// away from it, which clears the flag.
void TDBGrid::KeepCurrentInSight()
{
    const int row = currentIndex().row();
    if (!FKeepCurrentInSight || row < 0 || row >= FModel->rowCount())
        return;
    const int height = viewport()->height();
    const int top = rowViewportPosition(row), bottom = top + rowHeight(row);
    if (height <= 0 || (top >= 0 && bottom <= height))
        return;
    // Scrolls no further than needed: in a view of 300 a row from 290 to 310 moves it by 10. A row
    // above the view, or one taller than it, is aligned by its top.
    QScrollBar *vs = verticalScrollBar();
    if (verticalScrollMode() == QAbstractItemView::ScrollPerPixel)
        vs->setValue(vs->value() + (top < 0 || bottom - top > height ? top : bottom - height));
    else
        scrollTo(currentIndex(), QAbstractItemView::EnsureVisible);
}

void TDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // Any move of the current cell makes it the one to keep in sight again, even after the user
    // had scrolled away.
    FKeepCurrentInSight = true;
    // The view moves off rows the data set is removing; the data set places its own position.
    if (FSyncing || FRowsChanging || !current.isValid() || !FDataSet || !FDataSet->Active() ||
        current.row() == FDataSet->CurrentRow())
        return;
    // Leaving a row can post its pending edit, which may fail. The way back is queued because the
    // view is still in the middle of its own change of cell here.
    try {
        FDataSet->SetRecNo(current.row() + 1);
    } catch (const std::exception &e) {
        // A pending edit that cannot be posted keeps the row; the view goes back to it. Refused because
        // of another workstation: plain words, the engine's text in the error log.
        QMetaObject::invokeMethod(this, [this] { SyncCurrent(); }, Qt::QueuedConnection);
        if (!ReportRefusal(QStringLiteral("DBGrid"), objectName() + QStringLiteral(" (Post)"), e, this))
            Dialogs::ShowError(ErrorText(e), this);
    }
}

// Keys are offered in a fixed order: OnKeyDown may use them up, then come the grid's own
// combinations, then OnKeyPress, and last the view's usual handling.
void TDBGrid::keyPressEvent(QKeyEvent *event)
{
    if (OnKeyDown && OnKeyDown(event))
        return;
    const QModelIndex current = currentIndex();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::ControlModifier && current.isValid() && current.column() < ColumnCount() &&
        Column(current.column()).EditButton && state() != QAbstractItemView::EditingState) {
        if (OnEditButtonClick)
            OnEditButtonClick(current.row(), current.column());
        // Used up even when no callback is set, so that the key does not also act as a plain
        // Enter.
        return;
    }
    // The view alone would stop at the last row read so far, so the data set goes to its real end
    // first. When that fails the key is dropped and the row stays.
    if (event->key() == Qt::Key_End && (event->modifiers() & Qt::ControlModifier) && FDataSet &&
        FDataSet->Active() && !FDataSet->AllFetched()) {
        try {
            FDataSet->Last(); // the last row of the whole result
        } catch (const std::exception &e) {
            Dialogs::ShowError(ErrorText(e), this);
            return;
        }
    }
    const QString text = event->text();
    // OnKeyPress is told of the character but cannot stop it. While an editor is open the
    // characters belong to the editor.
    if (OnKeyPress && text.size() == 1 && text[0].isPrint() && state() != QAbstractItemView::EditingState) {
        QChar key = text[0];
        OnKeyPress(this, key);
    }
    QTableView::keyPressEvent(event);
}

void TDBGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Tab and Shift+Tab in an editor bring these two hints, by which the view would open the next
    // cell's editor. Here the cell is closed and the focus leaves the grid, as Tab does outside an
    // editor.
    if (hint != QAbstractItemDelegate::EditNextItem && hint != QAbstractItemDelegate::EditPreviousItem) {
        QTableView::closeEditor(editor, hint);
        return;
    }
    // Asked before closing, which takes the focus from the editor. An editor without the focus
    // must not pull it to another control.
    const bool hadFocus = editor && editor->hasFocus();
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (hadFocus)
        FocusNextInReadingOrder(this, hint == QAbstractItemDelegate::EditNextItem);
}

void TDBGrid::keyboardSearch(const QString &)
{
    // Typing searches through the search component only.
}
