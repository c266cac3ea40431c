// What a desktop user expects beyond the first version: no lost work, drops
// and command-line paths, shortcuts, a filter, copy, delete and clear, and a
// window that remembers itself.
#include "ArchiveFixture.h"
#include "MainWindowKit.h"
#include "ui/Translations.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include <csignal>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace kit;

// Drives the program's main window the way a user would, by triggering its actions, sending it
// drag events, typing a filter and clicking headers, then reads back rows, labels, files and
// questions. The kit it inherits holds the window, the scripted dialogs and a scratch folder, set
// up and taken down around each test. A test sets the dialogs' next answers before the step that
// asks, and hooks a modal dialog before the action that opens it. A changed filter is awaited with
// QTRY_COMPARE before anything relies on the rows shown.
class ConveniencesTest : public QObject, protected TMainWindowKit {
    Q_OBJECT

private:
    // Looks the table up by object name and gives null when there is none; the callers use the
    // result unchecked, so a renamed view stops the tests here.
    QTableView* View(const char* name) { return window->findChild<QTableView*>(name); }
    // Rows are counted in the view as it stands, after filter and sort, not in import order. The
    // old selection is cleared first because Select only adds to it.
    void Select(const char* view, const QList<int>& rows)
    {
        QItemSelectionModel* selection = View(view)->selectionModel();
        selection->clear();
        for (int row : rows) selection->select(View(view)->model()->index(row, 0), QItemSelectionModel::Select);
    }
    // Writes the file and gives back its path, so one call both creates a file and names it for an
    // import.
    QString Path(const char* relative, const char* content)
    {
        return QString::fromStdString(dir->Write(relative, content));
    }
    // The caller owns the result. Drag events only point at their mime data, so it has to outlive
    // the events it is passed to.
    static QMimeData* Files(const QStringList& paths)
    {
        auto* mime = new QMimeData;
        QList<QUrl> urls;
        for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
        mime->setUrls(urls);
        return mime;
    }

    // Five addresses, the four of x.org shown, sorted by address ascending.
    void ShowTheXOrgOnesByAddress()
    {
        Open();
        ImportClipboard(QStringLiteral("d@x.org a@y.org c@x.org b@x.org e@x.org"));
        window->findChild<QLineEdit*>("edFilter")->setText(QStringLiteral("x.org"));
        // Runs the event loop until the filter has taken effect, so that the click below sorts the
        // filtered rows.
        QTRY_COMPARE(Rows("lbGood").size(), 4);
        // The signal is emitted directly in place of a mouse click. A second click on the same
        // header turns the order to descending.
        View("lbGood")->horizontalHeader()->sectionClicked(0); // by address, ascending
    }

private slots:
    // Qt Test runs this before each test function, and again for each row of a data-driven one, so
    // no test starts with the addresses of another.
    void init() { SetUpKit(); }
    void cleanup() { TearDownKit(); }

    // Closing asks only for what would be lost: good addresses added since
    // the good list's last export, and bad ones only once that list has
    // been exported at all.
    void closingAsksOnlyForAddressesAddedSinceTheirExport()
    {
        Open();
        ImportClipboard(QStringLiteral("a@b.cd x@y"));
        // No agreement has been scripted, so the question is answered with a refusal and the
        // window must stay.
        QVERIFY(!window->close());
        QVERIFY(window->isVisible());
        QCOMPARE(dialogs->questions,
                 QStringList{QStringLiteral("Не экспортированы: «Хорошие адреса» — 1 адрес. Выйти без сохранения? "
                                            "[Выйти/Отмена]")});

        dialogs->nextSavePath = QString::fromStdString(*dir / "good.txt");
        Action("acToFile")->trigger();
        QVERIFY(window->close()); // the bad list, never exported, does not count
        // Still the one question from the refused close: this close asked nothing.
        QCOMPARE(dialogs->questions.size(), 1);

        Open();
        ImportClipboard(QStringLiteral("a@b.cd x@y"));
        Tabs()->setCurrentIndex(1);
        // Exports the bad list, which holds x@y at this point. From here on, bad addresses added
        // later count as unsaved.
        Action("acToBufer")->trigger();
        ImportClipboard(QStringLiteral("p@q v@w z@z e@f.gh i@j.kl"));
        QVERIFY(!window->close());
        QCOMPARE(dialogs->questions.last(),
                 QStringLiteral("Не экспортированы: «Хорошие адреса» — 3 адреса, «Плохие адреса» — 3 адреса. "
                                "Выйти без сохранения? [Выйти/Отмена]"));
        Tabs()->setCurrentIndex(0);
        // With the good list exported too, the next question may name only the bad one.
        Action("acToBufer")->trigger();
        QVERIFY(!window->close());
        QCOMPARE(dialogs->questions.last(),
                 QStringLiteral("Не экспортированы: «Плохие адреса» — 3 адреса. Выйти без сохранения? [Выйти/Отмена]"));
    }

