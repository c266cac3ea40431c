#pragma once

#include "core/harvest/Harvest.h"
#include "core/run/ImportRequest.h"
#include "ui/AddressListModel.h"
#include "ui/WindowState.h"

#include <QMainWindow>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Ui {
class TMainForm;
}

class QLabel;
namespace vorlix {
class ExclusionList;
class ImportRun;
}
class QTableView;
class TUserDialogs;

// The main window: the good and the bad list on two tabs, the import and
// export commands, the settings, and a status line with the last result.
class TMainForm final : public QMainWindow {
    Q_OBJECT
public:
    // `iniPath` is the settings file; `statePath`, where the window's place,
    // tab and last folder are remembered (empty: not remembered); `dialogs`
    // asks the user's questions.
    TMainForm(TUserDialogs& dialogs, QString iniPath, QString statePath = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Imports files and folders (walked) in this order, as if chosen in the
    // open dialog: those named on the command line or dropped on the window.
    void ImportPaths(const QStringList& paths);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FormCreate();
    void ConnectActions();
    void CreateStatusLine();
    void SetUpListViews();
    void SetUpColumns(QTableView* view);
    void CreateTabShortcuts();
    void CreateFilterShortcuts();
    // Selects the row at `row`, or the last one when fewer are left.
    void SelectRowAt(int row);
    // Shows the next (1) or the previous (-1) tab, from the last round to the first.
    void SwitchTab(int step);
    void RestoreWindow();

    void acFromFileExecute();
    void acFromFolderExecute();
    void acFromBuferExecute();
    void acToFileExecute();
    void acToBuferExecute();
    void acToCsvExecute();
    void acExclusionsExecute();
    void acStatisticsExecute();
    void acSettingsExecute();
    void acHomePageExecute();
    void acAboutExecute();
    void acCopyExecute();
    void acDeleteExecute();
    void acClearListExecute();
    void acUndoExecute();
    void pcMainChange();
    void edFilterChange();

    void RunImport();
    // The do-not-mail list's file, beside the settings file.
    QString ExclusionsPath() const;
    std::shared_ptr<const vorlix::ExclusionList> LoadExclusions() const;
    bool BrowseFolder();
    void UpdateActions();
    void UpdateTabCaptions();
    void UpdateFilterCount();
    bool GoodTabActive() const;
    TAddressListModel& ActiveModel();
    QTableView* ActiveView() const;
    vorlix::ListKind ActiveKind() const;
    vorlix::ListHistory& ActiveHistory();
    QString ActiveCaption() const;
    // Changes the visible list through `edit`, and shows it.
    template <typename Edit>
    auto EditActiveList(Edit edit);
    void ListsChanged();
    // What the closing question lists: each list with addresses added since
    // its last export; the bad list only when it was ever exported.
    QString UnexportedText() const;
    static QString UnreadText(const vorlix::ImportReport& report);
    static QString SkippedText(const vorlix::ImportReport& report);
    static QString SkipReasons(const vorlix::ImportReport& report, vorlix::LossOf of);
    // The active list's rows shown, as written in a message.
    QString ShownCount();
    // Tells `text` in the status line, with the filter's mark when one is set.
    void ExportDone(const QString& text);
    void ExportCancelled();
    std::size_t ListCount(vorlix::ListKind kind) const { return FHarvest.List(kind).Count(); }
    void ShowStatus(const QString& text);
    void LoadSettings();
    // Writes one setting into the settings file, making its folder first.
    void SaveSettings(const std::function<void(const std::string& path)>& save);
    void RememberImportFolderOf(const QString& path);
    // Runs an action handler; a failure is reported to the user.
    template <typename Handler>
    void Guarded(Handler handler);

    std::unique_ptr<Ui::TMainForm> ui;
    TUserDialogs& FDialogs;
    QLabel* FStatusLine = nullptr;

    vorlix::Harvest FHarvest; // the lists, their edits and exports, the last import's report
    TAddressListModel FGoodModel{FHarvest.List(vorlix::ListKind::Good)};
    TAddressListModel FBadModel{FHarvest.List(vorlix::ListKind::Bad)};
    QTimer FFilterDelay;

    vorlix::ImportRequest FImport; // FSource, FFiles, FFolder of the next import
    QString FClipboardText;        // the clipboard's text for the next import
    std::int64_t FNewCount = 0;
    QString FIniPath;
    std::string FSeparator;
    bool FDeepRead = false;
    bool FIgnoreCase = false;
    unsigned FThreads = 0; // files an import reads at once; 0: as many as the cores allow
    TWindowState FState;
};
