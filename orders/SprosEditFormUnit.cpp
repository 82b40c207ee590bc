/*
 * Carries one demand entry between plain exchange fields and the controls of a modal dialog. The
 * caller fills the fields first; showEvent copies them into the controls, and ButtonOkClick checks
 * the quantity, copies the controls back and hands over to OnSave. The dialog itself writes
 * nothing to the database. SprosEditForm is set when the dialog is shown and cleared by its
 * destructor.
 */
#include "orders/SprosEditFormUnit.h"

#include "core/Dialogs.h"
#include "core/FormatSettings.h"
#include "core/InputBoxUnit.h"
#include "core/NumberReader.h"
#include "core/TabOrder.h"
#include "core/grid/DBLinksUnit.h"
#include "orders/WordSuggestUnit.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TSprosEditForm *SprosEditForm = nullptr;

TSprosEditForm::TSprosEditForm(QWidget *Owner) : QDialog(Owner)
{
    UseReadingOrder(this);
    setObjectName(QStringLiteral("SprosEditForm"));
    setWindowTitle(QStringLiteral("Спрос"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    EditName->setMaxLength(100);
    EditRest = new QLineEdit(this);
    EditComent = new QLineEdit(this);
    EditComent->setMaxLength(100);
    EditFIO = new QLineEdit(this);
    EditOSZ = new QLineEdit(this);
    DateEditInDate = new QDateEdit(this);
    DateEditInDate->setCalendarPopup(true);
    DateEditInDate->setDisplayFormat(FormatSettings().ShortDateFormat);
    DateEditInDate->setMinimumDate(QDate(1900, 1, 1));
    AllowNoDate(DateEditInDate);
    form->addRow(QStringLiteral("Наименование:"), EditName);
    form->addRow(QStringLiteral("Количество:"), EditRest);
    form->addRow(QStringLiteral("Примечание:"), EditComent);
    form->addRow(QStringLiteral("ФИО:"), EditFIO);
    form->addRow(QStringLiteral("Обратная связь:"), EditOSZ);
    form->addRow(QStringLiteral("Дата внесения:"), DateEditInDate);
    layout->addLayout(form);
    auto *flags = new QHBoxLayout;
    CheckBoxFL1 = new QCheckBox(QStringLiteral("Обработан"), this);
    CheckBoxFL2 = new QCheckBox(QStringLiteral("Предоплата"), this);
    CheckBoxFL3 = new QCheckBox(QStringLiteral("Выкуплен"), this);
    for (QCheckBox *c : {CheckBoxFL1, CheckBoxFL2, CheckBoxFL3})
        flags->addWidget(c);
    layout->addLayout(flags);
    auto *buttons = new QHBoxLayout;
    ButtonOk = new QPushButton(QStringLiteral("Ок"), this);
    ButtonCancel = new QPushButton(QStringLiteral("Отменить"), this);
    // Buttons in a dialog are auto-default unless told otherwise, and Enter in a line edit would
    // then press one of them.
    ButtonOk->setAutoDefault(false);
    ButtonCancel->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);

    Suggest = new TWordSuggest(EditName, this);
    Suggest->PlaceInForm(form, 1); // under the name, above "Количество:"
    connect(ButtonOk, &QPushButton::clicked, this, &TSprosEditForm::ButtonOkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TSprosEditForm::~TSprosEditForm()
{
    if (SprosEditForm == this)
        SprosEditForm = nullptr;
}

void TSprosEditForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Restoring a minimised window also raises a show event; refilling the controls then would
    // overwrite what the user has typed.
    if (event->spontaneous())
        return;
    SprosEditForm = this;
    EditName->setText(GoodsName.trimmed());
    EditComent->setText(Coment.trimmed());
    EditFIO->setText(FIO.trimmed());
    EditOSZ->setText(OSZ.trimmed());
    EditRest->setText(FormatSettings().FloatToStrGeneral(Rest));
    // A positive flag shows as checked, but OK writes back 1 or 0, so a stored 2 returns as 1.
    CheckBoxFL1->setChecked(FL1 > 0);
    CheckBoxFL2->setChecked(FL2 > 0);
    CheckBoxFL3->setChecked(FL3 > 0);
    SetDateOrNone(DateEditInDate, InDate);
    Words = LoadWordList();
    Suggest->Words = Words;
}

void TSprosEditForm::ButtonOkClick()
{
    double rest = 0;
    // The quantity is checked before the first field is assigned, so a refused number leaves the
    // exchange fields as the caller set them.
    if (!ReadTypedNumber(EditRest->text(), PackPartsRule, rest, this)) {
        EditRest->setFocus();
        return;
    }
    GoodsName = EditName->text();
    Coment = EditComent->text();
    Rest = rest;
    FL1 = CheckBoxFL1->isChecked() ? 1 : 0;
    FL2 = CheckBoxFL2->isChecked() ? 1 : 0;
    FL3 = CheckBoxFL3->isChecked() ? 1 : 0;
    FIO = EditFIO->text().trimmed();
    OSZ = EditOSZ->text().trimmed();
    InDate = DateOrNone(DateEditInDate);
    // OnSave reads the exchange fields, so they must be filled by now. After a false they keep the
    // typed values, and the next OK copies the controls again. With no handler the dialog simply
    // closes as accepted.
    if (OnSave && !OnSave())
        return;
    accept();
}
