#include "MainWindowKit.h"
#include "core/base/Version.h"
#include "core/run/ImportRun.h"
#include "ui/BusyWork.h"
#include "ui/ProcessFrm.h"

#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

#include <atomic>
#include <functional>
#include <future>
#include <stdexcept>
#include <sys/stat.h>

using namespace kit;

class MainFrmTest : public QObject, protected TMainWindowKit {
    Q_OBJECT

private slots:
    void init() { SetUpKit(); }
    void cleanup() { TearDownKit(); }

    void startsOnTheGoodTabWithExportsDisabled()
    {
        Open();
        QCOMPARE(Tabs()->currentIndex(), 0);
        QCOMPARE(Tabs()->tabText(0), QStringLiteral("Хорошие адреса"));
        QCOMPARE(Tabs()->tabText(1), QStringLiteral("Плохие адреса"));
        // Exporting needs rows in the visible list, while importing is possible from the start.
        QVERIFY(!Action("acToFile")->isEnabled());
        QVERIFY(!Action("acToBufer")->isEnabled());
        QVERIFY(Action("acFromFile")->isEnabled());
        QCOMPARE(Status(), QString());
        QCOMPARE(Action("acFromFile")->toolTip(), QStringLiteral("Импорт адресов из файла"));
        QVERIFY(!Action("acToBufer")->icon().pixmap(32, 32).isNull());
    }

    void clipboardImportFillsTabsCaptionsAndStatus()
    {
        Open();
        ImportClipboard(QStringLiteral("to: ann@example.org, bob@example.net\nann@example.org x@y"));
        QCOMPARE(Rows("lbGood"), (QStringList{"ann@example.org", "bob@example.net"}));
        QCOMPARE(Rows("lbBad"), (QStringList{"x@y"}));
        QCOMPARE(Tabs()->tabText(0), QStringLiteral("Хорошие адреса (2)"));
        QCOMPARE(Tabs()->tabText(1), QStringLiteral("Плохие адреса (1)"));
        QCOMPARE(Status(), QStringLiteral(" Импорт завершен, найдено 3 новых адресов."));
        QVERIFY(Action("acToFile")->isEnabled());
    }

    void secondImportShowsTotalsInCaptionsAndItsOwnCountInStatus()
    {
        Open();
        ImportFiles({QString::fromStdString(dir->Write("one.txt", "a@b.cd c@d.ef e@f.gh"))});
        ImportFiles({QString::fromStdString(dir->Write("two.txt", "a@b.cd i@j.kl m@n.op q@")),
                     QString::fromStdString(*dir / "missing.txt")});
        QCOMPARE(Tabs()->tabText(0), QStringLiteral("Хорошие адреса (5)"));
        QCOMPARE(Tabs()->tabText(1), QStringLiteral("Плохие адреса (1)"));
        QCOMPARE(Status(), QStringLiteral(" Импорт завершен, найдено 3 новых адресов."));
        QCOMPARE(Rows("lbGood").last(), QStringLiteral("m@n.op"));
    }

    void folderImportWalksTheTree()
    {
        dir->Write("tree/a.txt", "top@tree.org");
        // Two levels down, so a walk that looked only into direct subfolders would miss it.
        dir->Write("tree/sub/deeper/b.txt", "deep@tree.org");
        dialogs->nextFolder = QString::fromStdString(*dir / "tree");
        Open();
        Action("acFromFolder")->trigger();
        QCOMPARE(Rows("lbGood").size(), 2);
        QCOMPARE(Status(), QStringLiteral(" Импорт завершен, найдено 2 новых адресов."));
    }

    // The fake's answers are empty by default, which is what a cancelled choice returns. Even the
    // status line has to stay empty.
    void cancelledChoiceStartsNoImport()
    {
        Open();
        Action("acFromFile")->trigger();
        Action("acFromFolder")->trigger();
        QCOMPARE(Status(), QString());
        QCOMPARE(Tabs()->tabText(0), QStringLiteral("Хорошие адреса"));
    }

    void exportActionsFollowTheVisibleTab()
    {
        Open();
        // The one address goes to the bad list, so the good tab in front has nothing to export
        // until the tabs are switched.
        ImportClipboard(QStringLiteral("only@bad"));
        QVERIFY(!Action("acToFile")->isEnabled());
        Tabs()->setCurrentIndex(1);
        QVERIFY(Action("acToFile")->isEnabled());
        QVERIFY(Action("acToBufer")->isEnabled());
        Tabs()->setCurrentIndex(0);
        QVERIFY(!Action("acToBufer")->isEnabled());
    }

