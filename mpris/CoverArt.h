#pragma once
// The cover a track's tags carry, as a file the desktop's panels can show: written once under the
// user's cache ($XDG_CACHE_HOME/lumbra/covers), named by its own bytes' digest, so the tracks of
// one album share one file and a name never comes from the track.
#include <QString>

// The file:// address of the cover of the sound file, written when not there yet; empty when the
// file carries none or the cache cannot be written.
QString CoverArtUrl(const QString& soundFile);
// The folder the covers are written to.
QString CoverArtFolder();
