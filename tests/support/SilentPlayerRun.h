#pragma once
// What a program that plays through a real player needs before its QApplication: the player's
// socket in a runtime folder of its own, no sound or window from the player, and no display.
#include <QString>

#include <string>

void PrepareSilentPlayerRun(const QString& runtimeFolder);

// A rising tone of seconds at 128 kbit/s made by sox, as MP3 bytes; empty when sox (with MP3)
// could not make it.
std::string SweepMp3(const QString& path, int seconds);
