/*
 * Binds input widgets to fields of a data set's current record, with helpers for lookup combos,
 * blank dates and supplier colours, and a number box that judges its text when typing ends. Each
 * link registers a loader that copies field to widget and, except for labels, connects a signal
 * that writes back through SetFieldFrom. Data set signals start Load; FLoading blocks writes
 * meanwhile, and FChanging names the widget whose change is being stored, which Load leaves out.
 * FRefused remembers unacceptable line edit texts and FBefore the record's earlier values; Refuse
 * restores these when typing ends or CheckTexts runs before a save.
 */
#include "core/grid/DBLinksUnit.h"

#include "core/DBUnit.h"
#include "core/Dialogs.h"
#include "core/FormatSettings.h"
#include "core/NumberReader.h"
#include "core/Strings.h"
#include "core/TabOrder.h"
#include "core/grid/DBGrid.h"
#include "core/ib/IBDataSet.h"
#include "core/ib/IBQuery.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLocale>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <cmath>
#include <utility>

void SupplierCellColors(TDBGrid &Grid, int Row, TCellParams &Params, bool Text, bool Background)
{
    QVariant color = Grid.FieldValue(Row, QStringLiteral("COLOR"));
    if (Text && color.isValid())
        Params.TextColor = ColorFromBGR(color.toInt());
    QVariant active = Grid.FieldValue(Row, QStringLiteral("SACTIVE"));
    // Without the isValid test a missing value would convert to 0 and the row would turn grey.
    if (Background && active.isValid() && active.toInt() == 0)
        Params.Background = ColorFromBGR(0xC0C0C0);
}

// Qt shows the special text in place of the minimum date. It is a space because an empty string
// would switch the feature off.
void AllowNoDate(QDateEdit *Control) { Control->setSpecialValueText(QStringLiteral(" ")); }

void SetDateOrNone(QDateEdit *Control, const QDate &Date)
{
    Control->setDate(Date.isValid() ? Date : Control->minimumDate());
}

// Reverses SetDateOrNone. The minimum date itself can therefore never be read back as a real date.
QDate DateOrNone(const QDateEdit *Control)
{
    return Control->date() == Control->minimumDate() ? QDate() : Control->date();
}

void NarrowCombo(QComboBox *Combo, int Chars)
{
    Combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Combo->setMinimumContentsLength(Chars);
}

void FillLookupCombo(QComboBox *Combo, TIBDatabase *Database, TIBTransaction *Transaction, const QString &SQL)
{
    // A combo narrowed earlier keeps its own width; another NarrowCombo call would reset it to the
    // default character count.
    if (Combo->sizeAdjustPolicy() != QComboBox::AdjustToMinimumContentsLengthWithIcon)
        NarrowCombo(Combo);
    // Keeps listeners from seeing selection changes while the list is emptied and refilled.
    const QSignalBlocker block(Combo);
    TIBQuery q(Database, Transaction);
    q.SetSQL(SQL);
    q.Open();
    Combo->clear();
    for (; !q.Eof(); q.Next())
        Combo->addItem(q.FieldByName(QStringLiteral("NAME")).AsString(), q.FieldByName(QStringLiteral("ID")).AsInteger());
    // Qt selects the first item added to an empty combo, so that selection is taken back here.
    Combo->setCurrentIndex(-1);
}

int SelectLookupID(QComboBox *Combo, int ID)
{
    // With the IDs 3 and 7 listed, 7 selects index 1 and returns 7, while 5 is not found, clears
    // the selection and returns 0.
    const int index = ID != 0 ? Combo->findData(ID) : -1;
    Combo->setCurrentIndex(index);
    return index >= 0 ? ID : 0;
}

int LookupID(const QComboBox *Combo) { return Combo->currentIndex() >= 0 ? Combo->currentData().toInt() : 0; }

// The data set is not owned and must be non-null and outlive the links, since FDataSet is used
// without a test. A changed row other than the current one causes no reload.
TDBLinks::TDBLinks(TIBDataSet *DataSet, QObject *parent) : QObject(parent), FDataSet(DataSet)
{
    connect(FDataSet, &TIBDataSet::dataReset, this, &TDBLinks::Load);
    connect(FDataSet, &TIBDataSet::currentChanged, this, &TDBLinks::Load);
    connect(FDataSet, &TIBDataSet::rowChanged, this, [this](int row) {
        if (row == FDataSet->CurrentRow())
            Load();
    });
}

