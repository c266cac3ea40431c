// Where each address came from in the window: its columns and their sorting,
// the CSV export, the do-not-mail list, letter case, and the statistics.
#include "MainWindowKit.h"
#include "core/lists/ListView.h"
#include "ui/StatisticsFrm.h"
#include "core/lists/AddressList.h"

#include <QChartView>
#include <QGraphicsTextItem>

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace kit;

// Drives the real main window through its actions and clicks, then checks what the list models,
// the status line and the saved files hold. Each test starts on a fresh folder with fake dialogs
// from init, and the window exists only once Open is called, so a test writes its settings file
// first. Imports fill the good and bad lists, and Table or Rows read them back as currently sorted
// and filtered. A step for a modal dialog has to be queued with OnModal before the action that
// opens it. The last test builds the statistics dialog directly and needs no main window.
class ProvenanceTest : public QObject, protected TMainWindowKit {
    Q_OBJECT

private:
    QTableView* View(const char* name) { return window->findChild<QTableView*>(name); }
    // Every row of a view as "address|count|source".
    QStringList Table(const char* view)
    {
        // Reads the view's own model, so the rows come in the order shown, without those the
        // filter hides.
        QStringList rows;
        const QAbstractItemModel* model = View(view)->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            QStringList cells;
            for (int column = 0; column < model->columnCount(); ++column) cells.append(model->index(i, column).data().toString());
            rows.append(cells.join(QLatin1Char('|')));
        }
        return rows;
    }
    void ClickHeader(const char* view, int column)
    {
        // The header is a scroll area that takes mouse events on its viewport, so the click goes
        // there. Five pixels in lands inside the section rather than on its edge, where a press
        // could start a resize.
        QHeaderView* header = View(view)->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    }
    // The path returned is the text the source column is expected to show, so tests build their
    // expected rows from it.
    QString File(const char* relative, const char* content) { return QString::fromStdString(dir->Write(relative, content)); }