    void exitClosesAtOnceWithEmptyListsOrWhenTheUserAgrees()
    {
        Open();
        QCOMPARE(Action("acExit")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
        Action("acExit")->trigger();
        QVERIFY(!window->isVisible());
        QVERIFY(dialogs->questions.isEmpty());

        Open();
        ImportClipboard(QStringLiteral("a@b.cd"));
        dialogs->nextConfirm = true;
        Action("acExit")->trigger();
        QVERIFY(!window->isVisible());
        // One question over both exits, so the exit with empty lists added none.
        QCOMPARE(dialogs->questions.size(), 1);
    }

    void dropOfTwoFilesAndAFolderImportsThemInOrder()
    {
        const QString first = Path("first.txt", "first@drop.org");
        const QString second = Path("second.txt", "second@drop.org");
        // The path is not kept: this file must be found by walking down from the folder that is
        // dropped.
        Path("tree/sub/third.txt", "third@drop.org");
        const QString folder = QString::fromStdString(*dir / "tree");
        Open();
        std::unique_ptr<QMimeData> mime(Files({first, second, folder}));
        // A drop is preceded by an enter event, and the window has to accept that one first.
        // sendEvent delivers at once and leaves the event with the caller, so its accepted flag
        // can be read afterwards.
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);
        QVERIFY(drop.isAccepted());
        // Waits, as the import need not be over when the drop event returns. The order is that of
        // the dropped paths, with the folder's file last.
        QTRY_COMPARE(Rows("lbGood"), (QStringList{"first@drop.org", "second@drop.org", "third@drop.org"}));
        QCOMPARE(Status(), QStringLiteral(" Импорт завершен, найдено 3 новых адресов."));
    }

    void dragWithoutLocalFilesIsRefused()
    {
        Open();
        QMimeData mime;
        // It does carry a URL, but not one of a local file, so the mere presence of URLs must not
        // be enough.
        mime.setUrls({QUrl(QStringLiteral("https://example.org/list.txt"))});
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Starts out refused, so that an accepted event could only be the window's doing.
        enter.setAccepted(false);
        QApplication::sendEvent(window.get(), &enter);
        QVERIFY(!enter.isAccepted());
        QMimeData text;
        // Text holding a good address is refused as well: dropping takes files, not text.
        text.setText(QStringLiteral("a@b.cd"));
        QDragEnterEvent enterText(QPoint(20, 20), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        enterText.setAccepted(false);
        QApplication::sendEvent(window.get(), &enterText);
        QVERIFY(!enterText.isAccepted());
    }

    void pathsGivenAtStartAreImported()
    {
        Path("folder/inner.txt", "inner@start.org");
        Open();
        window->ImportPaths({Path("named.txt", "named@start.org"), QString::fromStdString(*dir / "folder")});
        // Compared without waiting: the import must be over when ImportPaths returns. The file
        // comes before the folder's content, as the paths were given.
        QCOMPARE(Rows("lbGood"), (QStringList{"named@start.org", "inner@start.org"}));
    }

    // Qt Test ties this table to the test of the same name without _data and runs that test once
    // per row.
    void commandsHaveTheirShortcuts_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("keys");
        QTest::newRow("from files") << "acFromFile" << "Ctrl+O";
        QTest::newRow("from a folder") << "acFromFolder" << "Ctrl+Shift+O";
        QTest::newRow("from the clipboard") << "acFromBufer" << "Ctrl+Shift+V";
        QTest::newRow("to a file") << "acToFile" << "Ctrl+S";
        QTest::newRow("to the clipboard") << "acToBufer" << "Ctrl+Shift+C";
        QTest::newRow("exit") << "acExit" << "Ctrl+Q";
        QTest::newRow("about") << "acAbout" << "F1";
        QTest::newRow("copy rows") << "acCopy" << "Ctrl+C";
        QTest::newRow("delete rows") << "acDelete" << "Del";
    }

