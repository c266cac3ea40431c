#include "ui/AboutFrm.h"

#include "core/base/Version.h"
#include "ui_AboutFrm.h"

#include <QIcon>

TAboutForm::TAboutForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TAboutForm>())
{
    ui->setupUi(this);
    FormCreate();
}

TAboutForm::~TAboutForm() = default;

void TAboutForm::FormCreate()
{
    ui->Image1->setPixmap(QIcon(QStringLiteral(":/vorlix.svg")).pixmap(32, 32));
    ui->lbVersion->setText(QStringLiteral("Версия программы: ") + GetFileVersionText());
    // A fixed-size dialog does not ask a wrapped label how tall it gets at its width.
    ui->Label1->setMinimumHeight(ui->Label1->heightForWidth(ui->Label1->minimumWidth()));
}

QString GetFileVersionText()
{
    return QString::fromLatin1(vorlix::kVersion);
}
