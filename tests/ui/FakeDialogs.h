/*
 * Answers the program's dialog calls from preset fields and records the arguments, so that window
 * tests run without a user. A test sets the next... fields before triggering an action and reads
 * the lists afterwards. Answers stay set until changed, and the lists only grow, in call order.
 */
#pragma once

#include "ui/UserDialogs.h"

#include <QList>
#include <QUrl>

// Gives the answers a test has set instead of asking anybody, and keeps what
// the program showed and where its dialogs would have opened.
class TFakeDialogs final : public TUserDialogs {
public:
    QStringList OpenFiles(QWidget*, const QString& folder) override
    {
        // Open, folder and save dialogs share this one list, so its order is the order of all
        // three.
        startFolders.append(folder);
        return nextFiles;
    }
    QString ChooseFolder(QWidget*, const QString& folder) override
    {
        startFolders.append(folder);
        return nextFolder;
    }
    QString SaveFile(QWidget*, const QString& presetName, const QString& folder, Saved saved) override
    {
        startFolders.append(folder);
        proposedNames.append(presetName);
        savedKinds.append(saved);
        return nextSavePath;
    }
    void ShowError(QWidget*, const QString& text) override { errors.append(text); }
    bool Confirm(QWidget*, const QString& text, const QString& yes, const QString& no) override
    {
        questions.append(text + " [" + yes + "/" + no + "]");
        return nextConfirm;
    }
    bool OpenUrl(const QUrl& url) override
    {
        openedUrls.append(url);
        return browserStarts;
    }

    // Left empty, this and the two paths below act as a cancelled dialog.
    QStringList nextFiles;
    QString nextFolder;
    QString nextSavePath;
    bool nextConfirm = false;
    bool browserStarts = true;
    QStringList proposedNames;
    QList<Saved> savedKinds;
    QStringList startFolders;
    QStringList errors;
    QStringList questions;
    QList<QUrl> openedUrls;
};
