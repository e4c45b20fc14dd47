// The code-page conversions on arbitrary bytes: whatever comes in, the text they make is UTF-8,
// OEM bytes come back from their UTF-8 form unchanged, and a cut never splits a character.
#include <fuzzer/FuzzedDataProvider.h>

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/CodePage.h"

namespace {

void CheckTextIsUtf8(const std::string& text) {
  if (!platform::IsValidUtf8(text)) std::abort();
}

// Qt's decoder leaves valid UTF-8 as it is and replaces anything else, so a second opinion on
// what the check accepts.
void CheckValidityAgreesWithTheDecoder(const std::string& bytes, bool valid) {
  const QString decoded = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  const bool decodesToItself = decoded.toStdString() == bytes;
  if (valid != decodesToItself) std::abort();
}

// CP866 gives every byte a character of its own, so the way back is exact.
void CheckOemComesBack(const std::string& bytes) {
  const std::string text = platform::OemToUtf8(bytes);
  CheckTextIsUtf8(text);
  if (platform::Utf8ToOem(text) != bytes) std::abort();
}

// Of valid UTF-8: every byte but the continuation bytes starts a character.
std::size_t CharacterCount(const std::string& utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  }));
}

// One OEM byte per character, '?' for one without an OEM form or for a broken sequence.
void CheckOemHasAByteAtMostPerCharacter(const std::string& bytes, bool valid) {
  const std::string oem = platform::Utf8ToOem(bytes);
  if (oem.size() > bytes.size()) std::abort();
  if (valid && oem.size() != CharacterCount(bytes)) std::abort();
}

void CheckCut(const std::string& bytes, bool valid, std::size_t maxBytes) {
  const std::string cut = platform::CutUtf8(bytes, maxBytes);
  if (cut.size() > maxBytes || !bytes.starts_with(cut)) std::abort();
  if (!valid) return;
  CheckTextIsUtf8(cut);
  // Only the character the limit falls into is left out.
  if (cut.size() < bytes.size() && maxBytes - cut.size() > 3) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::size_t maxBytes = input.ConsumeIntegralInRange<std::size_t>(0, size);
  const std::string bytes = input.ConsumeRemainingBytesAsString();
  const bool valid = platform::IsValidUtf8(bytes);
  CheckValidityAgreesWithTheDecoder(bytes, valid);
  CheckOemComesBack(bytes);
  CheckOemHasAByteAtMostPerCharacter(bytes, valid);
  CheckTextIsUtf8(platform::Cp1251ToUtf8(bytes));
  const std::string read = platform::Utf8OrCp1251(bytes);
  CheckTextIsUtf8(read);
  if (valid && read != bytes) std::abort();
  CheckCut(bytes, valid, maxBytes);
  return 0;
}