    void exportsJoinBySemicolonByDefault()
    {
        Open();
        ImportClipboard(QStringLiteral("a@b.c d@e.f"));
        dialogs->nextSavePath = QString::fromStdString(*dir / "out.txt");
        Action("acToFile")->trigger();
        QCOMPARE(QString::fromStdString(ReadFile(*dir / "out.txt")), QStringLiteral("a@b.c;d@e.f"));
        QCOMPARE(Status(), QStringLiteral("В файл сохранено 2 адресов"));
        // The proposed name is the tab's caption without the count that the tab itself shows by
        // now.
        QCOMPARE(dialogs->proposedNames, QStringList{QStringLiteral("Хорошие адреса")});
        Action("acToBufer")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a@b.c;d@e.f"));
        QCOMPARE(Status(), QStringLiteral("В буфер скопировано 2 адресов"));
    }

    void exportsWithAStoredDotSeparator()
    {
        // Written before the window opens, so that the window starts with the dot as its
        // separator.
        dir->Write("config/Vorlix.ini", "[Export]\r\nSeparator=.\r\n");
        Open();
        ImportClipboard(QStringLiteral("a@b.c d@e.f bad@"));
        dialogs->nextSavePath = QString::fromStdString(*dir / "out.txt");
        Action("acToFile")->trigger();
        // The file gets the addresses joined as they are, even though the dot also occurs inside
        // them.
        QCOMPARE(QString::fromStdString(ReadFile(*dir / "out.txt")), QStringLiteral("a@b.c.d@e.f"));
        Action("acToBufer")->trigger();
        // For the clipboard, addresses containing the separator are put in quotes. With the
        // default semicolon no address here contains it, and none is quoted.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("\"a@b.c\".\"d@e.f\""));
        Tabs()->setCurrentIndex(1);
        Action("acToFile")->trigger();
        QCOMPARE(dialogs->proposedNames.last(), QStringLiteral("Плохие адреса"));
    }

    void failedExportIsReportedAndLeavesTheStatus()
    {
        Open();
        ImportClipboard(QStringLiteral("a@b.c"));
        const QString before = Status();
        // The folders do not exist, so the dialog yields a path but the export cannot create the
        // file.
        dialogs->nextSavePath = QString::fromStdString(*dir / "no/such/folder/out.txt");
        Action("acToFile")->trigger();
        QCOMPARE(dialogs->errors, QStringList{QStringLiteral("File not found.")});
        // The line still tells of the import; a failed export must not claim a number of saved
        // addresses.
        QCOMPARE(Status(), before);
    }

