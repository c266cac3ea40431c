/*
 * A dialog around one plain text field: the caller fills it with SetText, runs it, and reads Text
 * back if it was accepted.
 */
#include "ui/ExclusionsFrm.h"

#include "ui_ExclusionsFrm.h"

#include <QShortcut>

TExclusionsForm::TExclusionsForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TExclusionsForm>())
{
    ui->setupUi(this);
    // Return adds a line to the list; Ctrl+Return confirms it.
    for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        connect(new QShortcut(key, this), &QShortcut::activated, this, &QDialog::accept);
    }
}

// Defined here, where the Ui class is complete; the header only declares it, and the unique_ptr
// could not delete it there.
TExclusionsForm::~TExclusionsForm() = default;

QString TExclusionsForm::Text() const
{
    return ui->edExclusions->toPlainText();
}

void TExclusionsForm::SetText(const QString& text)
{
    ui->edExclusions->setPlainText(text);
}
