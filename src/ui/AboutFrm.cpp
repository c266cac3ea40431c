#include "ui/AboutFrm.h"

#include "core/Version.h"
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
}

QString GetFileVersionText()
{
    return QString::fromLatin1(vorlix::kVersion);
}
