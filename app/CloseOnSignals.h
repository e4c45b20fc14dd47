#pragma once
// Logout, shutdown, `kill` and Ctrl+C in a terminal end Lumbra as closing its main window does:
// the run stops, its players are ended, its copies deleted, the settings stay whole.
class QWidget;

// From now on the first such signal (one held since platform::TerminationSignals::HoldUntilWatched
// included) closes every dialog and box that is open (one left open
// would keep the program running) and then mainWindow; later ones find it closing already.
void CloseOnTerminationSignals(QWidget& mainWindow);
