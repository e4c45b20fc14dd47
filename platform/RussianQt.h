#pragma once
// Qt's own texts in Russian: its standard dialogs and buttons, as the rest of the window speaks.
class QCoreApplication;
class QFileDialog;

namespace platform {

// Loads Qt's Russian translation (qtbase_ru.qm of the system's Qt) with the few words it lacks
// ("ОК", the type of a folder), and makes Russian the default locale. False when the
// translation is not installed: Qt's texts then stay English.
bool LoadRussianQtTexts(QCoreApplication& app);

// Qt's own file dialog takes the dates and sizes of its file list from the system's locale, not
// from the default one: they are shown in Russian here whatever the locale of the session. (A
// desktop's own dialog, where the platform offers one, speaks the desktop's language.)
void ShowFilesInRussian(QFileDialog& dialog);

}  // namespace platform
