#pragma once
class QWidget;

// Places the window in the middle of its screen: left = (screen width - width) / 2, top likewise,
// with integer division as the window's layout expects.
void CenterOnScreen(QWidget* window);
