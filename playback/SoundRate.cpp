#include "playback/SoundRate.h"

#include <algorithm>
#include <array>

namespace {

// Past the tags in front, the header that tells the rate comes within this many bytes.
constexpr uint64_t kHeaderLookahead = 8192;

uint32_t Byte(std::string_view s, size_t at) { return static_cast<unsigned char>(s[at]); }

uint32_t Little32(std::string_view s, size_t at) {
  return Byte(s, at) | Byte(s, at + 1) << 8 | Byte(s, at + 2) << 16 | Byte(s, at + 3) << 24;
}

uint32_t Big32(std::string_view s, size_t at) {
  return Byte(s, at) << 24 | Byte(s, at + 1) << 16 | Byte(s, at + 2) << 8 | Byte(s, at + 3);
}

bool Has(std::string_view s, size_t at, size_t bytes) { return at <= s.size() && bytes <= s.size() - at; }

// An ID3v2 tag in front (an MP3's, sometimes a FLAC's): its whole size, footer included, else 0.
uint64_t Id3TagBytes(std::string_view head) {
  if (!Has(head, 0, 10) || head.substr(0, 3) != "ID3") return 0;
  uint64_t size = 0;
  for (size_t at = 6; at < 10; ++at) size = size << 7 | (Byte(head, at) & 0x7F);
  const bool footer = (Byte(head, 5) & 0x10) != 0;
  return 10 + size + (footer ? 10 : 0);
}

// RIFF/WAVE: the byte rate of its "fmt " chunk.
double WavRate(std::string_view head) {
  for (size_t at = 12; Has(head, at, 8);) {
    const uint32_t chunkBytes = Little32(head, at + 4);
    if (head.substr(at, 4) == "fmt ") return Has(head, at + 8, 12) ? Little32(head, at + 16) : 0;
    at += 8 + uint64_t{chunkBytes} + (chunkBytes & 1);
  }
  return 0;
}

// FLAC: the length its STREAMINFO block gives, spread over the whole file.
double FlacRate(std::string_view head, size_t at, uint64_t fileSize) {
  const size_t info = at + 4 + 4;  // "fLaC", then the block's own header
  if (!Has(head, info, 18) || (Byte(head, at + 4) & 0x7F) != 0) return 0;
  const uint32_t sampleRate = Byte(head, info + 10) << 12 | Byte(head, info + 11) << 4 | Byte(head, info + 12) >> 4;
  const uint64_t samples = uint64_t{Byte(head, info + 13) & 0x0F} << 32 | Big32(head, info + 14);
  if (sampleRate == 0 || samples == 0) return 0;
  return static_cast<double>(fileSize) * sampleRate / static_cast<double>(samples);
}

// Ogg Vorbis: the nominal bit rate of its identification header, or the upper one when larger.
double VorbisRate(std::string_view head) {
  if (!Has(head, 0, 27)) return 0;
  const size_t packet = 27 + Byte(head, 26);
  if (!Has(head, packet, 7 + 4 + 1 + 4 + 12) || head.substr(packet, 7) != "\x01vorbis") return 0;
  const auto upper = static_cast<int32_t>(Little32(head, packet + 16));
  const auto nominal = static_cast<int32_t>(Little32(head, packet + 20));
  const int32_t bits = std::max(upper, nominal);
  return bits > 0 ? bits / 8.0 : 0;
}

struct MpegFrame {
  bool mpeg1 = false;
  bool mono = false;
  uint32_t bitRate = 0;  // bits per second
  uint32_t sampleRate = 0;
};

// A Layer III frame header at head[at], or a frame with no rates.
MpegFrame ReadMpegFrame(std::string_view head, size_t at) {
  static constexpr std::array<uint32_t, 15> kMpeg1Kbits = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  static constexpr std::array<uint32_t, 15> kMpeg2Kbits = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  static constexpr std::array<uint32_t, 3> kMpeg1Rates = {44100, 48000, 32000};
  MpegFrame frame;
  if (!Has(head, at, 4) || Byte(head, at) != 0xFF || (Byte(head, at + 1) & 0xE0) != 0xE0) return frame;
  const uint32_t version = Byte(head, at + 1) >> 3 & 3, layer = Byte(head, at + 1) >> 1 & 3;
  const uint32_t bitIndex = Byte(head, at + 2) >> 4, rateIndex = Byte(head, at + 2) >> 2 & 3;
  if (version == 1 || layer != 1 || bitIndex == 0 || bitIndex == 15 || rateIndex == 3) return frame;
  frame.mpeg1 = version == 3;
  frame.mono = (Byte(head, at + 3) >> 6) == 3;
  frame.bitRate = (frame.mpeg1 ? kMpeg1Kbits : kMpeg2Kbits)[bitIndex] * 1000;
  // MPEG-2 halves the rates of MPEG-1, MPEG-2.5 quarters them.
  frame.sampleRate = kMpeg1Rates[rateIndex] >> (frame.mpeg1 ? 0 : version == 2 ? 1 : 2);
  return frame;
}

// MP3: a Xing or Info header's frame count gives the length over the whole file; a file without
// one has the constant rate of its first frame.
double Mp3Rate(std::string_view head, size_t at, uint64_t fileSize) {
  const MpegFrame frame = ReadMpegFrame(head, at);
  if (frame.bitRate == 0) return 0;
  const size_t sideInfo = frame.mpeg1 ? (frame.mono ? 17 : 32) : (frame.mono ? 9 : 17);
  const size_t xing = at + 4 + sideInfo;
  if (!Has(head, xing, 12)) return 0;
  const std::string_view tag = head.substr(xing, 4);
  if ((tag == "Xing" || tag == "Info") && (Big32(head, xing + 4) & 1) != 0) {
    const uint32_t frames = Big32(head, xing + 8);
    const uint32_t samplesPerFrame = frame.mpeg1 ? 1152 : 576;
    if (frames == 0) return 0;
    return static_cast<double>(fileSize) * frame.sampleRate / (static_cast<double>(frames) * samplesPerFrame);
  }
  return frame.bitRate / 8.0;
}

// The bytes of a frame from its header, padding included; 0 for a header that is no Layer III one.
uint32_t MpegFrameBytes(std::string_view head, size_t at, const MpegFrame& frame) {
  if (frame.bitRate == 0 || frame.sampleRate == 0) return 0;
  const uint32_t padding = Byte(head, at + 2) >> 1 & 1;
  return (frame.mpeg1 ? 144 : 72) * frame.bitRate / frame.sampleRate + padding;
}

// Headers of this many bytes are looked through for frames when the file is not whole: enough
// for a variable rate's average, little to read again as the copy grows.
constexpr uint64_t kMp3Sample = 1 << 20;

// The Xing or Info header's frame count, when the first frame carries one.
double Mp3SecondsFromIndex(std::string_view head, size_t at) {
  const MpegFrame frame = ReadMpegFrame(head, at);
  const size_t sideInfo = frame.mpeg1 ? (frame.mono ? 17 : 32) : (frame.mono ? 9 : 17);
  const size_t xing = at + 4 + sideInfo;
  if (frame.bitRate == 0 || !Has(head, xing, 12)) return 0;
  const std::string_view tag = head.substr(xing, 4);
  if ((tag != "Xing" && tag != "Info") || (Big32(head, xing + 4) & 1) == 0) return 0;
  return static_cast<double>(Big32(head, xing + 8)) * (frame.mpeg1 ? 1152 : 576) / frame.sampleRate;
}

// The frames one after another from the first: their sound over the bytes they take, spread over
// the rest of the file; exact when they reach the file's end.
double Mp3Seconds(const CopyReader& read, uint64_t known, uint64_t fileSize, size_t first) {
  const std::string bytes = read(0, static_cast<size_t>(std::min(known, first + kMp3Sample)));
  if (const double indexed = Mp3SecondsFromIndex(bytes, first); indexed > 0) return indexed;
  double seconds = 0;
  size_t at = first;
  for (;;) {
    const MpegFrame frame = ReadMpegFrame(bytes, at);
    const uint32_t frameBytes = MpegFrameBytes(bytes, at, frame);
    if (frameBytes == 0 || !Has(bytes, at, frameBytes)) break;
    seconds += static_cast<double>(frame.mpeg1 ? 1152 : 576) / frame.sampleRate;
    at += frameBytes;
  }
  if (at == first) return 0;
  const uint64_t soundBytes = fileSize > first ? fileSize - first : 0;
  return seconds * static_cast<double>(soundBytes) / static_cast<double>(at - first);
}

// WAV: the data chunk's bytes over the byte rate.
double WavSeconds(std::string_view head, uint64_t fileSize) {
  uint32_t byteRate = 0;
  for (size_t at = 12; Has(head, at, 8);) {
    const uint32_t chunkBytes = Little32(head, at + 4);
    if (head.substr(at, 4) == "fmt " && Has(head, at + 8, 12)) byteRate = Little32(head, at + 16);
    if (head.substr(at, 4) == "data" && byteRate > 0) {
      const uint64_t data = std::min<uint64_t>(chunkBytes, fileSize - std::min<uint64_t>(fileSize, at + 8));
      return static_cast<double>(data) / byteRate;
    }
    at += 8 + uint64_t{chunkBytes} + (chunkBytes & 1);
  }
  return 0;
}

double FlacSeconds(std::string_view head, size_t at) {
  const size_t info = at + 4 + 4;
  if (!Has(head, info, 18) || (Byte(head, at + 4) & 0x7F) != 0) return 0;
  const uint32_t sampleRate = Byte(head, info + 10) << 12 | Byte(head, info + 11) << 4 | Byte(head, info + 12) >> 4;
  const uint64_t samples = uint64_t{Byte(head, info + 13) & 0x0F} << 32 | Big32(head, info + 14);
  return sampleRate == 0 ? 0 : static_cast<double>(samples) / sampleRate;
}

// The sample rate of an Ogg stream's first packet, Vorbis or Opus (whose positions count at
// 48 kHz whatever it was made at), with the samples that come before the sound.
struct OggClock {
  uint32_t rate = 0;
  uint64_t skipped = 0;
};

OggClock OggClockOf(std::string_view head) {
  if (!Has(head, 0, 27)) return {};
  const size_t packet = 27 + Byte(head, 26);
  if (Has(head, packet, 16) && head.substr(packet, 7) == "\x01vorbis") return {Little32(head, packet + 12), 0};
  if (Has(head, packet, 12) && head.substr(packet, 8) == "OpusHead")
    return {48000, Byte(head, packet + 10) | Byte(head, packet + 11) << 8};
  return {};
}

// The last page that ends within the bytes: its granule position and where it ends, 0 for none.
struct OggPageEnd {
  uint64_t granule = 0;
  uint64_t end = 0;
};

OggPageEnd LastWholeOggPage(std::string_view tail, uint64_t tailOffset) {
  for (size_t at = tail.size() >= 27 ? tail.size() - 27 : 0;; --at) {
    if (Has(tail, at, 27) && tail.substr(at, 4) == "OggS") {
      const size_t segments = Byte(tail, at + 26);
      if (Has(tail, at + 27, segments)) {
        size_t body = 0;
        for (size_t s = 0; s < segments; ++s) body += Byte(tail, at + 27 + s);
        const uint64_t granule = uint64_t{Little32(tail, at + 6)} | uint64_t{Little32(tail, at + 10)} << 32;
        if (Has(tail, at + 27 + segments, body) && granule != UINT64_MAX)
          return {granule, tailOffset + at + 27 + segments + body};
      }
    }
    if (at == 0) return {};
  }
}

// The position of the last whole page read tells the seconds of the bytes up to it.
double OggSeconds(const CopyReader& read, std::string_view head, uint64_t known, uint64_t fileSize) {
  const OggClock clock = OggClockOf(head);
  if (clock.rate == 0) return 0;
  constexpr uint64_t kTail = 128 * 1024;  // more than the largest page
  const uint64_t tailOffset = known > kTail ? known - kTail : 0;
  const std::string tail = read(tailOffset, static_cast<size_t>(known - tailOffset));
  const OggPageEnd page = LastWholeOggPage(tail, tailOffset);
  if (page.end == 0 || page.granule <= clock.skipped) return 0;
  // Once the whole file is known, its last page ends it, and this is the stream's length.
  const double seconds = static_cast<double>(page.granule - clock.skipped) / clock.rate;
  return seconds * static_cast<double>(fileSize) / static_cast<double>(page.end);
}

}  // namespace

