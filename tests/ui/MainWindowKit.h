#pragma once

#include "FakeDialogs.h"
#include "TempDir.h"
#include "ui/MainFrm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QTableView>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

namespace kit {
// Runs `step` on the next modal dialog of class `className` once it shows;
// the caller then starts what opens it. When a check inside `step` fails,
// the dialog is dismissed (a held import is cancelled), so that the test
// fails instead of waiting for ever.
inline void OnModal(const char* className, std::function<void(QWidget*)> step)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, className, step] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->inherits(className) || !modal->isVisible()) return;
        poll->stop();
        step(modal);
        if (QTest::currentTestFailed()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        }
        poll->deleteLater();
    });
    poll->start(5);
}

inline QString Text(QWidget* parent, const char* name)
{
    return parent->findChild<QLabel*>(name)->text();
}

inline void Click(QWidget* parent, const char* name)
{
    QTest::mouseClick(parent->findChild<QPushButton*>(name), Qt::LeftButton);
}

// `lines` lines, each with one new good address: large enough to take many reads.
inline std::string LargeText(int lines)
{
    std::string text;
    for (int i = 0; i < lines; ++i) {
        const std::string number = std::to_string(i);
        text.append("line ").append(number).append(" u").append(number).append("@big.example\n");
    }
    return text;
}
} // namespace kit

// The real main window with fake dialogs and a fresh folder, and the steps
// the window tests take on it.
class TMainWindowKit {
protected:
    void SetUpKit()
    {
        dir = std::make_unique<TempDir>();
        dialogs = std::make_unique<TFakeDialogs>();
    }
    void TearDownKit()
    {
        window.reset();
        dialogs.reset();
        dir.reset();
    }

    std::unique_ptr<TempDir> dir;
    std::unique_ptr<TFakeDialogs> dialogs;
    std::unique_ptr<TMainForm> window;

    QString IniPath() const { return QString::fromStdString(*dir / "config/Vorlix.ini"); }
    void Open()
    {
        window = std::make_unique<TMainForm>(*dialogs, IniPath());
        window->show();
    }
    QAction* Action(const char* name) { return window->findChild<QAction*>(name); }
    QTabWidget* Tabs() { return window->findChild<QTabWidget*>("pcMain"); }
    QString Status() { return kit::Text(window.get(), "lbStatus"); }
    QStringList Rows(const char* view)
    {
        QStringList rows;
        const QAbstractItemModel* model = window->findChild<QTableView*>(view)->model();
        for (int i = 0; i < model->rowCount(); ++i) rows.append(model->index(i, 0).data().toString());
        return rows;
    }
    void ImportClipboard(const QString& text)
    {
        QGuiApplication::clipboard()->setText(text);
        Action("acFromBufer")->trigger();
    }
    void ImportFiles(const QStringList& files)
    {
        dialogs->nextFiles = files;
        Action("acFromFile")->trigger();
    }
    // Imports `copies` times a file of 300,000 good addresses; Pause is
    // pressed as soon as the dialog shows, and `whileHeld` runs once the run
    // has found its first addresses and holds.
    void ImportLargeFileHeld(int copies, std::function<void(QWidget*)> whileHeld)
    {
        const QString file = QString::fromStdString(dir->Write("large.txt", kit::LargeText(300'000)));
        Open();
        kit::OnModal("TProcessForm", [whileHeld](QWidget* dialog) {
            kit::Click(dialog, "btnPause");
            QTRY_VERIFY(kit::Text(dialog, "lbGoodAddr") != QStringLiteral("0"));
            whileHeld(dialog);
        });
        ImportFiles(QList<QString>(copies, file));
    }
};
