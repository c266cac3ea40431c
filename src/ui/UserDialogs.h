#pragma once

#include <QFileIconProvider>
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

    // Files to import, starting in `folder`; empty when the user cancels.
    virtual QStringList OpenFiles(QWidget* parent, const QString& folder) = 0;
    // A folder to import, starting in `folder`; empty when the user cancels.
    virtual QString ChooseFolder(QWidget* parent, const QString& folder) = 0;
    // What an export writes: the list as one line of text, or a table.
    enum class Saved { Text, Csv };
    // Where to export, proposing `presetName` in `folder`; empty when the user cancels.
    virtual QString SaveFile(QWidget* parent, const QString& presetName, const QString& folder, Saved saved) = 0;
    virtual void ShowError(QWidget* parent, const QString& text) = 0;
    // Asks a yes-or-no question with the two answers' captions; true for `yes`.
    virtual bool Confirm(QWidget* parent, const QString& text, const QString& yes, const QString& no) = 0;
    // Opens `url` in the user's browser; false when none could be started.
    virtual bool OpenUrl(const QUrl& url) = 0;
};

// The real dialogs.
class TQtDialogs final : public TUserDialogs {
public:
    QStringList OpenFiles(QWidget* parent, const QString& folder) override;
    QString ChooseFolder(QWidget* parent, const QString& folder) override;
    QString SaveFile(QWidget* parent, const QString& presetName, const QString& folder, Saved saved) override;
    void ShowError(QWidget* parent, const QString& text) override;
    bool Confirm(QWidget* parent, const QString& text, const QString& yes, const QString& no) override;
    bool OpenUrl(const QUrl& url) override;
};

// The icons and type names of the file dialogs, told from a file's name
// alone. Guessing a type from the content would read the file, and some
// files (those under /proc, pipes) block a reader for good.
class TNameOnlyIconProvider final : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
};

// The program's one failure report: its title, and the failure's message
// with a full stop where it ends in a letter.
void ReportError(TUserDialogs& dialogs, QWidget* parent, const std::exception& failure);
