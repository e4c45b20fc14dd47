#include "platform/CodePage.h"

#include <QStringDecoder>

#include <iconv.h>

#include <cerrno>

namespace platform {

namespace {

// Converts with iconv; with a replacement, an unconvertible input byte or character becomes it
// and the conversion goes on, otherwise the whole conversion fails.
std::optional<std::string> Convert(std::string_view bytes, const char* from, const char* to,
                                   const char* replacement) {
  const bool fromUtf8 = std::string_view(from) == "UTF-8";
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  char chunk[1024];
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  bool failed = false;
  while (inLeft > 0 && !failed) {
    char* outPtr = chunk;
    size_t outLeft = sizeof chunk;
    const size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(chunk, outPtr - chunk);
    if (result != static_cast<size_t>(-1) || errno == E2BIG) continue;
    if (!replacement) {
      failed = true;
    } else if (errno == EILSEQ || errno == EINVAL) {
      std::string_view rest(in, inLeft);
      size_t skip = 1;
      if (fromUtf8) {  // one replacement for a whole broken sequence
        while (skip < rest.size() && (static_cast<unsigned char>(rest[skip]) & 0xC0) == 0x80) ++skip;
      }
      out += replacement;
      in += skip;
      inLeft -= skip;
    } else {
      failed = true;
    }
  }
  iconv_close(cd);
  if (failed) return std::nullopt;
  return out;
}

// The well-formed UTF-8 of today (up to U+10FFFF), which Qt's decoder checks many times faster
// than iconv does.
bool IsWellFormedUtf8(std::string_view bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString decoded = decoder.decode(QByteArrayView(bytes));
  return !decoder.hasError();
}

}  // namespace

std::optional<std::string> ConvertCodePage(std::string_view bytes, const char* from, const char* to) {
  return Convert(bytes, from, to, nullptr);
}

std::string OemToUtf8(std::string_view cp866) {
  return Convert(cp866, "CP866", "UTF-8", "?").value_or(std::string());
}

std::string Utf8ToOem(std::string_view utf8) {
  return Convert(utf8, "UTF-8", "CP866", "?").value_or(std::string());
}

std::string Cp1251ToUtf8(std::string_view cp1251) {
  return Convert(cp1251, "CP1251", "UTF-8", "?").value_or(std::string());
}

// iconv also takes the older long forms beyond U+10FFFF, so it still decides what the quick
// check refuses.
bool IsValidUtf8(std::string_view bytes) {
  return IsWellFormedUtf8(bytes) || ConvertCodePage(bytes, "UTF-8", "UTF-8").has_value();
}

std::string Utf8OrCp1251(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Cp1251ToUtf8(bytes);
}

}  // namespace platform
