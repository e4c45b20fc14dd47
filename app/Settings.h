#pragma once
// The user's settings, kept under one registry subkey per program version.

// 0 when the settings were read, 1 when the base key could be neither created nor opened.
int LoadSettings();
void WriteDefaultSettings();
void SaveSettings();
