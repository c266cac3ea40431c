// What a day of real use trips over: switching lists from the keyboard,
// undoing a deletion, being told what an import passed over, folders that
// suit what the dialog is for, and texts that read right.
#include "MainWindowKit.h"
#include "Unprivileged.h"
#include "ui/ExclusionsFrm.h"
#include "ui/Plurals.h"
#include "ui/SettingsFrm.h"
#include "ui/UserDialogs.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>

#include <sys/stat.h>

using namespace kit;

class DailyUseTest : public QObject, protected TMainWindowKit {
    Q_OBJECT

private:
    QTableView* View(const char* name) { return window->findChild<QTableView*>(name); }
    QString Tip() { return window->findChild<QLabel*>("lbStatus")->toolTip(); }
    void SelectAll(const char* view) { View(view)->selectAll(); }
    QString StatePath() const { return QString::fromStdString(*dir / "state/window.ini"); }
    // Differs from Open() in the third argument, the state file, which lets a second window find
    // what an earlier one remembered. When reopening, reset `window` first: the assignment would
    // otherwise build the new window while the old one is still alive.
    void OpenWithState()
    {
        window = std::make_unique<TMainForm>(*dialogs, IniPath(), StatePath());
        window->show();
    }

private slots:
    void init() { SetUpKit(); }
    void cleanup() { TearDownKit(); }

    // With two tabs, each press starts from where the last one ended: 0, 1, 0, 1, 0, 1. The rows
    // of the table therefore depend on their order.
    void tabsSwitchFromTheKeyboardWhereverTheFocusIs()
    {
        Open();
        window->activateWindow();
        // Widgets hold the keyboard focus only in an active window, so without this wait the focus
        // check at the end could fail for reasons of the desktop.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto* filter = window->findChild<QLineEdit*>("edFilter");
        filter->setFocus();
        const struct {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            // The tab expected after the press, not the one it starts from.
            int tab;
        } presses[] = {
            {Qt::Key_Tab, Qt::ControlModifier, 1},
            {Qt::Key_Tab, Qt::ControlModifier, 0},
            {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 1},
            {Qt::Key_PageUp, Qt::ControlModifier, 0},
            {Qt::Key_PageDown, Qt::ControlModifier, 1},
        };
        for (const auto& press : presses) {
            // The keys go to the filter field, not to the tab widget, which proves that the switch
            // works while an edit field has the focus.
            QTest::keyClick(filter, press.key, press.modifiers);
            QCOMPARE(Tabs()->currentIndex(), press.tab);
        }
        QVERIFY(filter->hasFocus());
    }

