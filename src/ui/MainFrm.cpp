/*
 * Ties the good and the bad address list to the window. Commands act on the list whose tab is in
 * front, picked by ActiveModel, ActiveView, ActiveKind and ActiveHistory, while the filter is
 * applied to both. An import fills FImport, runs in a modal dialog and then refreshes the models;
 * edits go through the model, so that view and history change together, and end in ListsChanged.
 * Sorting, exports, undo and the domain count run on a worker thread with input held back.
 * Exceptions of the menu handlers are caught in Guarded and shown.
 */
#include "ui/MainFrm.h"

#include "core/base/Errors.h"
#include "core/lists/ExclusionList.h"
#include "core/lists/Export.h"
#include "core/lists/ListView.h"
#include "core/run/ImportRun.h"
#include "core/harvest/Settings.h"
#include "core/base/Version.h"
#include "formats/FormatKinds.h"
#include "ui/AboutFrm.h"
#include "ui/BusyWork.h"
#include "ui/ExclusionsFrm.h"
#include "ui/StatisticsFrm.h"
#include "ui/Plurals.h"
#include "ui/ProcessFrm.h"
#include "ui/SettingsFrm.h"
#include "ui/UserDialogs.h"
#include "ui_MainFrm.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMimeData>
#include <QShortcut>
#include <QTabBar>
#include <QTableView>
#include <QUrl>

#include <algorithm>

// Kept outside any namespace, as Q_INIT_RESOURCE demands. Resources linked in from a static
// library are not registered without this call.
static void InitResources()
{
    Q_INIT_RESOURCE(vorlix);
}

namespace {
const QString kGoodCaption = QStringLiteral("Хорошие адреса");
const QString kBadCaption = QStringLiteral("Плохие адреса");
constexpr int kFilterDelayMs = 150;
constexpr int kMinimumWidth = 300;
constexpr int kTabBarMargin = 12; // the window's and the tab widget's frames
// The source column's width at first, and the least any column takes.
constexpr int kSourceColumn = 110;
constexpr int kMinimumColumn = 40;

// The engine takes paths as bytes in the file system's encoding; PathsShown turns them back with
// decodeName.
std::string LocalPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// Folders pass as well as files; web links are left out. An empty result means there is nothing
// here to import, which is how the drag handlers decide.
QStringList LocalFiles(const QMimeData* mime)
{
    QStringList paths;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) paths.append(url.toLocalFile());
    }
    return paths;
}

QString Count(std::size_t count)
{
    return QString::number(static_cast<qulonglong>(count));
}

std::int64_t Signed(std::size_t count)
{
    return static_cast<std::int64_t>(count);
}

// "найден 1 новый адрес", "найдено 5 новых адресов".
QString NewAddressesFound(std::int64_t count)
{
    return Agreeing(count, "найден", "найдено") + ' ' + CountOf(count, "новый адрес", "новых адреса", "новых адресов");
}

// "Удален 1 адрес", "Удалено 2 адреса".
QString AddressesDone(std::size_t count, const char* one, const char* other)
{
    return Agreeing(Signed(count), one, other) + ' ' + Addresses(Signed(count));
}

// A few paths, then an ellipsis when there were more.
QString PathsShown(const std::vector<std::string>& paths, std::int64_t count)
{
    QStringList shown;
    for (const std::string& path : paths) shown.append(QFile::decodeName(path.c_str()));
    if (count > static_cast<std::int64_t>(paths.size())) shown.append(QStringLiteral("…"));
    return shown.join(QStringLiteral(", "));
}
} // namespace

// The order matters: setupUi makes the widgets that the later steps use, the actions are connected
// before FormCreate sets the first state, and RestoreWindow comes last, so that the saved tab
// replaces the first one and its change reaches pcMainChange.
TMainForm::TMainForm(TUserDialogs& dialogs, QString iniPath, QString statePath, QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TMainForm>())
    , FDialogs(dialogs)
    , FIniPath(std::move(iniPath))
    , FState(std::move(statePath))
{
    InitResources();
    ui->setupUi(this);
    setAcceptDrops(true);
    SetUpListViews();
    CreateStatusLine();
    CreateTabShortcuts();
    CreateFilterShortcuts();
    ConnectActions();
    FormCreate();
    RestoreWindow();
}

TMainForm::~TMainForm() = default;

void TMainForm::CreateStatusLine()
{
    FStatusLine = new QLabel(ui->sbMain);
    FStatusLine->setObjectName(QStringLiteral("lbStatus"));
    FStatusLine->setWordWrap(true); // stays readable at the smallest window size
    // An ordinary widget, not a permanent one: the busy text of showMessage covers it while work
    // runs, and clearMessage brings the last status back.
    ui->sbMain->addWidget(FStatusLine, 1);
}