    void commandsHaveTheirShortcuts()
    {
        // The fetched names and types must match the columns declared in the table.
        QFETCH(QString, action);
        QFETCH(QString, keys);
        Open();
        QCOMPARE(Action(action.toLatin1().constData())->shortcut(), QKeySequence(keys));
    }

    void filterNarrowsTheListAndExportsWhatIsShown()
    {
        Open();
        ImportClipboard(QStringLiteral("Ann@mail.org bob@web.net carl@MAIL.org"));
        window->findChild<QLineEdit*>("edFilter")->setText(QStringLiteral("mail.ORG"));
        // Case is ignored on both sides: mail.ORG finds mail.org and MAIL.org.
        QTRY_COMPARE(Rows("lbGood"), (QStringList{"Ann@mail.org", "carl@MAIL.org"}));
        QCOMPARE(kit::Text(window.get(), "lbFiltered"), QStringLiteral("показано 2 из 3"));
        // The tab goes on counting the whole list, three, while the label tells how many are
        // shown.
        QCOMPARE(Tabs()->tabText(0), QStringLiteral("Хорошие адреса (3)"));

        dialogs->nextSavePath = QString::fromStdString(*dir / "out.txt");
        Action("acToFile")->trigger();
        // Only the shown rows are written, in list order and in their own spelling, with the
        // separator between them and none at the end.
        QCOMPARE(QString::fromStdString(ReadFile(*dir / "out.txt")), QStringLiteral("Ann@mail.org;carl@MAIL.org"));
        QCOMPARE(Status(), QStringLiteral("В файл сохранено 2 адресов (по фильтру)"));
        QVERIFY(!window->close()); // a part exported is not the list saved

        window->findChild<QLineEdit*>("edFilter")->clear();
        QTRY_COMPARE(Rows("lbGood").size(), 3);
        QVERIFY(window->findChild<QLabel*>("lbFiltered")->isHidden());
    }

    // Each filter text shows what a fresh filter of that text would, whether
    // it grew from the last one, shrank, or came after more was imported,
    // in list order and sorted.
    void aFilterThatGrowsOrShrinksShowsWhatAFreshOneWould()
    {
        Open();
        ImportClipboard(QStringLiteral("zed@ann.org Anna@web.net bob@web.net ann@mail.org hannah@b.cd"));
        auto* filter = window->findChild<QLineEdit*>("edFilter");
        filter->setText(QStringLiteral("an"));
        QTRY_COMPARE(Rows("lbGood"), (QStringList{"zed@ann.org", "Anna@web.net", "ann@mail.org", "hannah@b.cd"}));
        filter->setText(QStringLiteral("ANN"));
        QTRY_COMPARE(Rows("lbGood"), (QStringList{"zed@ann.org", "Anna@web.net", "ann@mail.org", "hannah@b.cd"}));
        filter->setText(QStringLiteral("ann@"));
        QTRY_COMPARE(Rows("lbGood"), (QStringList{"ann@mail.org"}));
        // Arrives while "ann@" is the filter. The longer text below hides it, and the shorter one
        // after that must bring it back.
        ImportClipboard(QStringLiteral("joann@new.org"));
        filter->setText(QStringLiteral("ann@m"));
        QTRY_COMPARE(Rows("lbGood"), (QStringList{"ann@mail.org"}));
        filter->setText(QStringLiteral("ann@"));
        QTRY_COMPARE(Rows("lbGood"), (QStringList{"ann@mail.org", "joann@new.org"}));
        View("lbGood")->horizontalHeader()->sectionClicked(0); // by address, ascending
        filter->setText(QStringLiteral("n"));
        QTRY_COMPARE(Rows("lbGood").size(), 6);
        filter->setText(QStringLiteral("nn"));
        QTRY_COMPARE(Rows("lbGood"), (QStringList{"Anna@web.net", "ann@mail.org", "hannah@b.cd", "joann@new.org",
                                                  "zed@ann.org"}));
    }

