#pragma once
// How fast a player eats a sound file: the bytes of the file one second of its sound takes, told
// by the first bytes of the file (its header) and the size of the whole file. A copy that grows
// from a tape can be played while it grows only when this is known.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The bytes per second of sound of the file whose first bytes are head and whose whole size is
// fileSize, for WAV (and VVS), FLAC, Ogg Vorbis and MP3; 0 when head does not tell (yet): too few
// bytes, another format, or a header that makes no sense.
double SoundBytesPerSecond(std::string_view head, uint64_t fileSize);

// How many first bytes SoundBytesPerSecond needs at most to decide, tags in front included, when
// head holds at least the first 10: the caller reads no more than that.
uint64_t SoundHeadBytes(std::string_view head);

// Reads up to `bytes` bytes of the copy from `offset` on; fewer at its end.
using CopyReader = std::function<std::string(uint64_t offset, std::size_t bytes)>;

// The seconds of sound of a file of fileSize bytes of which the first `known` bytes are there to
// read: exact where the header tells it (WAV's data chunk, FLAC's sample count, an MP3's frame
// count) or once the whole file is known (an Ogg stream's last page, an MP3's frames counted);
// else worked out from the sound in the known bytes (the last whole Ogg page's position, the
// MP3 frames among the first bytes), spread over the whole file. 0 when nothing tells yet.
double SoundSeconds(const CopyReader& read, uint64_t known, uint64_t fileSize);
