#pragma once

#include "core/run/ImportRequest.h"

#include <QDialog>
#include <QTimer>

#include <memory>
#include <thread>

namespace Ui {
class TProcessForm;
}

namespace vorlix {
class ImportRun;
}

class TUserDialogs;

// The modal dialog an import runs in. Shortly after it shows, it starts the
// run on a worker thread and shows the run's source and counters until the
// run ends, offering Pause and Cancel. It closes when the run has stopped.
class TProcessForm final : public QDialog {
    Q_OBJECT
public:
    // The worker reads its own copy of `request`; a clipboard import's text
    // comes as `clipboardText`, turned into the engine's form by the worker.
    TProcessForm(vorlix::ImportRun& run, vorlix::ImportRequest request, QString clipboardText, TUserDialogs& dialogs,
                 QWidget* parent);
    ~TProcessForm() override;

    // How the run ended, once the dialog has closed; Stopped also when it never started.
    vorlix::RunOutcome Outcome() const { return FOutcome; }
    // The run the dialog shows.
    const vorlix::ImportRun& Run() const { return FRun; }

public slots:
    // Esc and Cancel: a running import is stopped, and the dialog closes once it has.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void tmrTimer();
    void btnPauseClick();
    void nbtCancelClick();
    void RefreshLabels();
    void RefreshFileProgress();
    void RunEnded(vorlix::RunOutcome outcome, const QString& failure);

    std::unique_ptr<Ui::TProcessForm> ui;
    vorlix::ImportRun& FRun;
    vorlix::ImportRequest FRequest; // the worker's from the start of the run
    QString FClipboardText;
    vorlix::RunOutcome FOutcome = vorlix::RunOutcome::Stopped;
    TUserDialogs& FDialogs;
    QTimer tmr;
    QTimer FRefresh;
    std::thread FWorker;
    QString FSourceShown;
};