    void copyDeleteAndClearWorkOnTheSelectedRows()
    {
        Open();
        ImportClipboard(QStringLiteral("a@b.cd e@f.gh i@j.kl"));
        Select("lbGood", {0, 2});
        Action("acCopy")->trigger();
        // Copied rows go one to a line, the last line ended too, and not with the export
        // separator.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a@b.cd\ni@j.kl\n"));

        Action("acDelete")->trigger();
        QCOMPARE(Rows("lbGood"), QStringList{QStringLiteral("e@f.gh")});
        QCOMPARE(Tabs()->tabText(0), QStringLiteral("Хорошие адреса (1)"));
        ImportClipboard(QStringLiteral("a@b.cd"));
        // A deleted address is forgotten altogether: imported again, it counts as new and goes to
        // the end of the list.
        QCOMPARE(Status(), QStringLiteral(" Импорт завершен, найдено 1 новых адресов."));
        QCOMPARE(Rows("lbGood"), (QStringList{"e@f.gh", "a@b.cd"}));

        Action("acClearList")->trigger();
        QCOMPARE(dialogs->questions,
                 QStringList{QStringLiteral("Очистить список «Хорошие адреса» (2 адреса)? [Очистить/Отмена]")});
        // The question was refused, so the list must be untouched.
        QCOMPARE(Rows("lbGood").size(), 2);
        dialogs->nextConfirm = true;
        Action("acClearList")->trigger();
        QVERIFY(Rows("lbGood").isEmpty());
        QCOMPARE(Tabs()->tabText(0), QStringLiteral("Хорошие адреса (0)"));
        QVERIFY(!Action("acToFile")->isEnabled());
        // With refusal scripted again, the close below can only succeed if no question is asked.
        dialogs->nextConfirm = false;
        QVERIFY(window->close()); // nothing left to lose
    }

