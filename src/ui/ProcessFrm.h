#pragma once

#include "core/ImportRun.h"

#include <QDialog>
#include <QTimer>

#include <memory>
#include <thread>

namespace Ui {
class TProcessForm;
}

class TUserDialogs;

// The modal dialog an import runs in. Shortly after it shows, it starts the
// run on a worker thread and shows the run's source and counters until the
// run ends, offering Pause and Cancel. It closes when the run has stopped.
class TProcessForm final : public QDialog {
    Q_OBJECT
public:
    TProcessForm(vorlix::ImportRun& run, const vorlix::ImportRequest& request, TUserDialogs& dialogs,
                 QWidget* parent);
    ~TProcessForm() override;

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
    void RunEnded(const QString& failure);

    std::unique_ptr<Ui::TProcessForm> ui;
    vorlix::ImportRun& FRun;
    const vorlix::ImportRequest& FRequest;
    TUserDialogs& FDialogs;
    QTimer tmr;
    QTimer FRefresh;
    std::thread FWorker;
    QString FSourceShown;
};
