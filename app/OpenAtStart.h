#pragma once
#include <QString>

// Opens a list file named on the command line into the shown main window, as the menu command
// does; a file that cannot be read is reported and the list stays empty.
void OpenListFileAtStart(const QString& path);
