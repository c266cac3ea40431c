/*
 * Carries the settings between the dialog's widgets and plain values. The line-break box outranks
 * the separator field: while it is ticked, the field is disabled and its text is ignored.
 */
#include "ui/SettingsFrm.h"

#include "ui_SettingsFrm.h"

namespace {
const QString kLineBreak = QStringLiteral("\n");
} // namespace

TSettingsForm::TSettingsForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TSettingsForm>())
{
    ui->setupUi(this);
    connect(ui->edSep, &QLineEdit::textChanged, this, &TSettingsForm::ShowSeparatorVisibly);
    connect(ui->cbNewLine, &QCheckBox::toggled, this, [this](bool on) { ui->edSep->setEnabled(!on); });
}

TSettingsForm::~TSettingsForm() = default;

QString TSettingsForm::Separator() const
{
    return ui->cbNewLine->isChecked() ? kLineBreak : ui->edSep->text();
}

// Selected, so that typing replaces it.
void TSettingsForm::SetSeparator(const QString& separator)
{
    const bool lineBreak = separator == kLineBreak;
    ui->cbNewLine->setChecked(lineBreak);
    // A line break leaves the field empty, so if the user then unticks the box, Separator()
    // returns an empty string until something is typed.
    ui->edSep->setText(lineBreak ? QString() : separator);
    // Has to follow setText(), which drops any selection.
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

bool TSettingsForm::IgnoreCase() const
{
    return ui->cbIgnoreCase->isChecked();
}

void TSettingsForm::SetIgnoreCase(bool on)
{
    ui->cbIgnoreCase->setChecked(on);
}

// A blank is invisible in the field itself.
void TSettingsForm::ShowSeparatorVisibly(const QString& separator)
{
    ui->lbSepShown->setText(separator == QStringLiteral(" ") ? QStringLiteral("␣ (пробел)") : QString());
}