// Gives null when the data set is closed or empty; the loaders take that as no value and show
// their widget blank, unticked, unselected or at zero.
TIBField *TDBLinks::FieldOf(const QString &Field) const
{
    if (!FDataSet->Active() || FDataSet->IsEmpty())
        return nullptr;
    return FDataSet->FindField(Field);
}

void TDBLinks::Load()
{
    // Filling a widget can emit its change signal. While FLoading is set SetField drops such
    // writes, so merely showing a record does not put it into editing. The flag also stops a Load
    // started from within a Load.
    if (FLoading)
        return;
    FLoading = true;
    for (auto &loader : FLoaders)
        if (loader.Control != FChanging)
            loader.Load();
    FLoading = false;
}

void TDBLinks::AddLoader(QObject *Control, std::function<void()> Loader)
{
    // Loaders hold raw widget pointers, so a bound widget must stay alive as long as the data set
    // can trigger a load. The order of registration is also the order in which CheckTexts examines
    // the boxes.
    FLoaders.push_back({Control, std::move(Loader)});
}

void TDBLinks::SetFieldFrom(QObject *Control, const QString &Field, const QVariant &Value)
{
    FChanging = Control;
    const auto done = qScopeGuard([this] { FChanging = nullptr; });
    SetField(Field, Value);
}

void TDBLinks::SetField(const QString &Field, const QVariant &Value)
{
    if (FLoading || !FDataSet->Active())
        return;
    FDataSet->Edit();
    FDataSet->FieldByName(Field).SetValue(Value);
}

void TDBLinks::Edit(QLineEdit *Control, const QString &Field, bool Money)
{
    // Money decides two things: the text is read by MoneyRule and the value is shown in the money
    // format. With no rule, a numeric field's text is converted by the field's type instead.
    EditField(Control, Field, Money ? std::optional(MoneyRule) : std::nullopt, Money);
}

void TDBLinks::Edit(QLineEdit *Control, const QString &Field, const TNumberRule &Rule)
{
    EditField(Control, Field, Rule, false);
}

void TDBLinks::EditField(QLineEdit *Control, const QString &Field, std::optional<TNumberRule> Rule, bool Money)
{
    // The length limit is set on each load because the field can be looked up only while the data
    // set is open and holds a record. It comes before the text, and the cursor goes to 0 so that a
    // long text shows its beginning.
    AddLoader(Control, [this, Control, Field, Money] {
        TIBField *f = FieldOf(Field);
        if (f && f->Size() > 0)
            Control->setMaxLength(f->Size());
        if (Money && f && !f->IsNull())
            Control->setText(FormatSettings().MoneyToStr(f->AsFloat()));
        else
            Control->setText(f ? f->AsString() : QString());
        Control->setCursorPosition(0);
    });
    // textEdited fires for the user's typing but not for setText, so loaders do not come through
    // here. Each edit drops the previous refusal and judges the text afresh.
    connect(Control, &QLineEdit::textEdited, this, [this, Control, Field, Rule](const QString &text) {
        TIBField *f = FDataSet->Active() ? FDataSet->FindField(Field) : nullptr;
        QVariant value = text;
        FRefused.remove(Control);
        if (f && IsNumeric(f->DataType())) {
            // The record before this typing, for a text that ends outside the field's rule.
            if (!FBefore.contains(Control)) {
                // Taken only at the first edit, because acceptable texts are stored on the way. If
                // 1 and then 12 were stored before the text became unreadable, the snapshot still
                // holds the value from before the 1.
                QVariantList values;
                for (int i = 0; i < FDataSet->FieldCount(); ++i)
                    values << FDataSet->Fields(i).Value();
                FBefore.insert(Control, values);
            }
            if (text.trimmed().isEmpty() && FRequired.contains(Control)) {
                // Not a value: the field keeps its value; refused when the typing ends.
                FRefused.insert(Control, InvalidValueText(QString(), QStringLiteral("пустое значение")));
                return;
            } else if (text.trimmed().isEmpty()) {
                // An invalid QVariant stands for no value, so emptying an optional number box
                // clears the field instead of storing 0.
                value = QVariant();
            } else if (Rule) {
                // Not (yet) a value of the column: the field keeps its value; refused when the typing ends.
                double number = 0;
                QString error;
                if (!ReadNumber(text, *Rule, number, &error)) {
                    FRefused.insert(Control, error);
                    return;
                }
                value = number;
            } else {
                try {
                    // With no rule the conversion itself is the test, and its exception supplies
                    // the reason shown later.
                    value = IBConvert::ToFieldType(text, f->DataType());
                } catch (const EIBError &e) {
                    FRefused.insert(Control, DBErrorText(e));
                    return;
                }
            }
        }
        // Text for non-numeric fields arrives here as typed, with no snapshot and no refusal.
        SetFieldFrom(Control, Field, value);
    });
    connect(Control, &QLineEdit::editingFinished, this, [this, Control, Money] {
        if (FRefused.contains(Control))
            Refuse(Control);
        else if (Money)
            Reload(Control); // the value as stored: "135,795" typed shows 135,80
        // Must come last, because Refuse still needs the snapshot. Removing it lets the next
        // typing take a new one.
        FBefore.remove(Control);
    });
}

