/*
 * Loads the state once, in the constructor, and afterwards answers from memory; each accepted
 * change writes all the values back. Folders meet the same filter whether they come from the file
 * or from a setter, so a refused one never reaches the members. An empty path turns off reading
 * and writing alike, while changes still live in memory.
 */
#include "ui/WindowState.h"

#include "core/walk/SystemFolders.h"

#include <QFile>
#include <QSettings>

namespace {
const QString kGeometry = QStringLiteral("Window/Geometry");
const QString kTab = QStringLiteral("Window/Tab");
const QString kImportFolder = QStringLiteral("Dialogs/ImportFolder");
const QString kExportFolder = QStringLiteral("Dialogs/ExportFolder");
// The one folder of earlier versions, for import and export alike.
const QString kLastFolder = QStringLiteral("Dialogs/LastFolder");

bool Rememberable(const QString& folder)
{
    return !folder.isEmpty() && !vorlix::OnPseudoFileSystem(QFile::encodeName(folder).toStdString());
}

// A folder kept by a version that remembered any is dropped here.
QString Remembered(const QSettings& file, const QString& key)
{
    // The old key is only the default, so a new key that is present wins even when its value is
    // empty.
    const QString folder = file.value(key, file.value(kLastFolder)).toString();
    return Rememberable(folder) ? folder : QString();
}
} // namespace

TWindowState::TWindowState(QString path)
    : FPath(std::move(path))
{
    if (FPath.isEmpty()) return;
    const QSettings file(FPath, QSettings::IniFormat);
    FGeometry = file.value(kGeometry).toByteArray();
    FTab = file.value(kTab, 0).toInt();
    FImportFolder = Remembered(file, kImportFolder);
    FExportFolder = Remembered(file, kExportFolder);
}

void TWindowState::SetImportFolder(const QString& folder)
{
    Remember(FImportFolder, folder);
}

void TWindowState::SetExportFolder(const QString& folder)
{
    Remember(FExportFolder, folder);
}

void TWindowState::Remember(QString& kept, const QString& folder)
{
    // A refused folder leaves the earlier one in place, and an unchanged one costs no write.
    if (folder == kept || !Rememberable(folder)) return;
    kept = folder;
    Write();
}

void TWindowState::SaveWindow(const QByteArray& geometry, int tab)
{
    FGeometry = geometry;
    FTab = tab;
    Write();
}

// A state that cannot be written is simply not remembered.
void TWindowState::Write() const
{
    if (FPath.isEmpty()) return;
    QSettings file(FPath, QSettings::IniFormat);
    file.setValue(kGeometry, FGeometry);
    file.setValue(kTab, FTab);
    file.setValue(kImportFolder, FImportFolder);
    file.setValue(kExportFolder, FExportFolder);
    // Both folder keys exist by now, so the old key would not be asked for again.
    file.remove(kLastFolder);
}
