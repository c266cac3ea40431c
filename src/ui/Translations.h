#pragma once

class QCoreApplication;

// Makes Qt's own texts Russian, like the program's: the file dialogs, the
// standard buttons, the line edits' context menus. Returns false when Qt's
// Russian translations are not installed.
bool InstallRussianTranslations(QCoreApplication& app);
