#pragma once
// The program's sign as the window's icon, painted so it stays crisp at every size.
#include <QIcon>

QIcon ProgramIcon();
