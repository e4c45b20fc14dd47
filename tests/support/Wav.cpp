#include "tests/support/Wav.h"

#include <QDataStream>
#include <QIODevice>

namespace {

constexpr quint32 kSampleRate = 8000;
constexpr quint16 kChannels = 1;
constexpr quint16 kBitsPerSample = 16;
constexpr quint16 kBytesPerFrame = kChannels * kBitsPerSample / 8;

QByteArray WavHeader(quint32 dataSize) {
  QByteArray header;
  QDataStream out(&header, QIODevice::WriteOnly);
  out.setByteOrder(QDataStream::LittleEndian);
  out.writeRawData("RIFF", 4);
  out << quint32(36 + dataSize);
  out.writeRawData("WAVEfmt ", 8);
  out << quint32(16) << quint16(1);  // the size of the format block; plain PCM
  out << kChannels << kSampleRate << quint32(kSampleRate * kBytesPerFrame) << kBytesPerFrame
      << kBitsPerSample;
  out.writeRawData("data", 4);
  out << dataSize;
  return header;
}

}  // namespace

QByteArray SilentWav(int lengthMs) {
  const quint32 dataSize = kSampleRate * kBytesPerFrame * static_cast<quint32>(lengthMs) / 1000;
  return WavHeader(dataSize) + QByteArray(static_cast<qsizetype>(dataSize), '\0');
}
