#pragma once

#include <QByteArray>
#include <QString>

// What the main window remembers between runs, in a state file of its own
// apart from the settings: its place and size, the visible tab, and the
// folders last used to import from and to export to. With no file, nothing
// is remembered.
class TWindowState {
public:
    explicit TWindowState(QString path);

    QByteArray Geometry() const { return FGeometry; }
    int Tab() const { return FTab; }
    QString ImportFolder() const { return FImportFolder; }
    QString ExportFolder() const { return FExportFolder; }

    // A folder on one of the system's pseudo file systems (/proc, /sys,
    // /dev) is never remembered: a file dialog opened there can hang.
    void SetImportFolder(const QString& folder);
    void SetExportFolder(const QString& folder);
    void SaveWindow(const QByteArray& geometry, int tab);

private:
    void Remember(QString& kept, const QString& folder);
    void Write() const;

    QString FPath;
    QByteArray FGeometry;
    int FTab = 0;
    QString FImportFolder;
    QString FExportFolder;
};
