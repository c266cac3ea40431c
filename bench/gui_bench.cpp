// Times the desktop program's import of a folder through its progress
// dialog, how long the window's event loop is ever held meanwhile, how fast
// a tab of a million addresses scrolls, and how long each keystroke in the
// filter holds it, and how long deleting rows of a list of millions does.
//
//   gui_bench FOLDER [--import-only]
#include "FakeDialogs.h"
#include "ui/MainFrm.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <sys/resource.h>

namespace {
double ResidentMiB(const char* kind);

// How far the anonymous resident memory rose above where it stood before,
// at the ticks of the last LongestStall(), and the most of that over all.
double gLastGrowthMiB = 0;
double gLargestGrowthMiB = 0;

// The longest gap between ticks of a 10 ms timer while `work` runs.
template <typename Work>
qint64 LongestStall(Work work)
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    const double before = ResidentMiB("RssAnon");
    double highest = before;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
        highest = std::max(highest, ResidentMiB("RssAnon"));
    });
    ticker.start(10);
    clock.start();
    work();
    gLastGrowthMiB = highest - before;
    gLargestGrowthMiB = std::max(gLargestGrowthMiB, gLastGrowthMiB);
    return longest;
}

double PeakMiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The resident memory now, in MiB, of a kind /proc/self/status names ("RssAnon", "RssFile").
double ResidentMiB(const char* kind)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    double kib = 0;
    const std::size_t length = std::strlen(kind);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, kind, length) == 0 && line[length] == ':') kib = std::atof(line + length + 1);
    }
    std::fclose(status);
    return kib / 1024.0;
}

// Lets the window settle: the filter's delay, repaints.
void Settle()
{
    QEventLoop loop;
    QTimer::singleShot(400, &loop, &QEventLoop::quit);
    loop.exec();
}

void TimeImport(TMainForm& window, TFakeDialogs& dialogs, const QString& folder)
{
    std::printf("peak memory before the import %.1f MiB\n", PeakMiB());
    dialogs.nextFolder = folder;
    QElapsedTimer clock;
    clock.start();
    const qint64 stall = LongestStall([&] { window.findChild<QAction*>("acFromFolder")->trigger(); });
    // The dialog waits 100 ms before it starts the run.
    std::printf("import through the dialog: %.3f s (of it 0.100 s start delay); longest event-loop stall %lld ms\n",
                clock.elapsed() / 1000.0, static_cast<long long>(stall));
    std::printf("rows %d; peak memory after the import %.1f MiB\n",
                window.findChild<QTableView*>("lbGood")->model()->rowCount(), PeakMiB());
    // File-backed pages are mostly the code of Qt's libraries, shared with every Qt program.
    std::printf("resident after the import: %.1f MiB, of it %.1f MiB anonymous, %.1f MiB file-backed\n",
                ResidentMiB("VmRSS"), ResidentMiB("RssAnon"), ResidentMiB("RssFile"));
}

void TimeScrolling(TMainForm& window)
{
    QString text;
    for (int i = 0; i < 1'000'000; ++i) text += QStringLiteral("person%1@scroll.example.org\n").arg(i);
    QGuiApplication::clipboard()->setText(text);
    window.findChild<QAction*>("acFromBufer")->trigger();
    auto* view = window.findChild<QTableView*>("lbGood");
    std::mt19937 random(5);
    QElapsedTimer clock;
    qint64 slowest = 0;
    qint64 total = 0;
    constexpr int kFrames = 200;
    for (int frame = 0; frame < kFrames; ++frame) {
        clock.start();
        view->verticalScrollBar()->setValue(static_cast<int>(random() % view->verticalScrollBar()->maximum()));
        view->viewport()->grab();
        const qint64 spent = clock.nsecsElapsed() / 1000;
        slowest = std::max(slowest, spent);
        total += spent;
    }
    std::printf("scrolling %d rows: %.2f ms a frame on average, slowest %.2f ms\n", view->model()->rowCount(),
                total / 1000.0 / kFrames, slowest / 1000.0);
}
// Types into the filter a keystroke at a time, as a user does, and tells how
// long the window was held after each (the filter waits 150 ms for the next
// keystroke, then filters on the window's thread).
void TimeFiltering(TMainForm& window)
{
    auto* filter = window.findChild<QLineEdit*>("edFilter");
    auto* view = window.findChild<QTableView*>("lbGood");
    const int rows = view->model()->rowCount();
    std::printf("filter keystrokes over %d rows (longest stall after each, ms):", rows);
    qint64 first = 0;
    qint64 later = 0;
    const QStringList typed = {"p", "pe", "per", "pers", "perso", "person", "person9", "person99"};
    for (const QString& text : typed) {
        const qint64 stall = LongestStall([&] {
            filter->setText(text);
            Settle();
        });
        std::printf(" %lld", static_cast<long long>(stall));
        if (text == typed.front()) {
            first = stall;
        } else {
            later = std::max(later, stall);
        }
    }
    std::printf("\nfilter: first keystroke %lld ms, the keystrokes after it at most %lld ms; %d rows shown at the end\n",
                static_cast<long long>(first), static_cast<long long>(later), view->model()->rowCount());
    filter->clear();
}


