#pragma once
// The main window's size and place and the columns the user widened, kept from one start to the
// next. They are this machine's view of the window, not settings: they live in a small file of
// their own under the user's state folder ($XDG_STATE_HOME/lumbra/window, by default
// ~/.local/state/lumbra/window), beside neither the registry hive, which holds what the
// parameters dialog sets under the names earlier versions read, nor the cache.
#include <QString>

class MainWindow;

QString WindowStatePath();
// What the last Lumbra left; nothing (the window's own size, centred) when there is no file or it
// cannot be read.
void RestoreWindowState(MainWindow& window);
// Written in full or not at all; a folder that cannot be written leaves the next start at the
// window's own size.
void SaveWindowState(const MainWindow& window);
