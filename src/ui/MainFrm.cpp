#include "ui/MainFrm.h"

#include "core/Errors.h"
#include "core/Export.h"
#include "core/ImportRun.h"
#include "core/Settings.h"
#include "core/Version.h"
#include "ui/AboutFrm.h"
#include "ui/ProcessFrm.h"
#include "ui/SettingsFrm.h"
#include "ui/UserDialogs.h"
#include "ui_MainFrm.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QUrl>

static void InitResources()
{
    Q_INIT_RESOURCE(vorlix);
}

namespace {
const QString kGoodCaption = QStringLiteral("Хорошие адреса");
const QString kBadCaption = QStringLiteral("Плохие адреса");

std::string LocalPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}
} // namespace

TMainForm::TMainForm(TUserDialogs& dialogs, QString iniPath, QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TMainForm>())
    , FDialogs(dialogs)
    , FIniPath(std::move(iniPath))
{
    InitResources();
    ui->setupUi(this);
    ui->lbGood->setModel(&FGoodModel);
    ui->lbBad->setModel(&FBadModel);
    CreateStatusLine();
    ConnectActions();
    FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::CreateStatusLine()
{
    FStatusLine = new QLabel(ui->sbMain);
    FStatusLine->setObjectName(QStringLiteral("lbStatus"));
    ui->sbMain->addWidget(FStatusLine, 1);
}

void TMainForm::ConnectActions()
{
    const std::pair<QAction*, void (TMainForm::*)()> handlers[] = {
        {ui->acFromFile, &TMainForm::acFromFileExecute}, {ui->acFromFolder, &TMainForm::acFromFolderExecute},
        {ui->acFromBufer, &TMainForm::acFromBuferExecute}, {ui->acToFile, &TMainForm::acToFileExecute},
        {ui->acToBufer, &TMainForm::acToBuferExecute},     {ui->acSettings, &TMainForm::acSettingsExecute},
        {ui->acHomePage, &TMainForm::acHomePageExecute},   {ui->acAbout, &TMainForm::acAboutExecute},
    };
    for (const auto& [action, handler] : handlers) {
        connect(action, &QAction::triggered, this, [this, handler = handler] { Guarded([&] { (this->*handler)(); }); });
    }
    connect(ui->pcMain, &QTabWidget::currentChanged, this, &TMainForm::pcMainChange);
}

void TMainForm::FormCreate()
{
    ui->pcMain->setCurrentIndex(0);
    UpdateActions();
    LoadSettings();
}

template <typename Handler>
void TMainForm::Guarded(Handler handler)
{
    try {
        handler();
    } catch (const std::exception& failure) {
        ReportError(FDialogs, this, failure);
    }
}

void TMainForm::acFromFileExecute()
{
    const QStringList files = FDialogs.OpenFiles(this);
    if (files.isEmpty()) return;
    FImport.FFiles.clear();
    for (const QString& file : files) FImport.FFiles.push_back(LocalPath(file));
    FImport.FSource = vorlix::ImportSource::isFiles;
    RunImport();
}

void TMainForm::acFromFolderExecute()
{
    if (!BrowseFolder()) return;
    FImport.FSource = vorlix::ImportSource::isFolder;
    RunImport();
}

bool TMainForm::BrowseFolder()
{
    const QString folder = FDialogs.ChooseFolder(this);
    if (folder.isEmpty()) return false;
    FImport.FFolder = LocalPath(folder);
    return true;
}

void TMainForm::acFromBuferExecute()
{
    FImport.FSource = vorlix::ImportSource::isClipboard;
    FImport.FClipboardText = QGuiApplication::clipboard()->text().toStdString();
    RunImport();
}

void TMainForm::RunImport()
{
    vorlix::ImportRun run(FGood, FBad);
    {
        TProcessForm dialog(run, FImport, FDialogs, this);
        dialog.exec();
    }
    FImport.FClipboardText.clear();
    FNewCount = run.NewCount();
    UpdateTabCaptions();
    FGoodModel.Refresh();
    FBadModel.Refresh();
    ShowStatus(QStringLiteral(" Импорт завершен, найдено %1 новых адресов.").arg(FNewCount));
    UpdateActions();
}

void TMainForm::UpdateTabCaptions()
{
    const auto caption = [](const QString& name, std::size_t count) {
        return QStringLiteral("%1 (%2)").arg(name).arg(static_cast<qulonglong>(count));
    };
    ui->pcMain->setTabText(ui->pcMain->indexOf(ui->tsBad), caption(kBadCaption, FBad.Count()));
    ui->pcMain->setTabText(ui->pcMain->indexOf(ui->tsGood), caption(kGoodCaption, FGood.Count()));
}

void TMainForm::acToFileExecute()
{
    const QString path = FDialogs.SaveFile(this, GoodTabActive() ? kGoodCaption : kBadCaption);
    if (path.isEmpty()) return;
    vorlix::WriteExportFile(LocalPath(path), ActiveList(), FSeparator);
    ShowStatus(QStringLiteral("В файл сохранено %1 адресов").arg(static_cast<qulonglong>(ActiveList().Count())));
}

void TMainForm::acToBuferExecute()
{
    const std::string text = vorlix::ClipboardExportText(ActiveList(), FSeparator);
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    ShowStatus(QStringLiteral("В буфер скопировано %1 адресов").arg(static_cast<qulonglong>(ActiveList().Count())));
}

void TMainForm::acSettingsExecute()
{
    TSettingsForm dialog(this);
    dialog.SetSeparator(QString::fromStdString(FSeparator));
    if (dialog.exec() != QDialog::Accepted || dialog.Separator().isEmpty()) return;
    FSeparator = vorlix::FirstCharacter(dialog.Separator().toStdString());
    SaveSettings();
}

void TMainForm::acHomePageExecute()
{
    FDialogs.OpenUrl(QUrl(QString::fromLatin1(vorlix::kHomePage)));
}

void TMainForm::acAboutExecute()
{
    TAboutForm dialog(this);
    dialog.exec();
}

void TMainForm::pcMainChange()
{
    UpdateActions();
}

bool TMainForm::GoodTabActive() const
{
    return ui->pcMain->currentIndex() == 0;
}

const vorlix::AddressList& TMainForm::ActiveList() const
{
    return GoodTabActive() ? FGood : FBad;
}

void TMainForm::UpdateActions()
{
    const bool any = ActiveList().Count() > 0;
    ui->acToFile->setEnabled(any);
    ui->acToBufer->setEnabled(any);
}

void TMainForm::ShowStatus(const QString& text)
{
    FStatusLine->setText(text);
}

void TMainForm::LoadSettings()
{
    FSeparator = vorlix::LoadSettings(LocalPath(FIniPath));
}

void TMainForm::SaveSettings()
{
    QDir().mkpath(QFileInfo(FIniPath).absolutePath());
    vorlix::SaveSettings(LocalPath(FIniPath), FSeparator);
}