    void pauseHoldsTheRunAndContinueFinishesIt()
    {
        bool held = false;
        ImportLargeFileHeld(1, [&](QWidget* dialog) {
            QCOMPARE(dialog->findChild<QPushButton*>("btnPause")->text(), QStringLiteral("Продолжить"));
            // The run reaches its hold, and the dialog shows all it found before it.
            const vorlix::ImportRun& run = qobject_cast<TProcessForm*>(dialog)->Run();
            // Pressing Pause does not stop the run at that instant. Both waits keep the event loop
            // turning, so the dialog can catch up with the run's final count.
            QTRY_VERIFY(run.Held());
            const QString heldAt = QString::number(run.GoodCount());
            QTRY_COMPARE(Text(dialog, "lbGoodAddr"), heldAt);
            // A count of 300000 would mean that the run had found everything before it held, and
            // the test would say nothing about pausing.
            held = run.Held() && heldAt != QStringLiteral("300000");
            QCOMPARE(Text(dialog, "lbFrom"), QStringLiteral("large.txt"));
            Click(dialog, "btnPause");
            QCOMPARE(dialog->findChild<QPushButton*>("btnPause")->text(), QStringLiteral("Пауза"));
        });
        QVERIFY(held);
        // All addresses are there, so none was lost or listed twice across the pause.
        QCOMPARE(Rows("lbGood").size(), 300'000);
        QCOMPARE(Status(), QStringLiteral(" Импорт завершен, найдено 300000 новых адресов."));
    }

    void cancelStopsTheRunAndKeepsWhatWasFound()
    {
        // Both copies hold the same addresses, so the second adds none, but it leaves more work
        // for the cancel to cut short.
        ImportLargeFileHeld(2, [](QWidget* dialog) { Click(dialog, "nbtCancel"); });
        const int found = Rows("lbGood").size();
        QVERIFY(found > 0 && found < 300'000);
        // The word is cut off here because its ending changes with the count, which is not known
        // beforehand.
        QVERIFY(Status().startsWith(QStringLiteral(" Импорт прерван, найден")));
        QVERIFY(Status().contains(QStringLiteral(" %1 ").arg(found)));
        QCOMPARE(Tabs()->tabText(0), QStringLiteral("Хорошие адреса (%1)").arg(found));
    }

    void escapeStopsTheRunLikeCancel()
    {
        // The key goes to the dialog itself, not to a button.
        ImportLargeFileHeld(1, [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
        QVERIFY(Rows("lbGood").size() < 300'000);
    }

    void cancelEndsTheWaitForAPipeNamedByTheUser()
    {
        const std::string fifo = *dir / "p";
        // Opening a pipe for reading normally blocks until somebody opens it for writing. Nobody
        // does here, so only the cancel can end the wait.
        QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
        Open();
        OnModal("TProcessForm", [](QWidget* dialog) {
            // Waits until the dialog names the pipe, so that the cancel comes when the run has got
            // to it.
            QTRY_COMPARE(Text(dialog, "lbFrom"), QStringLiteral("p"));
            Click(dialog, "nbtCancel");
        });
        ImportFiles({QString::fromStdString(fifo)});
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(Rows("lbGood").size(), 0);
    }

    // The close box is Cancel, running or paused: the run stops, what it
    // found is kept, and the dialog closes once the run has ended.
    void closeBoxCancelsTheRun()
    {
        for (const bool paused : {true, false}) {
            ImportLargeFileHeld(1, [paused](QWidget* dialog) {
                // The helper has already pressed Pause, so a second press lets the run go on, and
                // the box is closed while it works.
                if (!paused) Click(dialog, "btnPause");
                dialog->close();
            });
            const int found = Rows("lbGood").size();
            QVERIFY(found > 0 && found < 300'000);
            QVERIFY(Status().startsWith(QStringLiteral(" Импорт прерван")));
            QVERIFY(QApplication::activeModalWidget() == nullptr);
            // The next round opens a window of its own; this one and its list have to be gone by
            // then.
            window.reset();
        }
    }

    void clipboardOfOneHundredMegabytesImportsWhileTheWindowRepaints()
    {
        QString text;
        text.reserve(100'000'000);
        for (int i = 0; text.size() < 100'000'000; ++i) {
            // One arg() fills both places of %1, so every line carries a different address and
            // none is dropped as a duplicate.
            text += QStringLiteral("line %1 of the huge clipboard, person%1@hundred.example\n").arg(i);
        }
        // One address a line makes the number of line breaks the number of rows to expect.
        const int lines = static_cast<int>(text.count(QLatin1Char('\n')));
        Open();
        int ticksDuringRun = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] {
            // Counts only while the progress dialog is up. A blocked event loop fires no timer, so
            // ticks here show that the window could repaint during the import.
            if (QApplication::activeModalWidget() != nullptr) ++ticksDuringRun;
        });
        ticker.start(10);
        ImportClipboard(text);
        QCOMPARE(Rows("lbGood").size(), lines);
        QVERIFY2(ticksDuringRun >= 3, "the event loop must keep running during the import");
    }

    void settingsOkStoresTheSeparatorAndUsesItAtOnce()
    {
        Open();
        OnModal("TSettingsForm", [](QWidget* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>("edSep");
            QCOMPARE(edit->text(), QStringLiteral(";"));
            edit->clear();
            // Typed key by key, as a user would: the field takes the comma and refuses the second
            // character.
            QTest::keyClicks(edit, QStringLiteral(",|"));
            QCOMPARE(edit->text(), QStringLiteral(","));
            Click(dialog, "btnOk");
        });
        Action("acSettings")->trigger();
        QCOMPARE(QString::fromStdString(ReadFile(IniPath().toStdString())), QStringLiteral("[Export]\r\nSeparator=,\r\n"));
        ImportClipboard(QStringLiteral("a@b.c d@e.f"));
        Action("acToBufer")->trigger();
        // The same window uses the comma without being reopened.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a@b.c,d@e.f"));
    }

    // First a changed separator is cancelled, then an empty one is confirmed. Neither may create
    // the settings file or replace the semicolon, but only the second is told in the status line.
    void settingsCancelOrEmptyChangeNothing()
    {
        Open();
        OnModal("TSettingsForm", [](QWidget* dialog) {
            dialog->findChild<QLineEdit*>("edSep")->setText(QStringLiteral("#"));
            Click(dialog, "btnCancel");
        });
        Action("acSettings")->trigger();
        OnModal("TSettingsForm", [](QWidget* dialog) {
            dialog->findChild<QLineEdit*>("edSep")->clear();
            Click(dialog, "btnOk");
        });
        Action("acSettings")->trigger();
        QCOMPARE(Status(), QStringLiteral("Разделитель не изменён: поле было пустым."));
        QVERIFY(!QFile::exists(IniPath()));
        ImportClipboard(QStringLiteral("a@b.c d@e.f"));
        Action("acToBufer")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a@b.c;d@e.f"));
    }

    void unwritableSettingsAreReportedButTheSeparatorHolds()
    {
        // A plain file takes the name of the settings folder, so config/Vorlix.ini cannot be
        // created. Unlike removed write permission, this also stops root.
        const std::string blocker = dir->Write("config", "a file where the folder should be");
        Open();
        OnModal("TSettingsForm", [](QWidget* dialog) {
            dialog->findChild<QLineEdit*>("edSep")->setText(QStringLiteral("|"));
            Click(dialog, "btnOk");
        });
        Action("acSettings")->trigger();
        QCOMPARE(dialogs->errors, QStringList{QStringLiteral("Unable to write to %1.").arg(IniPath())});
        ImportClipboard(QStringLiteral("a@b.c d@e.f"));
        Action("acToBufer")->trigger();
        // The new separator stays in use for this window although it could not be stored.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a@b.c|d@e.f"));
    }

    void aboutShowsTheVersion()
    {
        Open();
        // The label dies with the dialog, so its text is copied before the click that closes it.
        QString version;
        OnModal("TAboutForm", [&](QWidget* dialog) {
            version = Text(dialog, "lbVersion");
            Click(dialog, "btClose");
        });
        Action("acAbout")->trigger();
        QCOMPARE(version, QStringLiteral("Версия программы: 1.0.0.0"));
    }

    // Work off the window holds what the user does until it ends: typing
    // and a close asked for meanwhile change nothing; a failure of the work
    // comes back on the window's thread.
    void workOffTheWindowHoldsInputAndClosingUntilItEnds()
    {
        Open();
        auto* filter = window->findChild<QLineEdit*>("edFilter");
        RunOffTheWindow(*window, QStringLiteral("занят"), [&] {
            std::promise<void> delivered;
            QMetaObject::invokeMethod(
                window.get(),
                [&] {
                    QTest::keyClicks(filter, QStringLiteral("x"));
                    window->close();
                    delivered.set_value();
                },
                Qt::QueuedConnection);
            delivered.get_future().wait();
        });
        QCOMPARE(filter->text(), QString());
        QVERIFY(window->isVisible());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 RunOffTheWindow(*window, QString(), [] { throw std::runtime_error("failed"); }));
    }

    // Escape, or the Cancel button shown with the busy sign, cancels work
    // that may be cancelled; the button is gone once the work has ended.
    void cancellableWorkEndsOnEscapeOrItsButton()
    {
        Open();
        const auto cancelledBy = [&](const std::function<void()>& cancel) {
            bool cancelledSeen = false;
            RunCancellableOffTheWindow(*window, QStringLiteral("занят"), [&](const std::atomic<bool>& cancelled) {
                QMetaObject::invokeMethod(window.get(), cancel, Qt::QueuedConnection);
                cancelled.wait(false);
                cancelledSeen = cancelled;
            });
            return cancelledSeen;
        };
        QVERIFY(cancelledBy([&] { QTest::keyClick(window->findChild<QLineEdit*>("edFilter"), Qt::Key_Escape); }));
        bool buttonShown = false;
        QVERIFY(cancelledBy([&] {
            auto* button = window->findChild<QPushButton*>("btBusyCancel");
            buttonShown = QTest::qWaitFor([&] { return button->isVisible(); });
            if (buttonShown) {
                QTest::mouseClick(button, Qt::LeftButton);
            } else {
                button->click(); // ends the work all the same
            }
        }));
        QVERIFY(buttonShown);
        QCOMPARE(window->findChild<QPushButton*>("btBusyCancel"), nullptr);
    }

    // The page opened is the program's own, there beside it.
    void homePageOpensTheInstalledDocumentation()
    {
        Open();
        Action("acHomePage")->trigger();
        QCOMPARE(dialogs->openedUrls.size(), 1);
        const QUrl page = dialogs->openedUrls.front();
        QVERIFY(page.isLocalFile());
        QVERIFY2(page.toLocalFile().endsWith(QStringLiteral("/doc/vorlix/index.html")), qPrintable(page.toString()));
        QFile file(page.toLocalFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("<h1>Vorlix</h1>"));
    }
};

// Supplies main() with the application object that widgets need. The .moc include below has to
// stay, because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(MainFrmTest)
#include "MainFrmTest.moc"