void TDBLinks::Reload(QObject *Control)
{
    for (auto &loader : FLoaders)
        if (loader.Control == Control)
            loader.Load();
}

void TDBLinks::Refuse(QLineEdit *Control)
{
    // Nothing of the refused text stays: the record gets back its values from before the typing,
    // as they were, not computed again from the restored field.
    const QString error = FRefused.take(Control);
    const QVariantList before = FBefore.take(Control);
    // Values are matched to fields by index, so the snapshot counts only while the data set is
    // open with the same number of fields. It is empty for a required box that was never typed in;
    // then only the message and the reload follow.
    if (!before.isEmpty() && FDataSet->Active() && before.size() == FDataSet->FieldCount()) {
        // The data set's handler, and below it each field's own, is detached so that restoring one
        // field does not recompute others. The guards put them back even if SetField throws.
        const auto handler = std::exchange(FDataSet->OnFieldChange, nullptr);
        const auto restoreHandler = qScopeGuard([&] { FDataSet->OnFieldChange = handler; });
        for (int i = 0; i < before.size(); ++i) {
            TIBField &f = FDataSet->Fields(i);
            // Skipping equal values also avoids calling Edit when there is nothing to restore.
            if (f.Calculated() || f.Value() == before[i])
                continue;
            const auto change = std::exchange(f.OnChange, nullptr);
            const auto restoreChange = qScopeGuard([&] { f.OnChange = change; });
            SetField(f.FieldName(), before[i]);
        }
    }
    // The refusal was already taken out of FRefused, so an editingFinished caused by the error box
    // taking the focus does not refuse the same text again.
    Dialogs::ShowError(error, Control->window());
    Load();
}

// While typing, this mark matters for numeric fields only; CheckTexts applies it to a field of any
// type in a new record.
void TDBLinks::Required(QLineEdit *Control)
{
    FRequired.insert(Control);
}

// Stops at the first box that fails and puts the focus there, so the user gets one message per
// attempt.
bool TDBLinks::CheckTexts()
{
    for (TLoader &loader : FLoaders) {
        // A number box does not pass on its value while the user types. Ending the typing here
        // emits valueChanged, which stores the number before the save.
        if (auto *spin = qobject_cast<TNumberSpinBox *>(loader.Control); spin && !spin->FinishTyping()) {
            spin->setFocus();
            return false;
        }
        auto *edit = qobject_cast<QLineEdit *>(loader.Control);
        // A new record's required box left empty is refused too; a stored record keeps what it holds.
        if (edit && !FRefused.contains(edit) && FRequired.contains(edit) && edit->text().trimmed().isEmpty() &&
            FDataSet->State() == TDataSetState::dsInsert)
            FRefused.insert(edit, InvalidValueText(QString(), QStringLiteral("пустое значение")));
        if (edit && FRefused.contains(edit)) {
            Refuse(edit);
            edit->setFocus();
            return false;
        }
    }
    return true;
}

