#include "ui/UserDialogs.h"

#include "core/Errors.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

QStringList TQtDialogs::OpenFiles(QWidget* parent)
{
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(QStringLiteral("Все файлы (*)"));
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

QString TQtDialogs::ChooseFolder(QWidget* parent)
{
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Укажите нужную папку"));
}

QString TQtDialogs::SaveFile(QWidget* parent, const QString& presetName)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("Текстовые файлы (*.txt)"), QStringLiteral("Все файлы (*)")});
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.selectFile(presetName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

void TQtDialogs::ShowError(QWidget* parent, const QString& text)
{
    QMessageBox::critical(parent, QStringLiteral("Vorlix"), text);
}

void TQtDialogs::OpenUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

void ReportError(TUserDialogs& dialogs, QWidget* parent, const std::exception& failure)
{
    dialogs.ShowError(parent, QString::fromStdString(vorlix::ErrorReportText(failure.what())));
}
