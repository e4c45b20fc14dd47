#pragma once
#include <QPixmap>

// The About box's banner: the program's name as a logo beside a pair of tape reels, 200 x 45
// logical pixels, drawn at the given device pixel ratio so it stays sharp on dense screens.
QPixmap AboutBanner(qreal devicePixelRatio);
