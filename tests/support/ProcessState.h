#pragma once
// What the system says of a process the test started or signalled. Signals take effect a moment
// after they are sent, and an ended process stays listed until its parent collects it (a
// detached player's parent is the system's first process, which does so when it gets to it).

// Its state letter in /proc ('S' sleeping, 'T' stopped, 'Z' ended ...); 0 once it is gone.
char ProcessState(int pid);

bool ProcessStopped(int pid);
// Ended, whether or not it has been collected yet.
bool ProcessEnded(int pid);
