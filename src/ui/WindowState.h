#pragma once

#include <QByteArray>
#include <QString>

// What the main window remembers between runs, in a state file of its own
// apart from the settings: its place and size, the visible tab and the folder
// last used in a file dialog. With no file, nothing is remembered.
class TWindowState {
public:
    explicit TWindowState(QString path);

    QByteArray Geometry() const { return FGeometry; }
    int Tab() const { return FTab; }
    QString LastFolder() const { return FLastFolder; }

    void SetLastFolder(const QString& folder);
    void SaveWindow(const QByteArray& geometry, int tab);

private:
    void Write() const;

    QString FPath;
    QByteArray FGeometry;
    int FTab = 0;
    QString FLastFolder;
};
