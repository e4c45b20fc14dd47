#pragma once
// Sound for the tests and benchmarks that play through a real player.
#include <QByteArray>

// A WAV file of silence (8 kHz, 16-bit mono) that plays for exactly lengthMs.
QByteArray SilentWav(int lengthMs);