namespace {

// A document's date changes only by typing or its calendar: arrows and the wheel do not step it,
// and Tab and Shift+Tab leave it (also blank) for the next or previous control.
class TDateFieldKeys : public QObject {
public:
    // The filter is a child of the date edit and is destroyed with it.
    explicit TDateFieldKeys(QDateEdit *Control) : QObject(Control), FControl(Control) {}

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Watched != FControl)
            return false;
        if (Event->type() == QEvent::Wheel)
            return true;
        if (Event->type() != QEvent::KeyPress && Event->type() != QEvent::ShortcutOverride)
            return false;
        auto *key = static_cast<QKeyEvent *>(Event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            if (key->modifiers() & (Qt::AltModifier))
                return false; // the calendar
            return Event->type() == QEvent::KeyPress;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (Event->type() != QEvent::KeyPress || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
                return false;
            // Backward covers both forms of the key: Key_Backtab, and Key_Tab with Shift held.
            FocusNextInReadingOrder(FControl, key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        default:
            return false;
        }
    }

private:
    QDateEdit *FControl;
};

} // namespace

void TDBLinks::Date(QDateEdit *Control, const QString &Field)
{
    AllowNoDate(Control);
    Control->installEventFilter(new TDateFieldKeys(Control));
    AddLoader(Control, [this, Control, Field] {
        TIBField *f = FieldOf(Field);
        SetDateOrNone(Control, f ? f->AsDate() : QDate());
    });
    // Unlike textEdited or clicked, dateChanged also fires when a loader sets the date, hence the
    // FLoading test. A date equal to the minimum is stored as no value.
    connect(Control, &QDateEdit::dateChanged, this, [this, Control, Field] {
        if (FLoading)
            return;
        const QDate d = DateOrNone(Control);
        SetFieldFrom(Control, Field, d.isValid() ? QVariant(d) : QVariant());
    });
}

void TDBLinks::Label(QLabel *Control, const QString &Field)
{
    AddLoader(Control, [this, Control, Field] {
        TIBField *f = FieldOf(Field);
        Control->setText(f ? f->AsString() : QString());
    });
}

void TDBLinks::Check(QCheckBox *Control, const QString &Field, const QVariant &Checked, const QVariant &Unchecked)
{
    AddLoader(Control, [this, Control, Field, Checked] {
        TIBField *f = FieldOf(Field);
        // Compared as text, so a stored integer 1 matches a Checked value given as the string 1. A
        // null or missing field unticks the box.
        Control->setChecked(f && !f->IsNull() && f->AsString() == Checked.toString());
    });
    connect(Control, &QCheckBox::clicked, this,
            [this, Control, Field, Checked, Unchecked](bool on) {
                SetFieldFrom(Control, Field, on ? Checked : Unchecked);
            });
}

void TDBLinks::Combo(QComboBox *Control, const QString &Field)
{
    AddLoader(Control, [this, Control, Field] {
        TIBField *f = FieldOf(Field);
        int index = -1;
        // Item data and field are compared as text and the first match wins. A null field or an
        // unlisted value leaves -1, which clears the selection.
        if (f && !f->IsNull())
            for (int i = 0; i < Control->count(); ++i)
                if (Control->itemData(i).toString() == f->AsString()) {
                    index = i;
                    break;
                }
        Control->setCurrentIndex(index);
    });
    // activated reports the user's choice only, so the index set by the loader is not written
    // back.
    connect(Control, &QComboBox::activated, this, [this, Control, Field](int index) {
        if (index >= 0)
            SetFieldFrom(Control, Field, Control->itemData(index));
    });
}

void TDBLinks::Radio(QButtonGroup *Group, const QString &Field, const QVariantList &Values)
{
    AddLoader(Group, [this, Group, Field, Values] {
        TIBField *f = FieldOf(Field);
        // Exclusive groups cannot show "none": switch exclusivity off to clear every button.
        Group->setExclusive(false);
        for (QAbstractButton *b : Group->buttons()) {
            // The id is an index into Values: with the values 0, 1 and 5, a field holding 5 ticks
            // the button with id 2. Ids that QButtonGroup assigns by itself are negative, so such
            // buttons are neither ticked nor stored.
            int id = Group->id(b);
            b->setChecked(f && !f->IsNull() && id >= 0 && id < Values.size() &&
                          Values[id].toString() == f->AsString());
        }
        Group->setExclusive(true);
    });
    connect(Group, &QButtonGroup::idClicked, this, [this, Group, Field, Values](int id) {
        if (id >= 0 && id < Values.size())
            SetFieldFrom(Group, Field, Values[id]);
    });
}