// Deletes through the window's action, as the Delete key does, and tells how
// long the window was held.
qint64 DeleteSelected(TMainForm& window)
{
    return LongestStall([&] {
        window.findChild<QAction*>("acDelete")->trigger();
        Settle();
    });
}

// Grows the tab past three million rows, for the filter and the deletions.
void GrowToMillions(TMainForm& window)
{
    QString text;
    for (int i = 0; i < 1'100'000; ++i) text += QStringLiteral("member%1@delete.example.org\n").arg(i);
    QGuiApplication::clipboard()->setText(text);
    text.clear();
    window.findChild<QAction*>("acFromBufer")->trigger();
    Settle();
}

// Each export of the whole list, through the window's actions, and how long
// the window was held by it.
void TimeExporting(TMainForm& window, TFakeDialogs& dialogs)
{
    Settle();
    const int rows = window.findChild<QTableView*>("lbGood")->model()->rowCount();
    const QString folder = QDir::tempPath() + QStringLiteral("/vorlix-gui-bench-%1").arg(QCoreApplication::applicationPid());
    QDir().mkpath(folder);
    std::printf("exports of %d rows (longest stall, ms):", rows);
    for (const auto& [action, file] : {std::pair{"acToBufer", ""}, std::pair{"acToFile", "list.txt"},
                                       std::pair{"acToCsv", "list.csv"}}) {
        dialogs.nextSavePath = folder + "/" + QString::fromLatin1(file);
        const double peakBefore = PeakMiB();
        const qint64 stall = LongestStall([&] {
            window.findChild<QAction*>(action)->trigger();
            Settle();
        });
        std::printf(" %s %lld (peak +%.1f MiB, anonymous +%.1f MiB)", action, static_cast<long long>(stall),
                    PeakMiB() - peakBefore, gLastGrowthMiB);
    }
    std::printf("\n");
    QGuiApplication::clipboard()->clear();
    QDir(folder).removeRecursively();
}

// Three clicks on the address column's header (ascending, descending, the
// order found), and how long the window was held by each.
void TimeSorting(TMainForm& window)
{
    Settle();
    QHeaderView* header = window.findChild<QTableView*>("lbGood")->horizontalHeader();
    std::printf("sort by the address, three clicks (longest stall, ms):");
    for (int click = 0; click < 3; ++click) {
        const qint64 stall = LongestStall([&] {
            emit header->sectionClicked(0);
            Settle();
        });
        std::printf(" %lld", static_cast<long long>(stall));
    }
    std::printf("\n");
}

// Deletes the middle row of what the view shows, and tells how long Ctrl+Z
// then held the window.
qint64 UndoAfterDeletingOne(TMainForm& window, QTableView& view)
{
    view.selectRow(view.model()->rowCount() / 2);
    DeleteSelected(window);
    return LongestStall([&] {
        window.findChild<QAction*>("acUndo")->trigger();
        Settle();
    });
}

