/*
 * Puts the program's questions to the user through Qt's file dialogs and message boxes. The three
 * file dialogs take the same path: each is set up for its purpose, passes through
 * ShowColumnsWhole(), runs modally, and gives an empty result when cancelled.
 */
#include "ui/UserDialogs.h"
#include "ui/GuardedApplication.h"

#include "core/base/Errors.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QTreeView>
#include <QUrl>

// Chooses between two generic icons, so a file's type plays no part.
QIcon TNameOnlyIconProvider::icon(const QFileInfo& info) const
{
    return QFileIconProvider::icon(info.isDir() ? Folder : File);
}

QString TNameOnlyIconProvider::type(const QFileInfo& info) const
{
    if (info.isDir()) return QStringLiteral("Папка"); // Qt's own Russian texts lack this one
    // MatchExtension looks at the name only, so the file is not opened.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
}

namespace {
// Room enough for the Russian column captions and dates of the detail view.
void ShowColumnsWhole(QFileDialog& dialog)
{
    // Static because the dialog does not take ownership of its provider, which has to outlive it.
    static TNameOnlyIconProvider icons;
    // The icon provider and the tree view below belong to Qt's own dialog; a native one would use
    // neither.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&icons);
    dialog.resize(760, 480);
    if (auto* view = dialog.findChild<QTreeView*>()) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        // The name column takes the width the others leave. This must follow the call for all
        // columns, which would overwrite it.
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
}
} // namespace

QStringList TQtDialogs::OpenFiles(QWidget* parent, const QString& folder)
{
    QFileDialog dialog(parent, QString(), folder);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(QStringLiteral("Все файлы (*)"));
    ShowColumnsWhole(dialog);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

QString TQtDialogs::ChooseFolder(QWidget* parent, const QString& folder)
{
    QFileDialog dialog(parent, QStringLiteral("Укажите нужную папку"), folder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    ShowColumnsWhole(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QString TQtDialogs::SaveFile(QWidget* parent, const QString& presetName, const QString& folder, Saved saved)
{
    QFileDialog dialog(parent, QString(), folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const bool csv = saved == Saved::Csv;
    dialog.setNameFilters({csv ? QStringLiteral("Таблицы CSV (*.csv)") : QStringLiteral("Текстовые файлы (*.txt)"),
                           QStringLiteral("Все файлы (*)")});
    // Added when the typed name has no extension: "list" is returned as "list.csv" or "list.txt".
    dialog.setDefaultSuffix(csv ? QStringLiteral("csv") : QStringLiteral("txt"));
    dialog.selectFile(presetName);
    ShowColumnsWhole(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

void TQtDialogs::ShowError(QWidget* parent, const QString& text)
{
    QMessageBox::critical(parent, QStringLiteral("Vorlix"), text);
}

bool TQtDialogs::Confirm(QWidget* parent, const QString& text, const QString& yes, const QString& no)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Vorlix"), text, QMessageBox::NoButton, parent);
    QPushButton* yesButton = box.addButton(yes, QMessageBox::AcceptRole);
    // The `no` button is the default, so pressing Enter at once does not confirm.
    box.setDefaultButton(box.addButton(no, QMessageBox::RejectRole));
    box.exec();
    // Compares the button itself, so leaving the box with Esc counts as `no` too.
    return box.clickedButton() == yesButton;
}

bool TQtDialogs::OpenUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

// Takes its wording from FailureText(), as the import dialog does for a failed run, so both read
// alike.
void ReportError(TUserDialogs& dialogs, QWidget* parent, const std::exception& failure)
{
    dialogs.ShowError(parent, TGuardedApplication::FailureText(failure));
}