    void listModelKeepsItsPromises()
    {
        Open();
        // Watches the model for as long as it lives and checks its signals and indexes at each
        // change; a broken rule fails the test. It is attached before the import so that inserts,
        // filtering and removal are all watched.
        QAbstractItemModelTester good(View("lbGood")->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        ImportClipboard(QStringLiteral("a@b.cd e@f.gh i@j.kl"));
        window->findChild<QLineEdit*>("edFilter")->setText(QStringLiteral("f.g"));
        QTRY_COMPARE(Rows("lbGood").size(), 1);
        // Contains "f.g", so it must join the filtered view at once; the count after it is taken
        // without waiting.
        ImportClipboard(QStringLiteral("xf.g@y.zz"));
        QCOMPARE(Rows("lbGood").size(), 2);
        Select("lbGood", {0});
        Action("acDelete")->trigger();
        QCOMPARE(Rows("lbGood"), QStringList{QStringLiteral("xf.g@y.zz")});
        window->findChild<QLineEdit*>("edFilter")->clear();
        QTRY_COMPARE(Rows("lbGood").size(), 3);
    }

    void deletingFromAFilteredSortedViewKeepsTheRestArranged()
    {
        ShowTheXOrgOnesByAddress();
        QCOMPARE(Rows("lbGood"), (QStringList{"b@x.org", "c@x.org", "d@x.org", "e@x.org"}));
        Select("lbGood", {0, 2});
        Action("acDelete")->trigger();
        QCOMPARE(Rows("lbGood"), (QStringList{"c@x.org", "e@x.org"}));
        window->findChild<QLineEdit*>("edFilter")->clear();
        QTRY_COMPARE(Rows("lbGood"), (QStringList{"a@y.org", "c@x.org", "e@x.org"}));
        View("lbGood")->horizontalHeader()->sectionClicked(0); // descending
        QCOMPARE(Rows("lbGood"), (QStringList{"e@x.org", "c@x.org", "a@y.org"}));
    }

    // Undo in a filtered, sorted view shows the rows put back in their
    // places of that view, as the view worked them out for the list undone.
    void undoInAFilteredSortedViewShowsTheRowsBackInItsOrder()
    {
        ShowTheXOrgOnesByAddress();
        Select("lbGood", {0, 2});
        Action("acDelete")->trigger();
        QCOMPARE(Rows("lbGood"), (QStringList{"c@x.org", "e@x.org"}));
        Action("acUndo")->trigger();
        QCOMPARE(Rows("lbGood"), (QStringList{"b@x.org", "c@x.org", "d@x.org", "e@x.org"}));
        window->findChild<QLineEdit*>("edFilter")->clear();
        // The undone rows are in the whole list as well, not just in the view that was filtered at
        // the time.
        QTRY_COMPARE(Rows("lbGood"), (QStringList{"a@y.org", "b@x.org", "c@x.org", "d@x.org", "e@x.org"}));
    }

    void settingsOpenWithTheSeparatorSelectedAndShowABlank()
    {
        Open();
        QString selected;
        QString shown;
        // Hooked up before the action is triggered, because the dialog has to be worked while it
        // is open; the results are compared once it has closed.
        kit::OnModal("TSettingsForm", [&](QWidget* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>("edSep");
            selected = edit->selectedText();
            // Typing replaces the selected separator, so the field holds a single blank and not a
            // semicolon with a blank after it.
            QTest::keyClicks(edit, QStringLiteral(" "));
            shown = kit::Text(dialog, "lbSepShown");
            kit::Click(dialog, "btnOk");
        });
        Action("acSettings")->trigger();
        QCOMPARE(selected, QStringLiteral(";"));
        QCOMPARE(shown, QStringLiteral("␣ (пробел)"));
        // The blank is stored in quotes, so it can be told from an empty value.
        QCOMPARE(QString::fromStdString(ReadFile(IniPath().toStdString())),
                 QStringLiteral("[Export]\r\nSeparator=\" \"\r\n"));
    }

    void progressDialogCannotBeMinimisedOnItsOwn()
    {
        Open();
        Qt::WindowFlags flags;
        // Copies the flags out while the dialog is there; they are checked after the import, when
        // it may be gone.
        kit::OnModal("TProcessForm", [&](QWidget* dialog) { flags = dialog->windowFlags(); });
        ImportClipboard(QStringLiteral("a@b.cd"));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    }

    void windowRemembersItsPlaceTabAndFolder()
    {
        const QString statePath = QString::fromStdString(*dir / "state/window.ini");
        // Built by hand so as to pass the path of the state file.
        window = std::make_unique<TMainForm>(*dialogs, IniPath(), statePath);
        window->show();
        window->resize(640, 480);
        Tabs()->setCurrentIndex(1);
        ImportFiles({Path("docs/list.txt", "kept@state.org")});
        // The imported address is not exported, so the close asks and needs a yes.
        dialogs->nextConfirm = true;
        QVERIFY(window->close());

        // The new window is built before the assignment destroys the old one, so the state must
        // have been saved by the close, not by the destructor.
        window = std::make_unique<TMainForm>(*dialogs, IniPath(), statePath);
        window->show();
        QCOMPARE(window->size(), QSize(640, 480));
        QCOMPARE(Tabs()->currentIndex(), 1);
        Action("acFromFile")->trigger();
        // The next file dialog starts in the folder of the last imported file.
        QCOMPARE(dialogs->startFolders.last(), QString::fromStdString(*dir / "docs"));
    }

    void deepReadCheckBoxIsRememberedAndUsed()
    {
        // One address stands in the plain header; the other is in the base64 body and is found
        // only if the mail is decoded.
        const QString mail = Path("m.eml", "From: a@b.cd\nContent-Transfer-Encoding: base64\n\nZWRpQGV4YW1wbGUub3Jn\n");
        Open();
        ImportFiles({mail});
        QCOMPARE(Rows("lbGood"), QStringList{QStringLiteral("a@b.cd")});
        kit::OnModal("TSettingsForm", [](QWidget* dialog) {
            auto* box = dialog->findChild<QCheckBox*>("cbDeepRead");
            QCOMPARE(box->text(), QStringLiteral("&Читать письма, документы и архивы"));
            QVERIFY(!box->isChecked());
            box->setChecked(true);
            kit::Click(dialog, "btnOk");
        });
        Action("acSettings")->trigger();
        // Saving the dialog writes the separator too, though only the check box was changed.
        QCOMPARE(QString::fromStdString(ReadFile(IniPath().toStdString())),
                 QStringLiteral("[Import]\r\nDeepRead=1\r\n[Export]\r\nSeparator=;\r\n"));

        dialogs->nextConfirm = true;
        window->close();
        Open();
        bool checked = false;
        kit::OnModal("TSettingsForm", [&](QWidget* dialog) {
            // Read from a new window's dialog, so the setting must have come back from the ini
            // file.
            checked = dialog->findChild<QCheckBox*>("cbDeepRead")->isChecked();
            kit::Click(dialog, "btnCancel");
        });
        Action("acSettings")->trigger();
        QVERIFY(checked);
        ImportFiles({mail});
        // Importing the same file again adds only the address from the body; the known one is not
        // repeated.
        QCOMPARE(Rows("lbGood"), (QStringList{"a@b.cd", "edi@example.org"}));
    }

    void cancelDuringALongArchiveKeepsWhatWasFound()
    {
        std::vector<ArchiveFixture::Entry> entries;
        for (int part = 0; part < 500; ++part) {
            std::string text;
            // Numbers run on through the parts, 500 times 2000 making a million addresses: part 3
            // starts at u6000. This lets the check at the end spot a gap or a change of order.
            for (int line = 0; line < 2000; ++line) text += "u" + std::to_string(part * 2000 + line) + "@long.example\n";
            entries.emplace_back("part" + std::to_string(part), text);
        }
        const std::string archive = ArchiveFixture::Make(entries, "tar", "gzip");
        // The archive comes through a pipe, its second half only once the
        // import has ended: the run is inside it, mid-way, whenever it is paused.
        const std::string pipe = dir->Path() + "/long.tar.gz";
        QCOMPARE(::mkfifo(pipe.c_str(), 0600), 0);
        // Cancelling closes the reading end, and writing to such a pipe would by default end the
        // whole process by SIGPIPE. Ignored, the signal leaves write to fail, which ends the
        // writer's loop.
        const auto oldPipeAction = std::signal(SIGPIPE, SIG_IGN);
        std::promise<void> ended;
        std::thread writer([&pipe, &archive, ended = ended.get_future()] {
            // Blocks until the import opens the pipe for reading, which is why the writer has a
            // thread of its own.
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) return;
            // A write may take fewer bytes than offered, so the position moves by what was really
            // written.
            for (std::size_t at = 0; at < archive.size() / 2;) {
                const ssize_t written = ::write(fd, archive.data() + at, archive.size() / 2 - at);
                if (written <= 0) break;
                at += static_cast<std::size_t>(written);
            }
            // Holds the pipe open with nothing more to read: the import sees no end of file and
            // cannot finish by itself before it is cancelled.
            ended.wait();
            ::close(fd);
        });
        // Written before the window opens, so that it starts with deep reading on.
        dir->Write("config/Vorlix.ini", "[Import]\r\nDeepRead=1\r\n");
        Open();
        kit::OnModal("TProcessForm", [](QWidget* dialog) {
            // At least one address must have been found before the pause, or there would be
            // nothing to keep.
            QTRY_VERIFY_WITH_TIMEOUT(kit::Text(dialog, "lbGoodAddr") != QStringLiteral("0"), 20000);
            kit::Click(dialog, "btnPause"); // held inside the archive, mid-way
            QVERIFY(kit::Text(dialog, "lbFrom").contains(QStringLiteral("long.tar.gz › part")));
            kit::Click(dialog, "nbtCancel");
        });
        ImportFiles({QString::fromStdString(pipe)});
        // Releases the writer; joining it first would wait for ever.
        ended.set_value();
        writer.join();
        std::signal(SIGPIPE, oldPipeAction);
        const QStringList rows = Rows("lbGood");
        QVERIFY(!rows.isEmpty() && rows.size() < 1'000'000);
        // What is kept is an unbroken run from the start: with 4500 rows, the last would be u4499,
        // from part 2.
        for (int i = 0; i < rows.size(); ++i) QCOMPARE(rows[i], QStringLiteral("u%1@long.example").arg(i));
        QVERIFY(Status().startsWith(QStringLiteral(" Импорт прерван")));
    }