// Ctrl+Z after a deletion, in the whole list and in a filtered view.
void TimeUndo(TMainForm& window)
{
    Settle();
    auto* view = window.findChild<QTableView*>("lbGood");
    const int rows = view->model()->rowCount();
    const qint64 stall = UndoAfterDeletingOne(window, *view);
    std::printf("undo after deleting one row of %d: stall %lld ms (anonymous +%.1f MiB)\n", rows,
                static_cast<long long>(stall), gLastGrowthMiB);
    const int many = rows * 2 / 5; // under half: deleting more stores the rest anew
    view->selectionModel()->select(QItemSelection(view->model()->index(0, 0), view->model()->index(many - 1, 0)),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    DeleteSelected(window);
    const qint64 manyStall = LongestStall([&] {
        window.findChild<QAction*>("acUndo")->trigger();
        Settle();
    });
    std::printf("undo after deleting the first %d rows of %d: stall %lld ms (anonymous +%.1f MiB)\n", many, rows,
                static_cast<long long>(manyStall), gLastGrowthMiB);
    auto* filter = window.findChild<QLineEdit*>("edFilter");
    filter->setText(QStringLiteral("member9"));
    Settle();
    const int filtered = view->model()->rowCount();
    const qint64 filteredStall = UndoAfterDeletingOne(window, *view);
    std::printf("undo after deleting one of %d rows a filter shows: stall %lld ms (anonymous +%.1f MiB)\n", filtered,
                static_cast<long long>(filteredStall), gLastGrowthMiB);
    filter->clear();
    Settle();
}

// Opens the statistics of the good list and closes them once drawn, and
// tells how long the window was held from the click to the chart drawn.
void TimeStatistics(TMainForm& window)
{
    Settle();
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            dialog->grab();
            dialog->close();
        }
    });
    closer.start(20);
    const double peakBefore = PeakMiB();
    const qint64 stall = LongestStall([&] { window.findChild<QAction*>("acStatistics")->trigger(); });
    std::printf("statistics of %d rows opened and drawn: stall %lld ms (peak +%.1f MiB)\n",
                window.findChild<QTableView*>("lbGood")->model()->rowCount(), static_cast<long long>(stall),
                PeakMiB() - peakBefore);
}

// Deletes one row, one row of a filtered view, and at last every row.
void TimeDeleting(TMainForm& window)
{
    Settle(); // the filter cleared before
    auto* view = window.findChild<QTableView*>("lbGood");
    const int rows = view->model()->rowCount();
    view->selectRow(rows / 2);
    const qint64 one = DeleteSelected(window);
    auto* filter = window.findChild<QLineEdit*>("edFilter");
    filter->setText(QStringLiteral("member9"));
    Settle();
    const int filtered = view->model()->rowCount();
    view->selectRow(filtered / 2);
    const qint64 oneFiltered = DeleteSelected(window);
    filter->clear();
    Settle();
    std::printf("delete one row of %d: stall %lld ms; one of %d rows a filter shows: stall %lld ms\n", rows,
                static_cast<long long>(one), filtered, static_cast<long long>(oneFiltered));
    const double peakBefore = PeakMiB();
    const double anonBefore = ResidentMiB("RssAnon");
    const int all = view->model()->rowCount();
    const qint64 selecting = LongestStall([&] {
        view->selectAll();
        Settle();
    });
    std::printf("select all of %d rows: stall %lld ms\n", all, static_cast<long long>(selecting));
    const qint64 everything = DeleteSelected(window);
    std::printf("select all, delete %d rows: stall %lld ms; peak memory %.1f MiB before, %.1f MiB after "
                "(anonymous resident %.1f MiB before)\n",
                all, static_cast<long long>(everything), peakBefore, PeakMiB(), anonBefore);
    const qint64 undo = LongestStall([&] {
        window.findChild<QAction*>("acUndo")->trigger();
        Settle();
    });
    std::printf("undo after deleting all %d rows: stall %lld ms (anonymous +%.1f MiB); %d rows back\n", all,
                static_cast<long long>(undo), gLastGrowthMiB, view->model()->rowCount());
}

// The memory of the whole run of edits and exports against the window's
// resident memory once the lists had grown.
void TellPeak(double residentGrown)
{
    std::printf("edits and exports: process peak %.1f MiB, %.2f x the %.1f MiB resident once the list had grown; "
                "the most one of them added %.1f MiB anonymous\n",
                PeakMiB(), PeakMiB() / residentGrown, residentGrown, gLargestGrowthMiB);
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: gui_bench FOLDER [--import-only]\n");
        return 2;
    }
    TFakeDialogs dialogs;
    TMainForm window(dialogs, QStringLiteral("/nonexistent/Vorlix.ini"));
    window.resize(500, 700);
    window.show();
    TimeImport(window, dialogs, QString::fromLocal8Bit(argv[1]));
    if (argc < 3 || std::strcmp(argv[2], "--import-only") != 0) {
        TimeScrolling(window);
        GrowToMillions(window);
        const double residentGrown = ResidentMiB("VmRSS");
        TimeFiltering(window);
        TimeExporting(window, dialogs);
        TimeSorting(window);
        TimeUndo(window);
        TimeStatistics(window);
        TimeDeleting(window);
        TellPeak(residentGrown);
    }
    return 0;
}
