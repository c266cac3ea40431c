#include "core/Settings.h"
#include "core/Version.h"
#include "ui/MainFrm.h"
#include "ui/UserDialogs.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QStandardPaths>

#include <cstdio>

namespace {
// Qt would abort with a terse message of its own when it finds no display.
bool DisplayAvailable()
{
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
           qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
}
} // namespace

int main(int argc, char** argv)
{
    if (!DisplayAvailable()) {
        std::fprintf(stderr, "vorlix: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                             "Start it from a desktop session, or use vorlix-cli.\n");
        return 1;
    }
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
