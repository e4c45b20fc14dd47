#pragma once
// A checkable button's accessibility action only flips its state, without the click its
// handlers wait for; a screen-reader user pressing it would see nothing happen. Buttons passed
// here are pressed by their action as by the mouse.
class QAbstractButton;

namespace platform {

void MakeAccessibleActionClick(QAbstractButton* button);

}  // namespace platform