private slots:
    // Qt Test runs init before each test function and cleanup after it, even when the test failed,
    // so no window or list carries over.
    void init() { SetUpKit(); }
    void cleanup() { TearDownKit(); }

    void listsShowCountsAndFirstSources()
    {
        const QString first = File("one.txt", "bob@b.example ann@a.example bob@b.example x@y\n");
        const QString second = File("two.txt", "ann@a.example cid@c.example\n");
        Open();
        QCOMPARE(View("lbGood")->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Адрес"));
        QCOMPARE(View("lbGood")->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Найден раз"));
        QCOMPARE(View("lbGood")->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Источник"));
        ImportFiles({first, second});
        ImportClipboard(QStringLiteral("dan@d.example ann@a.example"));
        QCOMPARE(Table("lbGood"), (QStringList{"bob@b.example|2|" + first, "ann@a.example|3|" + first,
                                               "cid@c.example|1|" + second, "dan@d.example|1|Буфер обмена"}));
        QCOMPARE(Table("lbBad"), QStringList{"x@y|1|" + first});
        QCOMPARE(View("lbGood")->model()->index(2, 2).data(Qt::ToolTipRole).toString(), second);
    }

    // Ascending, descending, then the order found again; export and the
    // filter follow what is shown.
    void headersSortAndExportFollowsTheView()
    {
        const QString file = File("in.txt", "cora@c.example ann@a.example bob@b.example ann@a.example\n");
        Open();
        ImportFiles({file});
        ClickHeader("lbGood", 0);
        QCOMPARE(Rows("lbGood"), (QStringList{"ann@a.example", "bob@b.example", "cora@c.example"}));
        QVERIFY(View("lbGood")->horizontalHeader()->isSortIndicatorShown());
        ClickHeader("lbGood", 0);
        QCOMPARE(Rows("lbGood"), (QStringList{"cora@c.example", "bob@b.example", "ann@a.example"}));

        // The list is still sorted descending here, and the text file must keep that order, joined
        // by semicolons with none at the end.
        dialogs->nextSavePath = QString::fromStdString(*dir / "sorted.txt");
        Action("acToFile")->trigger();
        QCOMPARE(QString::fromStdString(ReadFile(*dir / "sorted.txt")), QStringLiteral("cora@c.example;bob@b.example;ann@a.example"));

        ClickHeader("lbGood", 0);
        QCOMPARE(Rows("lbGood"), (QStringList{"cora@c.example", "ann@a.example", "bob@b.example"}));
        QVERIFY(!View("lbGood")->horizontalHeader()->isSortIndicatorShown());

        ClickHeader("lbGood", 1); // by count, ties in the order found
        QCOMPARE(Rows("lbGood"), (QStringList{"cora@c.example", "bob@b.example", "ann@a.example"}));
        window->findChild<QLineEdit*>("edFilter")->setText(QStringLiteral("o"));
        QTRY_COMPARE(Rows("lbGood"), (QStringList{"cora@c.example", "bob@b.example"}));

        dialogs->nextSavePath = QString::fromStdString(*dir / "shown.csv");
        Action("acToCsv")->trigger();
        QCOMPARE(dialogs->savedKinds.last(), TUserDialogs::Saved::Csv);
        QCOMPARE(QString::fromStdString(ReadFile(*dir / "shown.csv")),
                 "address,count,source\r\ncora@c.example,1," + file + "\r\nbob@b.example,1," + file + "\r\n");
        QCOMPARE(Status(), QStringLiteral("В CSV-файл сохранено 2 адреса (по фильтру)"));
    }

    // A mailbox's messages are shown in Russian; the CSV file names them as
    // vorlix-cli does.
    void placesInsideAFileAreShownInRussianAndExportedInTheFilesWords()
    {
        // The senders "a" and "b" on the separator lines have no @, so each message gives one
        // address, from its header.
        const QString box = File("box.mbox", "From a Mon Jan  1 00:00:00 2024\nFrom: ann@a.example\n\nhi\n\n"
                                             "From b Mon Jan  1 00:00:00 2024\nFrom: bob@b.example\n\nhi\n");
        // Written before Open, which passes this path to the window, so that the import runs with
        // DeepRead on.
        dir->Write("config/Vorlix.ini", "[Import]\r\nDeepRead=1\r\n");
        Open();
        ImportFiles({box});
        QCOMPARE(Table("lbGood"), (QStringList{"ann@a.example|1|" + box + QStringLiteral(" › письмо 1"),
                                               "bob@b.example|1|" + box + QStringLiteral(" › письмо 2")}));
        dialogs->nextSavePath = QString::fromStdString(*dir / "box.csv");
        Action("acToCsv")->trigger();
        QCOMPARE(QString::fromStdString(ReadFile(*dir / "box.csv")),
                 "address,count,source\r\nann@a.example,1," + box + QStringLiteral(" › message 1\r\nbob@b.example,1,") +
                     box + QStringLiteral(" › message 2\r\n"));
    }

    void deletingFromASortedViewRemovesTheRowsChosen()
    {
        Open();
        ImportClipboard(QStringLiteral("c@c.example a@a.example b@b.example"));
        ClickHeader("lbGood", 0);
        View("lbGood")->selectionModel()->select(View("lbGood")->model()->index(0, 0), QItemSelectionModel::Select);
        Action("acDelete")->trigger();
        QCOMPARE(Rows("lbGood"), (QStringList{"b@b.example", "c@c.example"}));
        // Undo brings back the count and the source too, and the row returns to its sorted place.
        Action("acUndo")->trigger();
        QCOMPARE(Rows("lbGood"), (QStringList{"a@a.example", "b@b.example", "c@c.example"}));
        QCOMPARE(Table("lbGood").first(), QStringLiteral("a@a.example|1|Буфер обмена"));
    }

    void theDoNotMailListIsEditedKeptAndApplied()
    {
        Open();
        OnModal("TExclusionsForm", [](QWidget* dialog) {
            dialog->findChild<QPlainTextEdit*>("edExclusions")->setPlainText(QStringLiteral("Ann@A.example\n@quiet.example"));
            Click(dialog, "btnOk");
        });
        Action("acExclusions")->trigger();
        const std::string saved = *dir / "config/exclude.txt";
        // The letter case is kept as typed, and the last line gains a line end.
        QCOMPARE(QString::fromStdString(ReadFile(saved)), QStringLiteral("Ann@A.example\n@quiet.example\n"));

        ImportClipboard(QStringLiteral("ann@a.example bob@b.example x@sub.quiet.example ANN@a.example"));
        QCOMPARE(Rows("lbGood"), QStringList{"bob@b.example"});
        QVERIFY(window->findChild<QLabel*>("lbStatus")->toolTip().contains(
            QStringLiteral("Список исключений не пропустил адресов: 2")));

        QString shown;
        // Capturing by reference relies on the trigger below returning only after the dialog has
        // closed.
        OnModal("TExclusionsForm", [&](QWidget* dialog) {
            shown = dialog->findChild<QPlainTextEdit*>("edExclusions")->toPlainText();
            Click(dialog, "btnCancel");
        });
        Action("acExclusions")->trigger();
        QCOMPARE(shown, QStringLiteral("Ann@A.example\n@quiet.example\n"));
    }

    void ignoringLetterCaseIsASettingForTheImportsAfterIt()
    {
        Open();
        ImportClipboard(QStringLiteral("Ann@a.example ann@a.example"));
        QCOMPARE(Rows("lbGood").size(), 2);
        OnModal("TSettingsForm", [](QWidget* dialog) {
            auto* box = dialog->findChild<QCheckBox*>("cbIgnoreCase");
            // A failed check leaves only this step, before OK is clicked; OnModal then rejects the
            // dialog so the test can end.
            QCOMPARE(box->text(), QStringLiteral("Не различать регистр &букв в адресах"));
            box->setChecked(true);
            Click(dialog, "btnOk");
        });
        Action("acSettings")->trigger();
        QVERIFY(QString::fromStdString(ReadFile(IniPath().toStdString())).contains(QStringLiteral("IgnoreCase=1")));
        ImportClipboard(QStringLiteral("ANN@A.example bob@b.example BOB@b.example"));
        QCOMPARE(Table("lbGood"), (QStringList{"Ann@a.example|2|Буфер обмена", "ann@a.example|1|Буфер обмена",
                                               "bob@b.example|2|Буфер обмена"}));
    }

    void statisticsChartTheDomainsWithTheMostAddresses()
    {
        Open();
        // BIG.example counts with big.example, giving 3, 2 and 1. x@y is a bad address, so it
        // appears in the totals but not among the domains.
        ImportClipboard(QStringLiteral("a@big.example b@BIG.example c@big.example d@mid.example e@mid.example "
                                       "f@small.example x@y"));
        QStringList domains;
        QList<qreal> counts;
        QString totals;
        OnModal("TStatisticsForm", [&](QWidget* dialog) {
            // OnModal has already checked the class name, so the cast holds. The values are copied
            // out while the dialog is open and compared after it closes.
            auto* statistics = static_cast<TStatisticsForm*>(dialog);
            domains = statistics->Domains();
            counts = statistics->Counts();
            totals = Text(dialog, "lbTotals");
            QVERIFY(dialog->findChild<QWidget*>("chart") != nullptr);
            Click(dialog, "btnClose");
        });
        Action("acStatistics")->trigger();
        QCOMPARE(domains, (QStringList{"big.example", "mid.example", "small.example"}));
        QCOMPARE(counts, (QList<qreal>{3, 2, 1}));
        QVERIFY(totals.startsWith(QStringLiteral("Хороших адресов: 6, плохих: 1.")));
    }

    // Twenty long domain names, at the dialog's first size: each is shown
    // whole beside its bar, none cut to "…".
    void theChartOfTwentyDomainsReadsAtItsFirstSize()
    {
        vorlix::AddressList good;
        for (int domain = 0; domain < 20; ++domain) {
            // Domain n gets n + 1 different addresses, from 1 up to 20, so no two domains tie; 210
            // in all.
            for (int i = 0; i <= domain; ++i) {
                good.Add("u" + std::to_string(i) + "@domain-number-" + std::to_string(domain) + ".example.org");
            }
        }
        TStatisticsForm dialog(vorlix::TopDomains(good, TStatisticsForm::kDomainsShown), good.Count(), 0);
        dialog.show();
        // The labels are read only after the window is exposed, when the chart has its first real
        // size.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QStringList labels;
        // The chart draws its labels as text items in the scene. Other texts may be among them, so
        // the check below looks for each name instead of comparing whole lists; a shortened label
        // would not match.
        for (const QGraphicsItem* item : dialog.findChild<QChartView*>("chart")->scene()->items()) {
            if (const auto* text = dynamic_cast<const QGraphicsTextItem*>(item)) labels.append(text->toPlainText());
        }
        for (int domain = 0; domain < 20; ++domain) {
            const QString name = QStringLiteral("domain-number-%1.example.org").arg(domain);
            QVERIFY2(labels.contains(name), qPrintable(name + " among " + labels.join(QStringLiteral(", "))));
        }
    }
};

// Widgets need the QApplication this main creates. The moc file is included below because the
// Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(ProvenanceTest)
#include "ProvenanceTest.moc"
