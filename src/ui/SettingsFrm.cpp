#include "ui/SettingsFrm.h"

#include "ui_SettingsFrm.h"

TSettingsForm::TSettingsForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TSettingsForm>())
{
    ui->setupUi(this);
}

TSettingsForm::~TSettingsForm() = default;

QString TSettingsForm::Separator() const
{
    return ui->edSep->text();
}

void TSettingsForm::SetSeparator(const QString& separator)
{
    ui->edSep->setText(separator);
}