double SoundSeconds(const CopyReader& read, uint64_t known, uint64_t fileSize) {
  known = std::min(known, fileSize);
  const std::string head = read(0, static_cast<size_t>(std::min<uint64_t>(known, kHeaderLookahead)));
  if (!Has(head, 0, 12)) return 0;
  if (head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WAVE") return WavSeconds(head, fileSize);
  if (head.substr(0, 4) == "OggS") return OggSeconds(read, head, known, fileSize);
  const uint64_t tag = Id3TagBytes(head);
  if (tag + 4 > known) return 0;
  const std::string afterTag = tag == 0 ? head : read(tag, static_cast<size_t>(kHeaderLookahead));
  if (Has(afterTag, 0, 4) && afterTag.substr(0, 4) == "fLaC") return FlacSeconds(afterTag, 0);
  return Mp3Seconds(read, known, fileSize, static_cast<size_t>(tag));
}

double SoundBytesPerSecond(std::string_view head, uint64_t fileSize) {
  if (!Has(head, 0, 12)) return 0;
  if (head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WAVE") return WavRate(head);
  if (head.substr(0, 4) == "OggS") return VorbisRate(head);
  const uint64_t tag = Id3TagBytes(head);
  if (tag >= head.size()) return 0;
  const auto at = static_cast<size_t>(tag);
  if (Has(head, at, 4) && head.substr(at, 4) == "fLaC") return FlacRate(head, at, fileSize);
  return Mp3Rate(head, at, fileSize);
}

uint64_t SoundHeadBytes(std::string_view head) { return Id3TagBytes(head) + kHeaderLookahead; }