void TMainForm::SetUpListViews()
{
    // The models go in before SetUpColumns, which reads the captions from them and casts them to
    // their own type.
    ui->lbGood->setModel(&FGoodModel);
    ui->lbBad->setModel(&FBadModel);
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    for (QTableView* view : {ui->lbGood, ui->lbBad}) {
        // The context menu is made of the view's own actions, in this order. Both views share
        // them, so a handler asks which tab is in front.
        view->addActions({ui->acCopy, ui->acDelete, ui->acUndo, separator, ui->acClearList});
        view->setContextMenuPolicy(Qt::ActionsContextMenu);
        view->setTabKeyNavigation(false); // Tab leaves the list, as in any other field
        SetUpColumns(view);
    }
    addAction(ui->acUndo); // its shortcut works wherever the focus is in the window
    FFilterDelay.setSingleShot(true);
    FFilterDelay.setInterval(kFilterDelayMs);
}

// Rows of one line each, so that a view of millions scrolls without measuring
// them; a click on a header sorts by its column. The address takes what the
// count and the source leave, each as wide as its caption at least (sized by
// the caption, not by measuring millions of rows); a long source is cut in
// its middle, keeping the archive and the entry.
void TMainForm::SetUpColumns(QTableView* view)
{
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 4);
    view->setTextElideMode(Qt::ElideMiddle);
    QHeaderView* header = view->horizontalHeader();
    header->setSectionsClickable(true);
    // The captions are drawn asking the selection, row by row, whether a
    // whole column is selected (140 ms a paint once all of 3 M rows are):
    // they are given a selection of their own, always empty, and show none.
    header->setHighlightSections(false);
    // Must follow setModel: the view then gives its headers its own selection, which would replace
    // this one.
    header->setSelectionModel(new QItemSelectionModel(view->model(), header));
    header->setMinimumSectionSize(kMinimumColumn);
    header->setSectionResizeMode(TAddressListModel::ccAddress, QHeaderView::Stretch);
    // Room for the caption, the sort indicator and the margins: a caption 50 pixels wide in a font
    // 16 high takes 50 + 32 + 8 = 90.
    const auto captionWidth = [header, view](int column) {
        const QString caption = view->model()->headerData(column, Qt::Horizontal).toString();
        // The sort indicator and the margins take room beside the caption.
        return header->fontMetrics().horizontalAdvance(caption) + 2 * header->fontMetrics().height() + 8;
    };
    header->resizeSection(TAddressListModel::ccTimesMet, captionWidth(TAddressListModel::ccTimesMet));
    // With a caption width of 90 the column starts at 110; a wider caption wins, so that it is not
    // cut.
    header->resizeSection(TAddressListModel::ccSource,
                          std::max(captionWidth(TAddressListModel::ccSource), kSourceColumn));
    auto* model = static_cast<TAddressListModel*>(view->model());
    connect(header, &QHeaderView::sectionClicked, this, [this, header, model](int column) {
        // The model is given the means to run its work aside and calls it as it needs.
        // RunOffTheWindow returns only when the work has ended, so the lines below read the new
        // order.
        model->SortBy(column, [this](const std::function<void()>& work) {
            RunOffTheWindow(*this, QStringLiteral("Сортировка…"), work);
        });
        // In the order found no column is sorted by, and no arrow is shown; the direction set next
        // then has no effect on what is seen.
        header->setSortIndicatorShown(model->SortOrder() != TAddressListModel::Order::Found);
        header->setSortIndicator(model->SortColumn(), model->SortOrder() == TAddressListModel::Order::Descending
                                                          ? Qt::DescendingOrder
                                                          : Qt::AscendingOrder);
    });
}

// The tab widget switches on Ctrl+Tab only while the focus is inside it; these
// work from anywhere in the window, the filter box included.
void TMainForm::CreateTabShortcuts()
{
    const std::pair<QKeySequence, int> keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1},
    };
    for (const auto& [key, step] : keys) {
        auto* shortcut = new QShortcut(key, this);
        // The step is copied into the handler, because the table of keys is gone once this
        // function returns.
        connect(shortcut, &QShortcut::activated, this, [this, step = step] { SwitchTab(step); });
    }
}

// Ctrl+F from anywhere, and "/" in a list (no address holds one), go to the
// filter box; Escape there empties it.
void TMainForm::CreateFilterShortcuts()
{
    const auto toFilter = [this] {
        ui->edFilter->setFocus(Qt::ShortcutFocusReason);
        // The old filter is selected, so that typing replaces it.
        ui->edFilter->selectAll();
    };
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, toFilter);
    for (QTableView* view : {ui->lbGood, ui->lbBad}) {
        // Bound to the list itself: the key works only while the list has the focus, and "/" can
        // still be typed in the filter box.
        auto* slash = new QShortcut(QKeySequence(Qt::Key_Slash), view, nullptr, nullptr, Qt::WidgetShortcut);
        connect(slash, &QShortcut::activated, this, toFilter);
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), ui->edFilter, nullptr, nullptr, Qt::WidgetShortcut);
    // Clearing the box counts as a change of its text, so the lists come back through the filter's
    // delay like any other edit.
    connect(escape, &QShortcut::activated, ui->edFilter, &QLineEdit::clear);
}

