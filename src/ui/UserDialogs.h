#pragma once

#include <QString>
#include <QStringList>

#include <exception>

class QUrl;
class QWidget;

// The questions the program puts to the user through the platform's standard
// dialogs, behind one interface so that tests can give the answers.
class TUserDialogs {
public:
    virtual ~TUserDialogs() = default;

    // Files to import; empty when the user cancels.
    virtual QStringList OpenFiles(QWidget* parent) = 0;
    // A folder to import; empty when the user cancels.
    virtual QString ChooseFolder(QWidget* parent) = 0;
    // Where to export, proposing `presetName`; empty when the user cancels.
    virtual QString SaveFile(QWidget* parent, const QString& presetName) = 0;
    virtual void ShowError(QWidget* parent, const QString& text) = 0;
    virtual void OpenUrl(const QUrl& url) = 0;
};

// The real dialogs.
class TQtDialogs final : public TUserDialogs {
public:
    QStringList OpenFiles(QWidget* parent) override;
    QString ChooseFolder(QWidget* parent) override;
    QString SaveFile(QWidget* parent, const QString& presetName) override;
    void ShowError(QWidget* parent, const QString& text) override;
    void OpenUrl(const QUrl& url) override;
};

// The program's one failure report: its title, and the failure's message
// with a full stop where it ends in a letter.
void ReportError(TUserDialogs& dialogs, QWidget* parent, const std::exception& failure);
