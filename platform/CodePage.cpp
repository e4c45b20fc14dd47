#include "platform/CodePage.h"

#include <QUtf8StringView>

#include <iconv.h>

#include <cerrno>

namespace platform {

namespace {

// Converts with iconv; an unconvertible input byte or character becomes '?' and the conversion
// goes on. Empty when iconv cannot convert between the two pages at all.
std::string Convert(std::string_view bytes, const char* from, const char* to) {
  const bool fromUtf8 = std::string_view(from) == "UTF-8";
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
  std::string out;
  char chunk[1024];
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* outPtr = chunk;
    size_t outLeft = sizeof chunk;
    const size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(chunk, outPtr - chunk);
    if (result != static_cast<size_t>(-1) || errno == E2BIG) continue;
    if (errno != EILSEQ && errno != EINVAL) {
      out.clear();
      break;
    }
    std::string_view rest(in, inLeft);
    size_t skip = 1;
    if (fromUtf8) {  // one replacement for a whole broken sequence
      while (skip < rest.size() && (static_cast<unsigned char>(rest[skip]) & 0xC0) == 0x80) ++skip;
    }
    out += '?';
    in += skip;
    inLeft -= skip;
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string OemToUtf8(std::string_view cp866) {
  return Convert(cp866, "CP866", "UTF-8");
}

std::string Utf8ToOem(std::string_view utf8) {
  return Convert(utf8, "UTF-8", "CP866");
}

std::string Cp1251ToUtf8(std::string_view cp1251) {
  return Convert(cp1251, "CP1251", "UTF-8");
}

// glibc's own UTF-8 decoder takes the old five- and six-byte forms and code points past U+10FFFF,
// which no UTF-8 reader of ours would accept; Qt checks the standard's form.
bool IsValidUtf8(std::string_view bytes) {
  return QUtf8StringView(bytes.data(), static_cast<qsizetype>(bytes.size())).isValidUtf8();
}

std::string Utf8OrCp1251(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Cp1251ToUtf8(bytes);
}

std::string CutUtf8(std::string_view utf8, std::size_t maxBytes) {
  if (utf8.size() <= maxBytes) return std::string(utf8);
  std::size_t end = maxBytes;
  const auto continues = [&](std::size_t at) {
    return (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80;
  };
  while (end > 0 && continues(end)) --end;
  return std::string(utf8.substr(0, end));
}

}  // namespace platform