void TMainForm::SwitchTab(int step)
{
    const int count = ui->pcMain->count();
    // Adding the count keeps the sum from going negative, where % would give a negative index.
    // With two tabs, a step of -1 from tab 0 gives (0 - 1 + 2) % 2 = 1, and a step of 1 from tab 1
    // gives (1 + 1 + 2) % 2 = 0.
    ui->pcMain->setCurrentIndex((ui->pcMain->currentIndex() + step + count) % count);
}

void TMainForm::ConnectActions()
{
    const std::pair<QAction*, void (TMainForm::*)()> handlers[] = {
        {ui->acFromFile, &TMainForm::acFromFileExecute}, {ui->acFromFolder, &TMainForm::acFromFolderExecute},
        {ui->acFromBufer, &TMainForm::acFromBuferExecute}, {ui->acToFile, &TMainForm::acToFileExecute},
        {ui->acToBufer, &TMainForm::acToBuferExecute},     {ui->acSettings, &TMainForm::acSettingsExecute},
        {ui->acToCsv, &TMainForm::acToCsvExecute},         {ui->acExclusions, &TMainForm::acExclusionsExecute},
        {ui->acStatistics, &TMainForm::acStatisticsExecute},
        {ui->acHomePage, &TMainForm::acHomePageExecute},   {ui->acAbout, &TMainForm::acAboutExecute},
        {ui->acCopy, &TMainForm::acCopyExecute},           {ui->acDelete, &TMainForm::acDeleteExecute},
        {ui->acClearList, &TMainForm::acClearListExecute}, {ui->acUndo, &TMainForm::acUndoExecute},
    };
    for (const auto& [action, handler] : handlers) {
        // The handler is copied, as the table does not outlive this function; the inner lambda may
        // refer to it, since Guarded runs it at once.
        connect(action, &QAction::triggered, this, [this, handler = handler] { Guarded([&] { (this->*handler)(); }); });
    }
    // Leaving by the menu goes through closeEvent too, so the question about lists not exported is
    // asked there as well.
    connect(ui->acExit, &QAction::triggered, this, &QWidget::close);
    connect(ui->pcMain, &QTabWidget::currentChanged, this, &TMainForm::pcMainChange);
    // Starting a running timer starts it over: three letters typed less than 150 ms apart filter
    // the lists once, 150 ms after the last. On millions of rows a pass for each letter would be
    // felt.
    connect(ui->edFilter, &QLineEdit::textChanged, &FFilterDelay, qOverload<>(&QTimer::start));
    connect(&FFilterDelay, &QTimer::timeout, this, &TMainForm::edFilterChange);
}

void TMainForm::FormCreate()
{
    ui->pcMain->setCurrentIndex(0);
    // Called outright, because setting a tab that is already in front sends no signal.
    UpdateActions();
    LoadSettings();
}

void TMainForm::RestoreWindow()
{
    if (!FState.Geometry().isEmpty()) restoreGeometry(FState.Geometry());
    // A saved tab may not fit the window: with two tabs, 5 becomes 1 and -1 becomes 0.
    ui->pcMain->setCurrentIndex(std::clamp(FState.Tab(), 0, ui->pcMain->count() - 1));
}

// Runs a handler and shows what it throws in a dialog over this window. Only std::exception and
// what derives from it stops here; anything else goes on to the caller.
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
    const QStringList files = FDialogs.OpenFiles(this, FState.ImportFolder());
    // An empty list is a dialog that was cancelled; the remembered folder and the last import's
    // settings then stay as they were.
    if (files.isEmpty()) return;
    RememberImportFolderOf(files.constFirst());
    ImportPaths(files);
}

// Shared by the file dialog and by drops. It guards the import itself, as a drop comes in from a
// timer and not through a menu action. FImport lives on between imports, so the files of the last
// one are cleared first.
void TMainForm::ImportPaths(const QStringList& paths)
{
    if (paths.isEmpty()) return;
    FImport.FFiles.clear();
    for (const QString& path : paths) FImport.FFiles.push_back(LocalPath(path));
    FImport.FSource = vorlix::ImportSource::isFiles;
    Guarded([this] { RunImport(); });
}

void TMainForm::acFromFolderExecute()
{
    if (!BrowseFolder()) return;
    // Set only after a folder was chosen. Files left from an earlier import may still be in
    // FImport; the source says what is to be read.
    FImport.FSource = vorlix::ImportSource::isFolder;
    RunImport();
}

bool TMainForm::BrowseFolder()
{
    const QString folder = FDialogs.ChooseFolder(this, FState.ImportFolder());
    if (folder.isEmpty()) return false;
    FState.SetImportFolder(folder);
    FImport.FFolder = LocalPath(folder);
    return true;
}