    void deleteAndClearCanBeUndone()
    {
        Open();
        // Set up before the first import, so that it watches every insertion, removal and
        // restoration below and turns a broken model signal into a test failure.
        QAbstractItemModelTester tester(View("lbGood")->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        ImportClipboard(QStringLiteral("a@b.cd e@f.gh i@j.kl"));
        // An import is no step to undo; deletions and clearing are.
        QVERIFY(!Action("acUndo")->isEnabled());
        View("lbGood")->selectionModel()->select(View("lbGood")->model()->index(1, 0), QItemSelectionModel::Select);
        Action("acCopy")->trigger();
        QCOMPARE(Status(), QStringLiteral("Скопирован 1 адрес в буфер обмена"));
        Action("acDelete")->trigger();
        QCOMPARE(Status(), QStringLiteral("Удален 1 адрес"));
        SelectAll("lbGood");
        Action("acDelete")->trigger();
        QCOMPARE(Status(), QStringLiteral("Удалено 2 адреса"));
        QVERIFY(Rows("lbGood").isEmpty());

        // New rows arrive between the deletion and its undoing, so restoring has to cope with a
        // list that is no longer the one the rows were taken from.
        ImportClipboard(QStringLiteral("new@b.cd"));
        Action("acUndo")->trigger();
        QCOMPARE(Status(), QStringLiteral("Восстановлено 2 адреса"));
        QCOMPARE(Rows("lbGood"), (QStringList{"a@b.cd", "i@j.kl", "new@b.cd"}));
        QCOMPARE(Shortcut("acUndo"), QKeySequence(QStringLiteral("Ctrl+Z")));
        Action("acUndo")->trigger();
        QCOMPARE(Rows("lbGood"), (QStringList{"a@b.cd", "e@f.gh", "i@j.kl", "new@b.cd"}));
        QCOMPARE(Tabs()->tabText(0), QStringLiteral("Хорошие адреса (4)"));
        QVERIFY(!Action("acUndo")->isEnabled());

        // The fake refuses by default, so clearing needs this yes.
        dialogs->nextConfirm = true;
        Action("acClearList")->trigger();
        QCOMPARE(dialogs->questions.last(),
                 QStringLiteral("Очистить список «Хорошие адреса» (4 адреса)? [Очистить/Отмена]"));
        QCOMPARE(Status(), QStringLiteral("Удалено 4 адреса"));
        Tabs()->setCurrentIndex(1);
        QVERIFY(!Action("acUndo")->isEnabled()); // each list keeps its own steps
        Tabs()->setCurrentIndex(0);
        Action("acUndo")->trigger();
        QCOMPARE(Rows("lbGood").size(), 4);
        // A refusal keeps the window open and makes close() return false. With nothing unsaved, no
        // question would be asked and the window would close.
        dialogs->nextConfirm = false;
        QVERIFY(!window->close()); // restored addresses are not exported ones
    }

    void whatThePlainReadingPassedOverIsInTheToolTip()
    {
        const QString locked = QString::fromStdString(dir->Write("locked.txt", "locked@perm.org"));
        dir->Write("tree/ok.txt", "ok@perm.org");
        dir->Write("tree/closed/inside.txt", "inside@perm.org");
        ::chmod(QFile::encodeName(locked).constData(), 0);
        ::chmod((*dir / "tree/closed").c_str(), 0);
        const QString missing = QString::fromStdString(*dir / "missing.txt");
        Open();
        {
            ActAsNobody user(dir->Path());
            // Mode 0 does not keep root from reading, so the import has to run and finish while
            // `user` is alive.
            window->ImportPaths({missing, locked, QString::fromStdString(*dir / "tree")});
        }
        QCOMPARE(Rows("lbGood"), QStringList{QStringLiteral("ok@perm.org")});
        QCOMPARE(Status(), QStringLiteral(" Импорт завершен, найдено 1 новых адресов."));
        // Paths are grouped by reason. The closed folder counts as one entry beside the locked
        // file, which gives 2, and the file inside it is not named because the walk never got to
        // see it.
        QCOMPARE(Tip(), QStringLiteral("Не прочитано:\nне найдены: 1 (%1)\nнет доступа: 2 (%2, %3)")
                            .arg(missing, locked, QString::fromStdString(*dir / "tree/closed")));
        ImportClipboard(QStringLiteral("a@b.cd"));
        // The tool tip belongs to the latest import: one that passes nothing over empties it.
        QCOMPARE(Tip(), QString());
    }

    // Follows four file dialogs: the first open and the first save start with no folder, then the
    // second open starts in harvest and the second save in out.
    void importAndExportFoldersAreRememberedApart()
    {
        OpenWithState();
        ImportFiles({QString::fromStdString(dir->Write("harvest/list.txt", "kept@state.org"))});
        dialogs->nextSavePath = QString::fromStdString(*dir / "out/list.txt");
        dir->MakeFolder("out");
        Action("acToFile")->trigger();
        // An empty answer is a cancelled choice, so the next action records the folder it proposes
        // and imports nothing.
        dialogs->nextFiles.clear();
        Action("acFromFile")->trigger();
        Action("acToFile")->trigger();
        QCOMPARE(dialogs->startFolders, (QStringList{QString(), QString(), QString::fromStdString(*dir / "harvest"),
                                                     QString::fromStdString(*dir / "out")}));

        dialogs->nextFolder = QStringLiteral("/sys/kernel/mm");
        Action("acFromFolder")->trigger(); // read, but not remembered
        // The first window is gone before the second is built, so harvest can reach the second one
        // only through the state file.
        window.reset();
        OpenWithState();
        Action("acFromFolder")->trigger();
        // Choosing a folder starts where the last file import was, so both kinds of import share
        // one remembered folder.
        QCOMPARE(dialogs->startFolders.last(), QString::fromStdString(*dir / "harvest"));
    }

    // A state file of an earlier version names a folder under /proc: the
    // dialogs no longer start there.
    void aFolderOnAPseudoFileSystemIsNeverProposed()
    {
        {
            QSettings state(StatePath(), QSettings::IniFormat);
            state.setValue(QStringLiteral("Dialogs/LastFolder"), QStringLiteral("/proc"));
        }
        OpenWithState();
        Action("acFromFile")->trigger();
        Action("acFromFolder")->trigger();
        QCOMPARE(dialogs->startFolders, (QStringList{QString(), QString()}));
    }

    // What would make the dialogs read a file to guess its type: a name with
    // no extension and content of a known kind.
    void fileDialogsTellTypesByNameOnly()
    {
        // The name has no extension, so only the leading %PDF can give the type away.
        const QFileInfo file(QString::fromStdString(dir->Write("report", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n")));
        // Checks the premise: if the stock provider did not recognise the content, the next line
        // would pass without proving anything.
        QVERIFY(QFileIconProvider().type(file).contains(QStringLiteral("PDF"))); // the content is telling
        QVERIFY(!TNameOnlyIconProvider().type(file).contains(QStringLiteral("PDF")));
        // The reverse case: an empty file, whose type can come from its name alone.
        const QFileInfo named(QString::fromStdString(dir->Write("named.pdf", "")));
        QCOMPARE(TNameOnlyIconProvider().type(named), QStringLiteral("PDF document"));
    }

    void progressShowsHowFarIntoALargeFile()
    {
        QString progress;
        // Values are taken while the dialog lives and checked after it has closed, because a
        // failing QVERIFY inside the lambda would leave only the lambda.
        bool focused = false;
        ImportLargeFileHeld(1, [&](QWidget* dialog) {
            progress = Text(dialog, "lbFileRead");
            focused = dialog->findChild<QPushButton*>("btnPause")->hasFocus();
            // Cancelling ends the held import; ImportLargeFileHeld() returns only once the dialog
            // has closed.
            Click(dialog, "nbtCancel");
        });
        // The file has 9,377,780 bytes. Divided by 1,048,576 that is 8.94, so the total must start
        // with 8; counted in millions of bytes it would start with 9. The decimal sign is a comma.
        QVERIFY2(progress.contains(QRegularExpression(QStringLiteral("^[0-9]+,[0-9] из 8,[0-9] МБ \\([0-9]+ %\\)$"))),
                 qPrintable(progress));
        QVERIFY(focused);
    }

    void settingsOfferALineBreakAsSeparator()
    {
        Open();
        OnModal("TSettingsForm", [](QWidget* dialog) {
            dialog->findChild<QCheckBox*>("cbNewLine")->setChecked(true);
            // The line break replaces the typed separator, so the field for it is locked while the
            // box is checked.
            QVERIFY(!dialog->findChild<QLineEdit*>("edSep")->isEnabled());
            Click(dialog, "btnOk");
        });
        Action("acSettings")->trigger();
        // The file holds a backslash and the letter n, not a real line break, which would split
        // the INI entry in two.
        QCOMPARE(QString::fromStdString(ReadFile(IniPath().toStdString())), QStringLiteral("[Export]\r\nSeparator=\\n\r\n"));
        ImportClipboard(QStringLiteral("a@b.cd e@f.gh"));
        Action("acToBufer")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a@b.cd\ne@f.gh"));

        // A new window has to read the separator back from the file and turn it into a checked box
        // again.
        window.reset();
        Open();
        bool checked = false;
        OnModal("TSettingsForm", [&](QWidget* dialog) {
            checked = dialog->findChild<QCheckBox*>("cbNewLine")->isChecked();
            Click(dialog, "btnCancel");
        });
        Action("acSettings")->trigger();
        QVERIFY(checked);
    }

    // Every item of a menu has an Alt letter of its own within that menu.
    void menuItemsHaveAltLetters()
    {
        Open();
        // The search is recursive, so submenus are covered too, each with a set of its own: the
        // same letter may occur in two different menus.
        for (QMenu* menu : window->menuBar()->findChildren<QMenu*>()) {
            QSet<QChar> letters;
            for (QAction* action : menu->actions()) {
                if (action->isSeparator()) continue;
                const qsizetype amp = action->text().indexOf(QLatin1Char('&'));
                // An ampersand at the very end marks no letter; ruling that out also keeps the
                // at() below within the text.
                QVERIFY2(amp >= 0 && amp + 1 < action->text().size(), qPrintable(action->text()));
                // Alt letters work regardless of case, so upper and lower case of one letter count
                // as a clash.
                const QChar letter = action->text().at(amp + 1).toLower();
                QVERIFY2(!letters.contains(letter), qPrintable(action->text()));
                letters.insert(letter);
            }
        }
    }

    // In each dialog no two items share an Alt letter, and Tab goes through
    // them in the order they stand.
    void dialogsHaveAltLettersOfTheirOwnAndTabInLayoutOrder_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("settings") << QStringLiteral("settings")
                                  << QStringList{"edSep", "cbNewLine", "cbDeepRead", "cbIgnoreCase", "btnOk", "btnCancel"};
        QTest::newRow("do-not-mail list") << QStringLiteral("exclusions")
                                          << QStringList{"edExclusions", "btnOk", "btnCancel"};
    }

    void dialogsHaveAltLettersOfTheirOwnAndTabInLayoutOrder()
    {
        QFETCH(QString, form);
        QFETCH(QStringList, order);
        std::unique_ptr<QDialog> dialog;
        if (form == QStringLiteral("settings")) {
            dialog = std::make_unique<TSettingsForm>();
        } else {
            dialog = std::make_unique<TExclusionsForm>();
        }
        QSet<QChar> letters;
        const auto letterOf = [&](const QString& text) {
            const qsizetype amp = text.indexOf(QLatin1Char('&'));
            if (amp < 0 || amp + 1 >= text.size()) return;
            const QChar letter = text.at(amp + 1).toLower();
            QVERIFY2(!letters.contains(letter), qPrintable(text));
            letters.insert(letter);
        };
        for (const QLabel* label : dialog->findChildren<QLabel*>()) letterOf(label->text());
        for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) letterOf(button->text());
        QStringList chain;
        QWidget* first = dialog->findChild<QWidget*>(order.front());
        QWidget* widget = first;
        do {
            if (widget->focusPolicy() & Qt::TabFocus) chain.append(widget->objectName());
            widget = widget->nextInFocusChain();
        } while (widget != first && chain.size() <= order.size());
        QCOMPARE(chain, order);
    }

    // The list is edited from the keyboard: Tab leaves it, Return adds a
    // line, Ctrl+Return confirms.
    void doNotMailListIsEditedFromTheKeyboard()
    {
        TExclusionsForm dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* edit = dialog.findChild<QPlainTextEdit*>("edExclusions");
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("@company.example"));
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, QStringLiteral("a@b.cd"));
        QTest::keyClick(edit, Qt::Key_Tab);
        QCOMPARE(dialog.Text(), QStringLiteral("@company.example\na@b.cd"));
        QVERIFY(!edit->hasFocus());
        QVERIFY(dialog.findChild<QPushButton*>("btnOk")->isDefault());
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // Ctrl+F, or "/" in a list, goes to the filter; Escape empties it; Tab
    // leaves a list; Delete leaves the row below selected, for the next one.
    void theMainWindowWorksFromTheKeyboard()
    {
        Open();
        ImportClipboard(QStringLiteral("a@b.cd e@f.gh i@j.kl"));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto* filter = window->findChild<QLineEdit*>("edFilter");
        QTableView* list = View("lbGood");
        list->setFocus();
        QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(filter->hasFocus());
        QTest::keyClicks(filter, QStringLiteral("zz"));
        QTest::keyClick(filter, Qt::Key_Escape);
        QCOMPARE(filter->text(), QString());
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Slash);
        QVERIFY(filter->hasFocus());
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Tab);
        QVERIFY(!list->hasFocus());
        list->setFocus();
        list->selectionModel()->setCurrentIndex(list->model()->index(0, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        Action("acDelete")->trigger();
        Action("acDelete")->trigger();
        QCOMPARE(Rows("lbGood"), QStringList{"i@j.kl"});
        QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
    }

    // At the window's first size every column's caption shows whole, and the
    // address takes the room that is left.
    void columnsFitTheWindowAtItsFirstSize()
    {
        Open();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTableView* list = View("lbGood");
        const QHeaderView* header = list->horizontalHeader();
        int total = 0;
        for (int column = 0; column < header->count(); ++column) {
            const QString caption = list->model()->headerData(column, Qt::Horizontal).toString();
            QVERIFY2(header->sectionSize(column) > header->fontMetrics().horizontalAdvance(caption), qPrintable(caption));
            total += header->sectionSize(column);
        }
        QVERIFY(total <= list->viewport()->width());
        QVERIFY(header->sectionSize(0) > header->sectionSize(1) && header->sectionSize(0) > header->sectionSize(2));
    }

    void homePageThatCannotOpenIsToldInTheStatusLine()
    {
        Open();
        // OpenUrl() of the fake now answers false, as when no browser can be started.
        dialogs->browserStarts = false;
        Action("acHomePage")->trigger();
        QVERIFY(Status().startsWith(QStringLiteral("Не удалось запустить браузер")));
    }

    void aboutIsWideAndNamesTheLicence()
    {
        Open();
        // Zero fails the check below, so the test cannot pass if the dialog never shows.
        int width = 0;
        QString licence;
        OnModal("TAboutForm", [&](QWidget* dialog) {
            width = dialog->findChild<QLabel*>("Label1")->width();
            licence = Text(dialog, "lbLicence");
            Click(dialog, "btClose");
        });
        Action("acAbout")->trigger();
        QVERIFY(width >= 360);
        QVERIFY(licence.contains(QStringLiteral("GPL-3.0-or-later")));
    }

    // The last two digits decide. 21 and 1000001 end in 1 and take the singular, 22 and 104 the
    // form for two to four; 11, 12 and 111 are exceptions that take the form of 5.
    void pluralFormsFollowTheCount_data()
    {
        QTest::addColumn<qlonglong>("count");
        QTest::addColumn<QString>("text");
        const std::pair<qlonglong, const char*> rows[] = {
            {0, "0 адресов"},   {1, "1 адрес"},      {2, "2 адреса"},        {5, "5 адресов"},
            {11, "11 адресов"}, {21, "21 адрес"},    {22, "22 адреса"},      {25, "25 адресов"},
            {111, "111 адресов"}, {1000001, "1000001 адрес"}, {12, "12 адресов"}, {104, "104 адреса"},
        };
        // The expected text also serves as the row's name, so a failure report shows which count
        // went wrong.
        for (const auto& [count, text] : rows) QTest::newRow(text) << count << QString::fromUtf8(text);
    }

    void pluralFormsFollowTheCount()
    {
        // The type has to match the column's declared type exactly, or QFETCH aborts the test.
        QFETCH(qlonglong, count);
        QFETCH(QString, text);
        QCOMPARE(Addresses(count), text);
    }

private:
    QKeySequence Shortcut(const char* action) { return Action(action)->shortcut(); }
};

QTEST_MAIN(DailyUseTest)
#include "DailyUseTest.moc"
