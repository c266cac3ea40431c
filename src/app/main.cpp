#include "MainFrm.h"
#include "Settings.h"
#include "UserDialogs.h"
#include "Version.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QStandardPaths>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorlix"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vorlix"));
    QApplication::setApplicationVersion(QString::fromLatin1(vorlix::kVersion));

    // The settings live with the user: an installed program's folder is not writable.
    const QString configFolder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    const QString iniPath = QDir(configFolder).filePath(QString::fromLatin1(vorlix::kSettingsFileName));

    TQtDialogs dialogs;
    TMainForm window(dialogs, iniPath);
    QApplication::setWindowIcon(window.windowIcon());
    window.show();
    return QApplication::exec();
}
