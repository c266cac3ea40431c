#pragma once

#include "ui/UserDialogs.h"

#include <QList>
#include <QUrl>

// Gives the answers a test has set instead of asking anybody, and keeps what
// the program showed.
class TFakeDialogs final : public TUserDialogs {
public:
    QStringList OpenFiles(QWidget*) override { return nextFiles; }
    QString ChooseFolder(QWidget*) override { return nextFolder; }
    QString SaveFile(QWidget*, const QString& presetName) override
    {
        proposedNames.append(presetName);
        return nextSavePath;
    }
    void ShowError(QWidget*, const QString& text) override { errors.append(text); }
    void OpenUrl(const QUrl& url) override { openedUrls.append(url); }

    QStringList nextFiles;
    QString nextFolder;
    QString nextSavePath;
    QStringList proposedNames;
    QStringList errors;
    QList<QUrl> openedUrls;
};