// The text is turned into the engine's form on the import's own thread, so
// that a huge clipboard does not hold the window before the dialog shows.
void TMainForm::acFromBuferExecute()
{
    FImport.FSource = vorlix::ImportSource::isClipboard;
    // Taken here because the clipboard belongs to the window's thread. RunImport hands the text on
    // to the dialog.
    FClipboardText = QGuiApplication::clipboard()->text();
    RunImport();
}

// Beside the settings file: for /a/b.ini it is /a/exclude.txt.
QString TMainForm::ExclusionsPath() const
{
    return QFileInfo(FIniPath).absolutePath() + QStringLiteral("/exclude.txt");
}

// Read anew for every import, so that an edit of the file by hand counts too.
std::shared_ptr<const vorlix::ExclusionList> TMainForm::LoadExclusions() const
{
    auto exclusions = std::make_shared<vorlix::ExclusionList>();
    exclusions->AddLines(vorlix::LoadExclusionText(LocalPath(ExclusionsPath())));
    // A null pointer stands for having no exclusions, and RunImport then leaves their line out of
    // the tool tip.
    if (exclusions->Empty()) return nullptr;
    return exclusions;
}

void TMainForm::acExclusionsExecute()
{
    TExclusionsForm dialog(this);
    dialog.SetText(QString::fromStdString(vorlix::LoadExclusionText(LocalPath(ExclusionsPath()))));
    if (dialog.exec() != QDialog::Accepted) return;
    QString text = dialog.Text();
    // The last line is closed, so that a line added to the file later starts on its own. An
    // emptied list stays empty and does not become one blank line.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
    // The folder may not be there yet if no settings have been saved.
    QDir().mkpath(QFileInfo(FIniPath).absolutePath());
    vorlix::SaveExclusionText(LocalPath(ExclusionsPath()), text.toStdString());
    ShowStatus(QStringLiteral("Список исключений сохранён; он действует на следующие импорты."));
}

// One way for files, a folder and the clipboard: the caller has set the source, the options are
// filled in here, so a change in the settings counts from the next import on.
void TMainForm::RunImport()
{
    FImport.FDeepRead = FDeepRead;
    FImport.FIgnoreCase = FIgnoreCase;
    FImport.FThreads = FThreads;
    FImport.FExclusions = LoadExclusions();
    const std::unique_ptr<vorlix::ImportRun> run = FHarvest.NewImport(&vorlix::formats::AllFileKinds());
    // The block ends the dialog before the run's results are taken over; the run is declared
    // outside it and outlives the dialog that refers to it.
    vorlix::RunOutcome outcome = vorlix::RunOutcome::Stopped;
    {
        // The exchange hands the clipboard text over and leaves the member empty, so a large text
        // is not kept, and a later import from files passes an empty one.
        TProcessForm dialog(*run, FImport, std::exchange(FClipboardText, QString()), FDialogs, this);
        dialog.exec();
        outcome = dialog.Outcome();
    }
    // First hand the ended run over, then read LastImport and refresh the models: the steps below
    // depend on what this leaves behind. A stopped import goes the same way, so what it found
    // until then is counted too.
    FHarvest.ImportEnded(*run, outcome);
    FNewCount = FHarvest.LastImport().newCount;
    FGoodModel.Refresh();
    FBadModel.Refresh();
    ShowStatus(outcome == vorlix::RunOutcome::Stopped
                   ? QStringLiteral(" Импорт прерван, %1.").arg(NewAddressesFound(FNewCount))
                   : QStringLiteral(" Импорт завершен, найдено %1 новых адресов.").arg(FNewCount));
    QStringList passedOver{UnreadText(FHarvest.LastImport()), SkippedText(FHarvest.LastImport())};
    if (FImport.FExclusions) {
        passedOver.append(QStringLiteral("Список исключений не пропустил адресов: %1").arg(FHarvest.LastImport().excluded));
    }
    // Parts with nothing to tell are dropped, or they would leave blank lines. If none is left the
    // tool tip is set to empty, which clears that of the import before.
    passedOver.removeAll(QString());
    FStatusLine->setToolTip(passedOver.join(QStringLiteral("\n")));
    ListsChanged();
}

// What the run could not read, by reason with the first paths, for the
// status line's tool tip; empty when it read everything.
QString TMainForm::UnreadText(const vorlix::ImportReport& report)
{
    using vorlix::UnreadReason;
    static const std::pair<UnreadReason, const char*> kReasons[] = {
        {UnreadReason::NotFound, "не найдены"},
        {UnreadReason::Vanished, "исчезли во время чтения"},
        {UnreadReason::NoAccess, "нет доступа"},
        {UnreadReason::OpenFailed, "не открылись"},
        {UnreadReason::ReadFailed, "ошибка чтения"},
        {UnreadReason::SystemFolder, "системные папки не просматривались"}};
    QStringList lines;
    for (const auto& [reason, text] : kReasons) {
        const std::int64_t count = report.Unread(reason);
        if (count == 0) continue;
        // The paths are put in last: a path that itself holds "%2" would otherwise be taken for a
        // place to fill.
        lines.append(QStringLiteral("%1: %2 (%3)")
                         .arg(QString::fromUtf8(text))
                         .arg(count)
                         .arg(PathsShown(report.UnreadPaths(reason), count)));
    }
    // Asked before the heading goes in, so that a run which read everything gives no text instead
    // of a bare heading.
    if (lines.isEmpty()) return {};
    lines.prepend(QStringLiteral("Не прочитано:"));
    return lines.join(QStringLiteral("\n"));
}

