#pragma once
// The thread that copies one tape file ahead of play, over TapeFetch. Its job is
// PlayState.TapeSlot (Source: the path on the tape; the target folder and name); it writes the
// slot's counters while it reads, and State last.
#include <cstddef>

// The stack the fetch thread is asked for.
constexpr std::size_t kTapeFetchStackBytes = 0x20000;

void TapeFetchWorker();
