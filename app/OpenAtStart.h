#pragma once
#include <QByteArray>

// Opens a list file named on the command line into the shown main window, as the menu command
// does; a file that cannot be read is reported and the list stays empty.
// The path is the system's bytes: a name need not be valid text.
void OpenListFileAtStart(const QByteArray& path);
// The list kept when Lumbra last ended comes back into the shown main window, when one was kept.
void BringBackListAtStart();