// What a deep read passed over, for the status line's tool tip: of the
// files read themselves, then of files inside them; empty when nothing.
QString TMainForm::SkippedText(const vorlix::ImportReport& report)
{
    QStringList lines;
    for (const auto& [of, caption] : {std::pair{vorlix::LossOf::Itself, "Файлы прочитаны не полностью"},
                                      std::pair{vorlix::LossOf::FileInside, "Пропущено вложенных файлов"}}) {
        // One line for each kind of loss, with its reasons in brackets, as in "Файлы прочитаны не
        // полностью (зашифрованы: 2, повреждены: 1)".
        const QString reasons = SkipReasons(report, of);
        if (!reasons.isEmpty()) lines.append(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(caption), reasons));
    }
    return lines.join(QStringLiteral("\n"));
}

QString TMainForm::SkipReasons(const vorlix::ImportReport& report, vorlix::LossOf of)
{
    static const std::pair<vorlix::SkipReason, const char*> kReasons[] = {
        {vorlix::SkipReason::TooDeep, "слишком глубоко вложены"}, {vorlix::SkipReason::TooLarge, "слишком велики"},
        {vorlix::SkipReason::Encrypted, "зашифрованы"}, {vorlix::SkipReason::Damaged, "повреждены"},
        {vorlix::SkipReason::TooSlow, "читались слишком долго"},
        {vorlix::SkipReason::NoTempSpace, "не хватило места для временных файлов"},
        {vorlix::SkipReason::NoHelper, "не удалось запустить программу чтения"},
        {vorlix::SkipReason::Changed, "изменились во время чтения"}};
    QStringList reasons;
    for (const auto& [reason, text] : kReasons) {
        const std::int64_t count = report.Skipped(reason, of);
        // A reason that never occurred is left out, so an empty result tells SkippedText to leave
        // out the whole line.
        if (count > 0) reasons.append(QStringLiteral("%1: %2").arg(QString::fromUtf8(text)).arg(count));
    }
    return reasons.join(QStringLiteral(", "));
}

// To be called after a change to the lists themselves. A change of filter or tab needs only the
// last two steps, because the captions count whole lists, whatever is shown of them.
void TMainForm::ListsChanged()
{
    UpdateTabCaptions();
    UpdateFilterCount();
    UpdateActions();
}

void TMainForm::UpdateTabCaptions()
{
    const auto caption = [](const QString& name, std::size_t count) {
        return QStringLiteral("%1 (%2)").arg(name, Count(count));
    };
    ui->pcMain->setTabText(ui->pcMain->indexOf(ui->tsBad), caption(kBadCaption, ListCount(vorlix::ListKind::Bad)));
    ui->pcMain->setTabText(ui->pcMain->indexOf(ui->tsGood), caption(kGoodCaption, ListCount(vorlix::ListKind::Good)));
    // The window never gets so narrow that a caption is cut.
    const int captionsWidth = ui->pcMain->tabBar()->sizeHint().width() + kTabBarMargin;
    setMinimumWidth(std::max(kMinimumWidth, captionsWidth));
}

namespace {
const QString kSavingText = QStringLiteral("Сохранение…");

// What an export asks now and then: whether the user cancelled it.
vorlix::StopAsked Asking(const std::atomic<bool>& cancelled)
{
    return [&cancelled] { return cancelled.load(); };
}
} // namespace

void TMainForm::acToFileExecute()
{
    const QString path = FDialogs.SaveFile(this, ActiveCaption(), FState.ExportFolder(), TUserDialogs::Saved::Text);
    if (path.isEmpty()) return;
    // Remembered before the export runs, so the folder is offered again even if the export is
    // cancelled or fails.
    FState.SetExportFolder(QFileInfo(path).absolutePath());
    bool done = false;
    RunCancellableOffTheWindow(*this, kSavingText, [&](const std::atomic<bool>& cancelled) {
        // Exports the rows shown, in their order in the view, and says whether they are the whole
        // list. The tab cannot be switched by the user meanwhile, as input is held back, so these
        // calls speak of one and the same list.
        done = FHarvest.ExportToFile(ActiveKind(), ActiveModel().Shown(), !ActiveModel().Filtered(), LocalPath(path),
                                     FSeparator, Asking(cancelled));
    });
    // `done` was written by the worker, which has been joined by now. A failure does not come
    // here: it is thrown out of the call above and shown by Guarded.
    if (!done) return ExportCancelled();
    ExportDone(QStringLiteral("В файл сохранено %1 адресов").arg(ShownCount()));
}

