#include "ui/SettingsFrm.h"

#include "ui_SettingsFrm.h"

TSettingsForm::TSettingsForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TSettingsForm>())
{
    ui->setupUi(this);
    connect(ui->edSep, &QLineEdit::textChanged, this, &TSettingsForm::ShowSeparatorVisibly);
}

TSettingsForm::~TSettingsForm() = default;

QString TSettingsForm::Separator() const
{
    return ui->edSep->text();
}

// Selected, so that typing replaces it.
void TSettingsForm::SetSeparator(const QString& separator)
{
    ui->edSep->setText(separator);
    ui->edSep->selectAll();
    ui->edSep->setFocus();
}

bool TSettingsForm::DeepRead() const
{
    return ui->cbDeepRead->isChecked();
}

void TSettingsForm::SetDeepRead(bool on)
{
    ui->cbDeepRead->setChecked(on);
}

// A blank is invisible in the field itself.
void TSettingsForm::ShowSeparatorVisibly(const QString& separator)
{
    ui->lbSepShown->setText(separator == QStringLiteral(" ") ? QStringLiteral("␣ (пробел)") : QString());
}
