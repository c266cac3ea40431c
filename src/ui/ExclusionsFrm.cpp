/*
 * Holds the text of the exclusion list while the user edits it; reading and writing the file is
 * the caller's task.
 */
#include "ui/ExclusionsFrm.h"

#include "ui_ExclusionsFrm.h"

TExclusionsForm::TExclusionsForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TExclusionsForm>())
{
    ui->setupUi(this);
}

TExclusionsForm::~TExclusionsForm() = default;

QString TExclusionsForm::Text() const
{
    return ui->edExclusions->toPlainText();
}

void TExclusionsForm::SetText(const QString& text)
{
    ui->edExclusions->setPlainText(text);
}
