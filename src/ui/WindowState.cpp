#include "ui/WindowState.h"

#include <QSettings>

namespace {
const QString kGeometry = QStringLiteral("Window/Geometry");
const QString kTab = QStringLiteral("Window/Tab");
const QString kLastFolder = QStringLiteral("Dialogs/LastFolder");
} // namespace

TWindowState::TWindowState(QString path)
    : FPath(std::move(path))
{
    if (FPath.isEmpty()) return;
    const QSettings file(FPath, QSettings::IniFormat);
    FGeometry = file.value(kGeometry).toByteArray();
    FTab = file.value(kTab, 0).toInt();
    FLastFolder = file.value(kLastFolder).toString();
}

void TWindowState::SetLastFolder(const QString& folder)
{
    if (folder.isEmpty() || folder == FLastFolder) return;
    FLastFolder = folder;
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
    file.setValue(kLastFolder, FLastFolder);
}