void TMainForm::acToCsvExecute()
{
    const QString path = FDialogs.SaveFile(this, ActiveCaption(), FState.ExportFolder(), TUserDialogs::Saved::Csv);
    if (path.isEmpty()) return;
    FState.SetExportFolder(QFileInfo(path).absolutePath());
    // Converted before the worker starts, and kept here until it has ended.
    const std::string clipboardShown = TAddressListModel::kClipboardShown.toStdString();
    bool done = false;
    RunCancellableOffTheWindow(*this, kSavingText, [&](const std::atomic<bool>& cancelled) {
        done = FHarvest.ExportRecordsToFile(ActiveKind(), ActiveModel().Shown(), !ActiveModel().Filtered(),
                                            LocalPath(path), vorlix::RecordFormat::Csv, clipboardShown,
                                            Asking(cancelled));
    });
    if (!done) return ExportCancelled();
    // Ours, not the two texts of the exports to a file and the clipboard: in
    // the form the count takes.
    ExportDone(QStringLiteral("В CSV-файл %1").arg(AddressesDone(ActiveModel().Shown().Count(), "сохранен", "сохранено")));
}

void TMainForm::acToBuferExecute()
{
    // The list goes to the clipboard as one text, made piece by piece: the
    // only copy of it there is, once handed over.
    QString text;
    bool done = false;
    RunCancellableOffTheWindow(*this, QStringLiteral("Копирование в буфер обмена…"), [&](const std::atomic<bool>& cancelled) {
        done = FHarvest.ExportText(
            ActiveKind(), ActiveModel().Shown(), !ActiveModel().Filtered(), FSeparator,
            [&](std::string_view piece) { text += QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size())); },
            Asking(cancelled));
    });
    if (!done) return ExportCancelled();
    // Back on the window's thread, where the clipboard may be used. Nothing has touched it until
    // here, so a cancelled copy leaves the old content.
    QGuiApplication::clipboard()->setText(std::exchange(text, QString()));
    ExportDone(QStringLiteral("В буфер скопировано %1 адресов").arg(ShownCount()));
}

// A cancelled export changed nothing: no file, the clipboard as it was.
void TMainForm::ExportCancelled()
{
    ShowStatus(QStringLiteral("Экспорт отменён"));
}

QString TMainForm::ShownCount()
{
    return Count(ActiveModel().Shown().Count());
}

void TMainForm::ExportDone(const QString& text)
{
    // The note tells that only part of the list went out, which the count alone would not show.
    ShowStatus(ActiveModel().Filtered() ? text + QStringLiteral(" (по фильтру)") : text);
}

void TMainForm::acCopyExecute()
{
    // The selection speaks of rows in the view, which may be sorted or filtered; the model turns
    // them into places in the list, as the history and the text need them.
    const std::vector<std::size_t> rows = ActiveModel().ListIndices(ActiveView()->selectionModel()->selection());
    if (rows.empty()) return;
    const std::string text = vorlix::LinesText(ActiveModel().Rows(rows));
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    ShowStatus(AddressesDone(rows.size(), "Скопирован", "Скопировано") + QStringLiteral(" в буфер обмена"));
}

// Runs an edit of the active list's history inside the model's Edit, then brings captions, counts
// and actions up to date. The return type is deduced, so this has to stand before the functions
// that call it.
template <typename Edit>
auto TMainForm::EditActiveList(Edit edit)
{
    auto result = ActiveModel().Edit([&] { return edit(ActiveHistory()); });
    ListsChanged();
    return result;
}

void TMainForm::acDeleteExecute()
{
    const QItemSelection selection = ActiveView()->selectionModel()->selection();
    const std::vector<std::size_t> rows = ActiveModel().ListIndices(selection);
    if (rows.empty()) return;
    // Worked out before the removal, which changes the rows. The ranges come in no set order, so
    // the lowest top is looked for, starting from a value above any row: ranges 7 to 9 and 2 to 3
    // give 2.
    int firstRow = ActiveModel().rowCount();
    for (const QItemSelectionRange& range : selection) firstRow = std::min(firstRow, range.top());
    ActiveModel().EditRemoving(rows, [&] { ActiveHistory().Remove(rows); });
    ListsChanged();
    SelectRowAt(firstRow); // the row below the deleted ones, so Delete can go on
    ShowStatus(AddressesDone(rows.size(), "Удален", "Удалено"));
}

