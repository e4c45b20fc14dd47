#pragma once
#include <QByteArray>

// Opens a list file named on the command line into the shown main window, as the menu command
// does; a file that cannot be read is reported and the list stays empty.
// The path is the system's bytes: a name need not be valid text.
void OpenListFileAtStart(const QByteArray& path);
