#include "core/harvest/Settings.h"
#include "core/base/Version.h"
#include "ui/GuardedApplication.h"
#include "ui/MainFrm.h"
#include "ui/Translations.h"
#include "ui/UserDialogs.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QStandardPaths>
#include <QTimer>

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
    TGuardedApplication app(argc, argv);
    // No display name: the platform would append it to every dialog's caption.
    QApplication::setApplicationName(QStringLiteral("Vorlix"));
    QApplication::setApplicationVersion(QString::fromLatin1(vorlix::kVersion));
    InstallRussianTranslations(app);

    // The settings live with the user: an installed program's folder is not writable.
    const QDir configFolder(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
    const QString iniPath = configFolder.filePath(QString::fromLatin1(vorlix::kSettingsFileName));
    const QString statePath = configFolder.filePath(QStringLiteral("window-state.ini"));

    TQtDialogs dialogs;
    TMainForm window(dialogs, iniPath, statePath);
    app.SetReport([&dialogs, &window](const QString& text) { dialogs.ShowError(&window, text); });
    QApplication::setWindowIcon(window.windowIcon());
    window.show();
    // Files and folders named on the command line ("Open with" in a file manager).
    const QStringList paths = QApplication::arguments().mid(1);
    if (!paths.isEmpty()) QTimer::singleShot(0, &window, [&window, paths] { window.ImportPaths(paths); });
    return QApplication::exec();
}