void TMainForm::SelectRowAt(int row)
{
    const int count = ActiveModel().rowCount();
    if (count == 0) return;
    // Held to the last row: with five rows and the last two deleted, row 3 is asked for, three are
    // left, and row 2 is selected. An emptied view has returned above.
    const QModelIndex index = ActiveModel().index(std::min(row, count - 1), 0);
    ActiveView()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TMainForm::acClearListExecute()
{
    // The count of the whole list, filtered or not, since that is what gets cleared. It is taken
    // now because the status text needs it when the list is already empty.
    const std::size_t count = ListCount(ActiveKind());
    if (count == 0) return;
    const QString question = QStringLiteral("Очистить список «%1» (%2)?").arg(ActiveCaption(), Addresses(Signed(count)));
    if (!FDialogs.Confirm(this, question, QStringLiteral("Очистить"), QStringLiteral("Отмена"))) return;
    EditActiveList([](vorlix::ListHistory& history) {
        history.Clear();
        // The result is of no use here, but EditActiveList keeps it in a variable, which cannot be
        // void.
        return 0;
    });
    ShowStatus(AddressesDone(count, "Удален", "Удалено"));
}

void TMainForm::acUndoExecute()
{
    if (!ActiveHistory().CanUndo()) return;
    // The undo worked out aside (in a view in the order found and unfiltered,
    // where it can be, the removed rows only unmarked; else the list put back
    // together, and the rows the view shows of it); the window takes it at once.
    vorlix::ListHistory::Undoing undoing;
    std::vector<std::size_t> shown;
    const bool arranged = ActiveModel().Arranged();
    RunOffTheWindow(*this, QStringLiteral("Восстановление…"), [&] {
        undoing = ActiveHistory().Undone(!arranged);
        // Only a list put back together gives new rows to show; otherwise `shown` stays empty.
        // Working them out here keeps that pass off the window's thread too.
        if (undoing.rebuilt) shown = ActiveModel().RowsShownOf(*undoing.rebuilt);
    });
    // What was worked out holds only for the history as it was then, so nothing may edit the list
    // between the two steps: input was held during the first, and no event is handled before this
    // one.
    const std::size_t restored = ActiveModel().EditShowing(std::move(shown), [&] {
        return ActiveHistory().Undo(std::move(undoing));
    });
    ListsChanged();
    ShowStatus(AddressesDone(restored, "Восстановлен", "Восстановлено"));
}

// Both models take the filter, so that changing tabs needs no new pass. The actions follow,
// because a filter that nothing matches leaves nothing to export.
void TMainForm::edFilterChange()
{
    const QString text = ui->edFilter->text();
    FGoodModel.SetFilter(text);
    FBadModel.SetFilter(text);
    UpdateFilterCount();
    UpdateActions();
}

void TMainForm::UpdateFilterCount()
{
    const bool filtered = ActiveModel().Filtered();
    ui->lbFiltered->setVisible(filtered);
    if (!filtered) return;
    // The total is that of the whole list: with 3 matches among 120 the line reads "показано 3 из
    // 120".
    const std::size_t total = ListCount(ActiveKind());
    ui->lbFiltered->setText(QStringLiteral("показано %1 из %2").arg(Count(ActiveModel().Shown().Count()), Count(total)));
}

void TMainForm::acSettingsExecute()
{
    TSettingsForm dialog(this);
    dialog.SetSeparator(QString::fromStdString(FSeparator));
    dialog.SetDeepRead(FDeepRead);
    dialog.SetIgnoreCase(FIgnoreCase);
    if (dialog.exec() != QDialog::Accepted) return;
    // These two are saved by themselves, and before the separator is looked at: an empty separator
    // ends the function early and must not lose them. The member is set ahead of the file, so a
    // choice holds for this session even if saving fails.
    if (dialog.DeepRead() != FDeepRead) {
        FDeepRead = dialog.DeepRead();
        SaveSettings([this](const std::string& path) { vorlix::SaveDeepRead(path, FDeepRead); });
    }
    if (dialog.IgnoreCase() != FIgnoreCase) {
        FIgnoreCase = dialog.IgnoreCase();
        SaveSettings([this](const std::string& path) { vorlix::SaveIgnoreCase(path, FIgnoreCase); });
    }
    if (dialog.Separator().isEmpty()) {
        ShowStatus(QStringLiteral("Разделитель не изменён: поле было пустым."));
        return;
    }
    FSeparator = vorlix::FirstCharacter(dialog.Separator().toStdString());
    SaveSettings([this](const std::string& path) { vorlix::SaveSettings(path, FSeparator); });
}

void TMainForm::acStatisticsExecute()
{
    const vorlix::AddressList& good = FHarvest.List(vorlix::ListKind::Good);
    // Filled by the worker and read after it has ended. The list is only referred to, not copied,
    // which works because input is held back while it is counted.
    std::vector<std::pair<std::string, std::size_t>> domains;
    RunOffTheWindow(*this, QStringLiteral("Подсчёт доменов…"),
                    [&] { domains = vorlix::TopDomains(good, TStatisticsForm::kDomainsShown); });
    TStatisticsForm dialog(domains, good.Count(), ListCount(vorlix::ListKind::Bad), this);
    dialog.exec();
}

// The home page is the documentation installed with the program, opened by
// whatever the desktop opens such a page with.
void TMainForm::acHomePageExecute()
{
    // The file name is joined on at compile time and is relative to the program's own folder;
    // cleanPath then resolves any ".." in it, as in /x/bin/../doc/p.html, which becomes
    // /x/doc/p.html.
    const QString page = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" VORLIX_HOME_PAGE_FILE));
    // Checked apart from the opening, so that the user can tell a page that is not installed from
    // a browser that did not start.
    if (!QFileInfo::exists(page)) {
        ShowStatus(QStringLiteral("Домашняя страница не найдена: %1").arg(QDir::toNativeSeparators(page)));
        return;
    }
    if (!FDialogs.OpenUrl(QUrl::fromLocalFile(page))) {
        ShowStatus(QStringLiteral("Не удалось запустить браузер; домашняя страница: %1").arg(QDir::toNativeSeparators(page)));
    }
}

void TMainForm::acAboutExecute()
{
    TAboutForm dialog(this);
    dialog.exec();
}

void TMainForm::pcMainChange()
{
    UpdateFilterCount();
    UpdateActions();
}

// The one place that decides which list is active. It relies on the good list being the first tab;
// if the pages changed places, commands would act on the other list.
bool TMainForm::GoodTabActive() const
{
    return ui->pcMain->currentIndex() == 0;
}

TAddressListModel& TMainForm::ActiveModel()
{
    return GoodTabActive() ? FGoodModel : FBadModel;
}

QTableView* TMainForm::ActiveView() const
{
    return GoodTabActive() ? ui->lbGood : ui->lbBad;
}

vorlix::ListKind TMainForm::ActiveKind() const
{
    return GoodTabActive() ? vorlix::ListKind::Good : vorlix::ListKind::Bad;
}

vorlix::ListHistory& TMainForm::ActiveHistory()
{
    return FHarvest.History(ActiveKind());
}

QString TMainForm::ActiveCaption() const
{
    return GoodTabActive() ? kGoodCaption : kBadCaption;
}

// Exports depend on the rows shown, undo on the active list's history. Copying, deleting and
// clearing are not switched off here: their handlers return when there is nothing to act on.
void TMainForm::UpdateActions()
{
    const bool any = ActiveModel().Shown().Count() > 0;
    ui->acToFile->setEnabled(any);
    ui->acToBufer->setEnabled(any);
    ui->acToCsv->setEnabled(any);
    ui->acUndo->setEnabled(ActiveHistory().CanUndo());
}

void TMainForm::ShowStatus(const QString& text)
{
    FStatusLine->setText(text);
}

void TMainForm::RememberImportFolderOf(const QString& path)
{
    FState.SetImportFolder(QFileInfo(path).absolutePath());
}

void TMainForm::LoadSettings()
{
    FSeparator = vorlix::LoadSettings(LocalPath(FIniPath));
    FDeepRead = vorlix::LoadDeepRead(LocalPath(FIniPath));
    FIgnoreCase = vorlix::LoadIgnoreCase(LocalPath(FIniPath));
    FThreads = vorlix::LoadThreads(LocalPath(FIniPath));
}

// Makes the folder of the settings file if need be, then lets the caller write its one setting, so
// that the others are not touched.
void TMainForm::SaveSettings(const std::function<void(const std::string& path)>& save)
{
    QDir().mkpath(QFileInfo(FIniPath).absolutePath());
    save(LocalPath(FIniPath));
}

// Asks only when a list has addresses not yet exported. Refusing ignores the event and keeps the
// window open; its place and tab are saved only when it really closes.
void TMainForm::closeEvent(QCloseEvent* event)
{
    const QString unexported = UnexportedText();
    const QString question = QStringLiteral("Не экспортированы: %1. Выйти без сохранения?").arg(unexported);
    if (!unexported.isEmpty() && !FDialogs.Confirm(this, question, QStringLiteral("Выйти"), QStringLiteral("Отмена"))) {
        event->ignore();
        return;
    }
    FState.SaveWindow(saveGeometry(), ui->pcMain->currentIndex());
    event->accept();
}

// Joins the lists with their counts, as in "«Хорошие адреса» — 5 адресов". An empty text means
// there is nothing to lose, and closeEvent then asks nothing.
QString TMainForm::UnexportedText() const
{
    QStringList lists;
    for (const auto& [kind, count] : FHarvest.Unexported()) {
        const QString& caption = kind == vorlix::ListKind::Good ? kGoodCaption : kBadCaption;
        lists.append(QStringLiteral("«%1» — %2").arg(caption, Addresses(Signed(count))));
    }
    return lists.join(QStringLiteral(", "));
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag that is not accepted here never leads to a drop, so one without local files is
    // refused from the start.
    if (!LocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TMainForm::dragMoveEvent(QDragMoveEvent* event)
{
    if (!LocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

// The import starts once the drop is over, so that the dragging program is not held.
void TMainForm::dropEvent(QDropEvent* event)
{
    const QStringList paths = LocalFiles(event->mimeData());
    if (paths.isEmpty()) return;
    event->acceptProposedAction();
    // The paths are copied, because the event and its data are gone by the time the timer fires.
    // With the window as its context the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [this, paths] { ImportPaths(paths); });
}
