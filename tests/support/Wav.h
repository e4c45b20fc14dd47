#pragma once
// Sound for the tests and benchmarks that play through a real player.
#include <QByteArray>
#include <QtGlobal>

// A WAV file of silence (16-bit PCM, 8 kHz mono unless told otherwise) that plays for exactly
// lengthMs.
QByteArray SilentWav(int lengthMs, quint32 sampleRate = 8000, quint16 channels = 1);