namespace {
// The workstation's decimal mark on a number box.
QLocale WorkstationNumbers()
{
    // The Russian locale writes a comma and the C locale a point; a separator other than the comma
    // gives the point.
    return FormatSettings().DecimalSeparator == QLatin1Char(',') ? QLocale(QLocale::Russian, QLocale::Russia)
                                                                  : QLocale::c();
}
} // namespace

TNumberSpinBox::TNumberSpinBox(const TNumberRule &Rule, QWidget *parent) : QDoubleSpinBox(parent), FRule(Rule)
{
    setLocale(WorkstationNumbers());
    // Set before the range, because Qt rounds the bounds to the current number of decimals.
    setDecimals(Rule.Decimals);
    setRange(Rule.Min, Rule.Max);
    // The value changes when the typing ends, never at a text on its way.
    setKeyboardTracking(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
}

void TNumberSpinBox::ShowValue(double Value)
{
    // The range is widened just enough for the stored value. With a rule of 0 to 100, a stored 150
    // gives the range 0 to 150, and showing 20 later brings it back to 0 to 100. Typed text is
    // still read by FRule, so 120 is refused in either case.
    setRange(std::min(FRule.Min, Value), std::max(FRule.Max, Value));
    setValue(Value);
}

QValidator::State TNumberSpinBox::validate(QString &Text, int &) const
{
    // Anything may be typed; a text outside the rule is refused aloud when the typing ends.
    double value = 0;
    // Never Invalid, since the box would then reject the keystroke itself.
    return ReadNumber(Text, FRule, value) ? QValidator::Acceptable : QValidator::Intermediate;
}

double TNumberSpinBox::valueFromText(const QString &Text) const
{
    double value = 0;
    // An unreadable text yields the current value, so Qt's own reading of the box cannot change
    // it.
    return ReadNumber(Text, FRule, value) ? value : this->value();
}

// Empty on purpose of keeping the text as typed: the inherited version would strip group
// separators.
void TNumberSpinBox::fixup(QString &) const {}

bool TNumberSpinBox::FinishTyping()
{
    const QString text = lineEdit()->text();
    // A text equal to the shown value means nothing is pending. FRefusing covers the error box
    // below: it takes the focus, and focusOutEvent calls this method again.
    if (FRefusing || text == textFromValue(value()))
        return true;
    double number = 0;
    QString error;
    if (ReadNumber(text, FRule, number, &error)) {
        if (number != value())
            setValue(number);
        // Also needed when the number is unchanged: 5 typed over 5,00 sets no value, yet the box
        // should return to its own format.
        lineEdit()->setText(textFromValue(value()));
        return true;
    }
    FRefusing = true;
    const auto done = qScopeGuard([this] { FRefusing = false; });
    lineEdit()->setText(textFromValue(value()));
    Dialogs::ShowError(error, window());
    return false;
}

void TNumberSpinBox::stepBy(int Steps)
{
    // A step starts from the typed value; a refused text is told, not stepped over.
    if (FinishTyping())
        QDoubleSpinBox::stepBy(Steps);
}

void TNumberSpinBox::focusOutEvent(QFocusEvent *event)
{
    // Runs before the base handler, which would put a refused text back without a message.
    FinishTyping();
    QDoubleSpinBox::focusOutEvent(event);
}

void TNumberSpinBox::keyPressEvent(QKeyEvent *event)
{
    // Enter on a refused text goes no further (to a dialog's default button).
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !FinishTyping()) {
        event->accept();
        return;
    }
    QDoubleSpinBox::keyPressEvent(event);
}

void TDBLinks::Spin(TNumberSpinBox *Control, const QString &Field)
{
    AddLoader(Control, [this, Control, Field] {
        TIBField *f = FieldOf(Field);
        // A null field shows as 0. The valueChanged this may emit during a load is dropped by
        // SetField, so the null is not overwritten.
        Control->ShowValue(f && !f->IsNull() ? f->AsFloat() : 0.0);
    });
    connect(Control, &QDoubleSpinBox::valueChanged, this, [this, Control, Field](double v) {
        // With no decimals the value is rounded to the nearest integer, so 3.0 is stored as the
        // integer 3.
        SetFieldFrom(Control, Field, Control->Rule().Decimals == 0 ? QVariant(qint64(std::llround(v))) : QVariant(v));
    });
}