    void passedOverFilesAreToldInTheStatusToolTip()
    {
        const QString zip = QString::fromStdString(dir->Write(
            "secret.zip", ArchiveFixture::Make({{"s.txt", "hidden@crypt.example"}}, "zip", "", "zip:encryption=zipcrypt", "pw")));
        dir->Write("config/Vorlix.ini", "[Import]\r\nDeepRead=1\r\n");
        Open();
        ImportFiles({zip});
        // The import has no password to give, so the entry is passed over and counted.
        QCOMPARE(window->findChild<QLabel*>("lbStatus")->toolTip(),
                 QStringLiteral("Пропущено вложенных файлов (зашифрованы: 1)"));
        // Half of the compressed bytes, so the stream breaks off before its end and the file
        // counts as damaged.
        const std::string cutGzip = ArchiveFixture::Make({{"data", std::string(100'000, 'x')}}, "raw", "gzip");
        ImportFiles({zip, QString::fromStdString(dir->Write("cut.gz", cutGzip.substr(0, cutGzip.size() / 2)))});
        // The encrypted count is 1 and not 2, though the same zip was imported before: the counts
        // start afresh with each import.
        QCOMPARE(window->findChild<QLabel*>("lbStatus")->toolTip(),
                 QStringLiteral("Файлы прочитаны не полностью (повреждены: 1)\n"
                                "Пропущено вложенных файлов (зашифрованы: 1)"));
        // An import that passes nothing over must clear the tooltip left by the one before.
        ImportClipboard(QStringLiteral("a@b.cd"));
        QCOMPARE(window->findChild<QLabel*>("lbStatus")->toolTip(), QString());
    }

    void qtsOwnTextsAreRussian()
    {
        QVERIFY(InstallRussianTranslations(*QCoreApplication::instance()));
        // Without a translation the call gives back its English source text, so these comparisons
        // fail if Qt's own catalogue was not loaded.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Перейти к:"));
    }
};

// Supplies main, which creates the application and runs the private slots. The include after it
// brings in the meta-object code that Q_OBJECT needs when the class is declared in a .cpp file.
QTEST_MAIN(ConveniencesTest)
#include "ConveniencesTest.moc"
