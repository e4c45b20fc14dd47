/*
 * Builds a silent WAV in memory: the sample count follows from the length, and the header from the
 * sample count.
 */
#include "tests/support/Wav.h"

#include <QDataStream>
#include <QIODevice>

namespace {

constexpr quint16 kBitsPerSample = 16;

QByteArray WavHeader(quint32 dataSize, quint32 sampleRate, quint16 channels) {
  const quint16 bytesPerFrame = channels * kBitsPerSample / 8;
  QByteArray header;
  QDataStream out(&header, QIODevice::WriteOnly);
  out.setByteOrder(QDataStream::LittleEndian);
  out.writeRawData("RIFF", 4);
  // Counts what follows this field: 4 bytes of "WAVE", 24 of format block, 8 of data heading, then
  // the samples.
  out << quint32(36 + dataSize);
  out.writeRawData("WAVEfmt ", 8);
  out << quint32(16) << quint16(1);  // the size of the format block; plain PCM
  out << channels << sampleRate << quint32(sampleRate * bytesPerFrame) << bytesPerFrame
      << kBitsPerSample;
  out.writeRawData("data", 4);
  out << dataSize;
  return header;
}

}  // namespace

QByteArray SilentWav(int lengthMs, quint32 sampleRate, quint16 channels) {
  // Multiplied in 64 bits, as 8000 Hz times 536871 ms no longer fits in 32. 2500 ms gives 20000
  // frames, or 40000 bytes in mono.
  const quint32 frames =
      static_cast<quint32>(quint64(sampleRate) * static_cast<quint32>(lengthMs) / 1000);
  const quint32 dataSize = frames * channels * kBitsPerSample / 8;
  return WavHeader(dataSize, sampleRate, channels) +
         QByteArray(static_cast<qsizetype>(dataSize), '\0');
}
