#pragma once

#include "core/AddressList.h"
#include "core/ImportRequest.h"
#include "ui/AddressListModel.h"

#include <QMainWindow>

#include <cstdint>
#include <memory>
#include <string>

namespace Ui {
class TMainForm;
}

class QLabel;
class TUserDialogs;

// The main window: the good and the bad list on two tabs, the import and
// export commands, the settings, and a status line with the last result.
class TMainForm final : public QMainWindow {
    Q_OBJECT
public:
    // `iniPath` is the settings file; `dialogs` asks the user's questions.
    TMainForm(TUserDialogs& dialogs, QString iniPath, QWidget* parent = nullptr);
    ~TMainForm() override;

private:
    void FormCreate();
    void ConnectActions();
    void CreateStatusLine();

    void acFromFileExecute();
    void acFromFolderExecute();
    void acFromBuferExecute();
    void acToFileExecute();
    void acToBuferExecute();
    void acSettingsExecute();
    void acHomePageExecute();
    void acAboutExecute();
    void pcMainChange();

    void RunImport();
    bool BrowseFolder();
    void UpdateActions();
    void UpdateTabCaptions();
    bool GoodTabActive() const;
    const vorlix::AddressList& ActiveList() const;
    void ShowStatus(const QString& text);
    void LoadSettings();
    void SaveSettings();
    // Runs an action handler; a failure is reported to the user.
    template <typename Handler>
    void Guarded(Handler handler);

    std::unique_ptr<Ui::TMainForm> ui;
    TUserDialogs& FDialogs;
    QLabel* FStatusLine = nullptr;

    vorlix::AddressList FGood;
    vorlix::AddressList FBad;
    TAddressListModel FGoodModel{FGood};
    TAddressListModel FBadModel{FBad};

    vorlix::ImportRequest FImport; // FSource, FFiles, FFolder of the next import
    std::int64_t FNewCount = 0;
    QString FIniPath;
    std::string FSeparator;
};
