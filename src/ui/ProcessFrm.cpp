#include "ui/ProcessFrm.h"
#include "ui/AddressListModel.h"
#include "ui/GuardedApplication.h"

#include "core/base/Errors.h"
#include "core/run/ImportRun.h"
#include "ui/UserDialogs.h"
#include "ui_ProcessFrm.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLocale>

#include <algorithm>

namespace {
constexpr int kStartDelayMs = 100;
constexpr int kRefreshMs = 50;
// A file this large shows how far into it the run is.
constexpr std::int64_t kLargeFile = 1 << 20;

QString Megabytes(std::int64_t bytes)
{
    return QLocale(QLocale::Russian).toString(static_cast<double>(bytes) / (1 << 20), 'f', 1);
}
} // namespace

TProcessForm::TProcessForm(vorlix::ImportRun& run, vorlix::ImportRequest request, QString clipboardText,
                           TUserDialogs& dialogs, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TProcessForm>())
    , FRun(run)
    , FRequest(std::move(request))
    , FClipboardText(std::move(clipboardText))
    , FDialogs(dialogs)
{
    ui->setupUi(this);
    for (QWidget* row : {static_cast<QWidget*>(ui->Label5), static_cast<QWidget*>(ui->lbFileRead)}) {
        QSizePolicy policy = row->sizePolicy();
        policy.setRetainSizeWhenHidden(true); // the dialog keeps its size as the row comes and goes
        row->setSizePolicy(policy);
        row->hide();
    }
    // The focus is shown from the start, so that a keyboard user sees where Space goes.
    setAttribute(Qt::WA_KeyboardFocusChange);
    // No minimise button: the dialog must not vanish on its own while it holds the program.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    tmr.setSingleShot(true);
    tmr.setInterval(kStartDelayMs);
    FRefresh.setInterval(kRefreshMs);
    connect(&tmr, &QTimer::timeout, this, &TProcessForm::tmrTimer);
    connect(&FRefresh, &QTimer::timeout, this, &TProcessForm::RefreshLabels);
    connect(ui->btnPause, &QPushButton::clicked, this, &TProcessForm::btnPauseClick);
    connect(ui->nbtCancel, &QPushButton::clicked, this, &TProcessForm::nbtCancelClick);
}

TProcessForm::~TProcessForm()
{
    if (FWorker.joinable()) {
        FRun.Cancel();
        FWorker.join();
    }
}

void TProcessForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous() && !FWorker.joinable() && !tmr.isActive()) FormShow();
}

void TProcessForm::FormShow()
{
    ui->lbFiles->setText(QStringLiteral("0"));
    ui->lbGoodAddr->setText(QStringLiteral("0"));
    ui->lbBadAddr->setText(QStringLiteral("0"));
    ui->btnPause->setText(QStringLiteral("Пауза"));
    ui->btnPause->setFocus(Qt::TabFocusReason);
    tmr.start();
}

void TProcessForm::tmrTimer()
{
    FRefresh.start();
    FWorker = std::thread([this] {
        QString failure;
        vorlix::RunOutcome outcome = vorlix::RunOutcome::Stopped;
        try {
            if (FRequest.FSource == vorlix::ImportSource::isClipboard) {
                FRequest.FClipboardText = std::exchange(FClipboardText, QString()).toStdString();
            }
            outcome = FRun.Run(FRequest);
            FRequest.FClipboardText = std::string(); // the text's memory goes back at once
        } catch (const std::exception& error) {
            failure = TGuardedApplication::FailureText(error);
        } catch (...) {
            failure = TGuardedApplication::kUnknownFailureText;
        }
        QMetaObject::invokeMethod(
            this, [this, outcome, failure] { RunEnded(outcome, failure); }, Qt::QueuedConnection);
    });
}

void TProcessForm::RunEnded(vorlix::RunOutcome outcome, const QString& failure)
{
    FWorker.join();
    FRefresh.stop();
    RefreshLabels();
    FOutcome = outcome;
    if (failure.isEmpty()) {
        QDialog::reject();
        return;
    }
    // The dialog stays open after a failure, until the user presses Cancel.
    FDialogs.ShowError(this, failure);
}

void TProcessForm::RefreshLabels()
{
    ui->lbFiles->setText(QString::number(FRun.FileCount()));
    ui->lbGoodAddr->setText(QString::number(FRun.GoodCount()));
    ui->lbBadAddr->setText(QString::number(FRun.BadCount()));
    const QString source = TAddressListModel::ReadingSourceText(FRun.SourceName());
    if (source != FSourceShown) {
        FSourceShown = source;
        ui->lbFrom->setToolTip(source);
        // Long names inside archives keep both ends: the archive and the entry.
        ui->lbFrom->setText(ui->lbFrom->fontMetrics().elidedText(source, Qt::ElideMiddle, ui->lbFrom->width()));
    }
    RefreshFileProgress();
}

void TProcessForm::RefreshFileProgress()
{
    const std::int64_t size = FRun.CurrentFileSize();
    const bool large = size >= kLargeFile;
    ui->Label5->setVisible(large);
    ui->lbFileRead->setVisible(large);
    if (!large) return;
    const std::int64_t read = std::min(FRun.CurrentFileRead(), size);
    ui->lbFileRead->setText(QStringLiteral("%1 из %2 МБ (%3 %)")
                                .arg(Megabytes(read), Megabytes(size))
                                .arg(read * 100 / size));
}

void TProcessForm::btnPauseClick()
{
    FRun.SetPaused(!FRun.Paused());
    ui->btnPause->setText(FRun.Paused() ? QStringLiteral("Продолжить") : QStringLiteral("Пауза"));
}

void TProcessForm::nbtCancelClick()
{
    reject();
}

void TProcessForm::reject()
{
    if (FWorker.joinable()) {
        FRun.Cancel();
        return;
    }
    tmr.stop();
    QDialog::reject();
}

// The close box is Cancel: the run stops, and the dialog closes once it has.
void TProcessForm::closeEvent(QCloseEvent* event)
{
    if (FWorker.joinable()) {
        FRun.Cancel();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
