/*
 * Turns the bytes of a registry export into a RegKey tree and writes such a tree back as text. On
 * the way in, ParseHive brings the bytes to UTF-8, and HiveParser then takes them line by line: a
 * key header selects the current key, and the value lines after it fill that key. On the way out,
 * FormatHive walks the tree recursively and picks for each value a notation that the parser turns
 * back into the same type and bytes. The reader and the name checks offered to callers share the
 * same rules. RegKey looks names up by their folded form and keeps the spelling first stored, so
 * both directions ignore case without losing it.
 */
#include "platform/RegistryFormat.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/CodePage.h"

namespace platform {

namespace {

constexpr std::string_view kHeaderUnicode = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeaderAnsi = "REGEDIT4";
constexpr std::string_view kRootName = "HKEY_LOCAL_MACHINE";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
// Column at which AppendHexBytes breaks a list of bytes; the closing "\" is written after it.
constexpr size_t kHexLineWidth = 77;
constexpr size_t kDwordDigits = 8;

// Where the first byte that is not part of well-formed UTF-8 is (npos when there is none). Written
// out here because the user needs the line of a bad byte, and one strict rule for the reader and
// the writer keeps every written text readable.
size_t FirstInvalidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length = 1;
    uint32_t codePoint = lead;
    // The smallest code point that needs a sequence of this length. A smaller result is an
    // overlong form: C0 AF decodes to 0x2F, below 0x80, and is rejected.
    uint32_t smallest = 0;
    if (lead >= 0x80) {
      if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, smallest = 0x80;
      } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, smallest = 0x800;
      } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, smallest = 0x10000;
      } else {
        return i;
      }
    }
    // Keeps the loop below inside the text: a sequence cut off by the end counts as invalid at its
    // lead byte. The subtraction cannot wrap because i is less than the size.
    if (length > text.size() - i) return i;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return i;
      codePoint = codePoint << 6 | (next & 0x3F);
    }
    // Lead bytes F5 to F7 get past the mask test above and are stopped here: F5 gives at least
    // 0x140000. Surrogates are refused because they are not characters of their own in UTF-8.
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return i;
    i += length;
  }
  return std::string_view::npos;
}

bool IsUtf8(std::string_view text) { return FirstInvalidUtf8(text) == std::string_view::npos; }

bool IsAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

bool HasControlCharacter(std::string_view text) {
  // Testing single bytes is enough for UTF-8, since every byte of a multi-byte character is 0x80
  // or more.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Characters, not bytes: every byte that does not continue a UTF-8 sequence starts one.
size_t CharacterCount(std::string_view utf8) {
  size_t count = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values, so a plain char has to become unsigned first.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Dropping "\r" here is what lets files with CRLF line ends read like files with LF. "\n" is not
// trimmed.
std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

std::string_view Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

// Why a name read from already valid UTF-8 text cannot be a key name; nullptr when it can.
const char* KeyNameProblem(std::string_view name) {
  if (name.empty()) return "пустое имя ключа";
  if (HasControlCharacter(name)) return "управляющий символ в имени ключа";
  if (name.find('\\') != std::string_view::npos) return "символ \"\\\" в имени ключа";
  if (CharacterCount(name) > kMaxKeyNameChars) return "имя ключа длиннее 255 символов";
  return nullptr;
}

// Unlike a key name, a value name may be empty, which means the default value, and may contain
// "\", which AppendEscaped doubles on writing.
const char* ValueNameProblem(std::string_view name) {
  if (HasControlCharacter(name)) return "управляющий символ в имени значения";
  if (CharacterCount(name) > kMaxValueNameChars) return "имя значения длиннее 16383 символов";
  return nullptr;
}

// Splits the path while checking it. Only one trailing "\" is dropped, so "A\B\" gives A and B,
// while "A\\B" fails on the empty name in the middle. An empty path gives no components and stands
// for the root. After a failure, components holds the names before the bad one.
const char* KeyPathProblem(std::string_view path, std::vector<std::string>& components) {
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  components.clear();
  if (path.empty()) return nullptr;
  size_t start = 0;
  while (true) {
    // Tested before a name is added, so 512 components pass and the 513th fails.
    if (components.size() == kMaxKeyDepth) return "ключи вложены глубже 512 уровней";
    const size_t end = path.find('\\', start);
    const std::string_view name = path.substr(start, end == std::string_view::npos ? path.npos : end - start);
    if (const char* problem = KeyNameProblem(name)) return problem;
    components.emplace_back(name);
    if (end == std::string_view::npos) return nullptr;
    start = end + 1;
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 1 to maxDigits hex digits and nothing else.
std::optional<uint32_t> ParseHexNumber(std::string_view text, size_t maxDigits) {
  // Callers pass at most 8 as maxDigits, so the shifts below cannot push digits out of 32 bits.
  if (text.empty() || text.size() > maxDigits) return std::nullopt;
  uint32_t number = 0;
  for (char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    number = number << 4 | static_cast<uint32_t>(digit);
  }
  return number;
}

// The file's bytes as UTF-8 text without a byte-order mark.
std::optional<RegParseError> DecodeHiveText(std::string_view bytes, std::string& text) {
  if (bytes.size() > kMaxHiveFileBytes) return RegParseError{0, "файл больше 16 МиБ"};
  if (bytes.starts_with(kUtf16LeBom)) {
    bytes.remove_prefix(kUtf16LeBom.size());
    if (bytes.size() % 2 != 0) return RegParseError{0, "нечётное число байтов в файле UTF-16"};
    // Copied into a string of 16-bit units because the bytes after the mark need not be aligned
    // for char16_t.
    std::u16string units(bytes.size() / 2, u'\0');
    std::memcpy(units.data(), bytes.data(), bytes.size());
    text = QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())).toStdString();
    return std::nullopt;
  }
  if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
  const size_t invalid = FirstInvalidUtf8(bytes);
  if (invalid == std::string_view::npos) {
    text = std::string(bytes);
    return std::nullopt;
  }
  // The header is consulted only after the UTF-8 check has failed, so a REGEDIT4 file that is
  // valid UTF-8 is read as UTF-8. Pure ASCII is the same text either way.
  if (TrimRight(bytes.substr(0, bytes.find('\n'))) == kHeaderAnsi) {  // a Windows ANSI export
    text = Cp1251ToUtf8(bytes);
    return std::nullopt;
  }
  const size_t line = 1 + static_cast<size_t>(std::count(bytes.begin(), bytes.begin() + invalid, '\n'));
  return RegParseError{line, "недопустимая последовательность UTF-8"};
}

// Reads the text of a hive line by line; a line ending in "\" goes on in the next one.
class HiveParser {
 public:
  HiveParser(std::string_view text, RegKey& root) : text_(text), root_(root) {}

  std::optional<RegParseError> Run() {
    // An empty file is a hive without keys, not an error.
    if (Trim(text_).empty()) return std::nullopt;
    std::string_view line;
    if (!NextLine(line) || (line != kHeaderUnicode && line != kHeaderAnsi))
      return Error("первая строка не \"Windows Registry Editor Version 5.00\"");
    while (NextLogicalLine(line)) {
      // A NUL is valid UTF-8 and gets through decoding, so it is refused here. The writer puts
      // strings with an inner NUL into hex form and does not produce such a line.
      if (line.find('\0') != std::string_view::npos) return Error("нулевой байт в строке");
      if (const char* problem = ParseLine(line)) return Error(problem);
    }
    return std::nullopt;
  }

 private:
  RegParseError Error(std::string what) const { return RegParseError{logicalLineNumber_, std::move(what)}; }

  bool NextLine(std::string_view& line) {
    if (position_ >= text_.size()) return false;
    // Without a final line feed, find returns npos and the line runs to the end of the text.
    // position_ then ends up one past the size, which is why the test above uses >=.
    const size_t end = std::min(text_.find('\n', position_), text_.size());
    line = TrimRight(text_.substr(position_, end - position_));
    position_ = end + 1;
    ++lineNumber_;
    return true;
  }

  bool NextLogicalLine(std::string_view& line) {
    if (!NextLine(line)) return false;
    logicalLineNumber_ = lineNumber_;
    // A key header is complete in one line, so a "\" at its end does not pull in the next line.
    if (line.starts_with('[') || !line.ends_with('\\')) return true;
    joined_.assign(line.substr(0, line.size() - 1));
    std::string_view more;
    // When the file ends after a "\", what was joined so far is parsed. A byte list cut there ends
    // in a comma and fails in ParseHexBytes.
    while (NextLine(more)) {
      more = TrimLeft(more);
      if (!more.ends_with('\\')) {
        joined_ += more;
        break;
      }
      joined_ += more.substr(0, more.size() - 1);
    }
    line = joined_;
    return true;
  }

  const char* ParseLine(std::string_view line) {
    if (line.empty() || line.starts_with(';')) return nullptr;
    if (line.starts_with('[')) return ParseKeyLine(line);
    if (line.starts_with('"') || line.starts_with('@')) return ParseValueLine(line);
    return "строка не является ни заголовком ключа, ни значением";
  }

  const char* ParseKeyLine(std::string_view line) {
    if (!line.ends_with(']')) return "нет закрывающей \"]\" в заголовке ключа";
    std::string_view path = line.substr(1, line.size() - 2);
    if (path.starts_with('-')) return "удаление ключа в файле реестра не поддерживается";
    // The second test refuses names that merely begin with the root's name, such as
    // HKEY_LOCAL_MACHINE2.
    if (!EqualsIgnoringAsciiCase(path.substr(0, kRootName.size()), kRootName) ||
        (path.size() > kRootName.size() && path[kRootName.size()] != '\\'))
      return "ключ не из HKEY_LOCAL_MACHINE";
    // Removes the root name and its "\", 19 characters, leaving "SOFTWARE" of
    // "HKEY_LOCAL_MACHINE\SOFTWARE". The bare root has only 18, hence the min; the empty path that
    // remains selects the root itself.
    path.remove_prefix(std::min(path.size(), kRootName.size() + 1));
    if (const char* problem = KeyPathProblem(path, components_)) return problem;
    // The pointer stays good while more keys are added, because each RegKey is allocated on its
    // own and does not move. A header that appears twice continues the same key.
    current_ = &root_.FindOrAdd(components_);
    return nullptr;
  }

  const char* ParseValueLine(std::string_view line) {
    if (!current_) return "значение до первого заголовка ключа";
    std::string name;
    // "@" leaves the name empty, which is the default value; a quoted empty name means the same.
    if (line.starts_with('@')) {
      line.remove_prefix(1);
    } else if (const char* problem = ParseQuoted(line, name)) {
      return problem;
    }
    if (const char* problem = ValueNameProblem(name)) return problem;
    line = TrimLeft(line);
    if (!line.starts_with('=')) return "нет \"=\" после имени значения";
    line = Trim(line.substr(1));
    RegType type = RegType::None;
    std::vector<uint8_t> data;
    if (const char* problem = ParseData(line, type, data)) return problem;
    // When a name occurs twice in a key, ignoring case, the later line wins.
    current_->SetValue(name, type, std::move(data));
    return nullptr;
  }

  const char* ParseData(std::string_view text, RegType& type, std::vector<uint8_t>& data) {
    if (text.starts_with('"')) {
      std::string unquoted;
      if (const char* problem = ParseQuoted(text, unquoted)) return problem;
      if (!text.empty()) return "текст после закрывающей кавычки";
      // The NUL added below counts towards the size limit.
      if (unquoted.size() + 1 > kMaxValueBytes) return "значение больше 1 МиБ";
      type = RegType::Sz;
      data.assign(unquoted.begin(), unquoted.end());
      data.push_back(0);
      return nullptr;
    }
    if (text.starts_with("dword:")) {
      // An export always writes all eight digits; fewer are a cut line, not a smaller number.
      const std::string_view digits = text.substr(6);
      const std::optional<uint32_t> number =
          digits.size() == kDwordDigits ? ParseHexNumber(digits, kDwordDigits) : std::nullopt;
      if (!number) return "после \"dword:\" нужно ровно 8 шестнадцатеричных цифр";
      type = RegType::Dword;
      // Lowest byte first, as the registry stores it: dword:00000003 becomes 03 00 00 00.
      for (int shift = 0; shift < 32; shift += 8) data.push_back(static_cast<uint8_t>(*number >> shift));
      return nullptr;
    }
    if (text.starts_with("hex:")) {
      type = RegType::Binary;
      return ParseHexBytes(text.substr(4), data);
    }
    if (text.starts_with("hex(")) {
      const size_t close = text.find("):");
      // The type number is hexadecimal, so "hex(b):" is 11, Qword. Numbers without a name in
      // RegType are kept as they are, and AppendValue writes them back the same way.
      const std::optional<uint32_t> number =
          close == std::string_view::npos ? std::nullopt : ParseHexNumber(text.substr(4, close - 4), 8);
      if (!number) return "после \"hex(\" нужен номер типа и \"):\"";
      type = static_cast<RegType>(*number);
      return ParseHexBytes(text.substr(close + 2), data);
    }
    if (text == "-") return "удаление значения в файле реестра не поддерживается";
    return "неизвестный вид значения (ожидалось \"текст\", dword:, hex: или hex(N):)";
  }

  // "01,ff,0a": bytes of one or two hex digits each, separated by commas.
  static const char* ParseHexBytes(std::string_view text, std::vector<uint8_t>& data) {
    text = Trim(text);
    // An empty list is a value of zero bytes. Once there is any text, each comma must have a byte
    // on both sides.
    if (text.empty()) return nullptr;
    size_t start = 0;
    while (true) {
      if (data.size() == kMaxValueBytes) return "значение больше 1 МиБ";
      const size_t comma = text.find(',', start);
      const std::string_view item =
          Trim(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
      const std::optional<uint32_t> byte = ParseHexNumber(item, 2);
      if (!byte) return "в списке байтов ожидались две шестнадцатеричные цифры";
      data.push_back(static_cast<uint8_t>(*byte));
      if (comma == std::string_view::npos) return nullptr;
      start = comma + 1;
    }
  }

  // Takes a quoted text with the escapes \\ and \" off the front of text.
  static const char* ParseQuoted(std::string_view& text, std::string& unquoted) {
    // Starts at 1 because the caller has already seen the opening quote. On success text begins
    // just after the closing quote, so the caller can check what follows.
    for (size_t i = 1; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '"') {
        text.remove_prefix(i + 1);
        return nullptr;
      }
      if (c == '\\') {
        if (i + 1 == text.size() || (text[i + 1] != '\\' && text[i + 1] != '"'))
          return "в кавычках допустимы только \\\\ и \\\"";
        ++i;
      }
      unquoted += text[i];
    }
    return "нет закрывающей кавычки";
  }

  std::string_view text_;
  RegKey& root_;
  // Null until the first key header; a value line before that is an error.
  RegKey* current_ = nullptr;
  size_t position_ = 0;
  size_t lineNumber_ = 0;
  size_t logicalLineNumber_ = 1;
  std::string joined_;
  std::vector<std::string> components_;
};

// The inverse of ParseQuoted. Line breaks are not escaped, so the text must be free of control
// characters; for string data IsPlainText checks that.
void AppendEscaped(std::string_view text, std::string& out) {
  out += '"';
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
}

// Text that reads back as exactly these bytes: UTF-8 without control characters and one NUL at
// the end.
bool IsPlainText(const std::vector<uint8_t>& data) {
  // Exactly one NUL may be left out of the text, because ParseData adds exactly one. The bytes 61
  // 00 00 fail on the inner NUL and are written as hex(1):61,00,00.
  if (data.empty() || data.back() != 0) return false;
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size() - 1);
  return !HasControlCharacter(text) && IsUtf8(text);
}

// column is the width already used by the name and type. After "ShowAll"=hex: it is 14, so the
// first break comes after 21 bytes (14 + 21 * 3 = 77), and later lines, indented by 2, hold 25. A
// break follows a comma, and the last byte has none.
void AppendHexBytes(const std::vector<uint8_t>& data, size_t column, std::string& out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < data.size(); ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 0xF];
    column += 2;
    if (i + 1 == data.size()) break;
    out += ',';
    ++column;
    if (column >= kHexLineWidth) {
      out += "\\\n  ";
      column = 2;
    }
  }
}

// The short notations are used only where they reproduce the data exactly. Everything else, such
// as a Dword that is not 4 bytes long, is written as bytes with its type number.
void AppendValue(const RegValue& value, std::string& out) {
  const size_t lineStart = out.size();
  if (value.name.empty()) {
    out += '@';
  } else {
    AppendEscaped(value.name, out);
  }
  out += '=';
  if (value.type == RegType::Sz && IsPlainText(value.data)) {
    AppendEscaped(std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1), out);
  } else if (value.type == RegType::Dword && value.data.size() == 4) {
    char digits[9];
    // The top byte is widened first: it would otherwise be promoted to int, where 0x80 or more
    // shifted by 24 does not fit.
    const uint32_t number = value.data[0] | value.data[1] << 8 | value.data[2] << 16 |
                            static_cast<uint32_t>(value.data[3]) << 24;
    std::snprintf(digits, sizeof digits, "%08x", number);
    out += "dword:";
    out += digits;
  } else {
    if (value.type == RegType::Binary) {
      out += "hex:";
    } else {
      char type[24];
      std::snprintf(type, sizeof type, "hex(%x):", static_cast<uint32_t>(value.type));
      out += type;
    }
    AppendHexBytes(value.data, out.size() - lineStart, out);
  }
  out += '\n';
}

// path is one buffer shared by the whole recursion: each level appends its subkey's name and cuts
// it off again, so it must come back unchanged. A root without values gets no header of its own,
// even when the tree is empty. The recursion goes as deep as the tree.
void AppendKey(const RegKey& key, std::string& path, bool isRoot, std::string& out) {
  if (key.HasValues() || (!key.HasSubkeys() && !isRoot)) {
    out += '[';
    out += path;
    out += "]\n";
    for (const RegValue& value : key.Values()) AppendValue(value, out);
    out += '\n';
  }
  key.ForEachSubkey([&](const RegKey& subkey) {
    const size_t length = path.size();
    path += '\\';
    path += subkey.Name();
    AppendKey(subkey, path, false, out);
    path.resize(length);
  });
}

}  // namespace

// Folded names are the keys of the maps in RegKey, so both branches must agree on ASCII letters.
// The first one saves the conversion to UTF-16 and back for plain ASCII names.
std::string FoldName(std::string_view name) {
  if (IsAscii(name)) {
    std::string folded(name);
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
  }
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toCaseFolded().toStdString();
}

bool IsValidKeyName(std::string_view name) { return !KeyNameProblem(name) && IsUtf8(name); }

bool IsValidValueName(std::string_view name) { return !ValueNameProblem(name) && IsUtf8(name); }

std::optional<std::vector<std::string>> SplitKeyPath(std::string_view path) {
  std::vector<std::string> components;
  if (!IsUtf8(path) || KeyPathProblem(path, components)) return std::nullopt;
  return components;
}

const RegKey* RegKey::Subkey(std::string_view name) const {
  const auto found = subkeys_.find(FoldName(name));
  return found == subkeys_.end() ? nullptr : found->second.get();
}

RegKey* RegKey::Subkey(std::string_view name) {
  // Casting const away is sound here because this object is not const.
  return const_cast<RegKey*>(std::as_const(*this).Subkey(name));
}

RegKey& RegKey::AddSubkey(std::string_view name) {
  // operator[] creates an empty slot for a new name, and the test below tells it from an existing
  // subkey, which keeps its spelling and contents.
  std::unique_ptr<RegKey>& slot = subkeys_[FoldName(name)];
  if (!slot) slot = std::make_unique<RegKey>(std::string(name));
  return *slot;
}

bool RegKey::RemoveSubkey(std::string_view name) { return subkeys_.erase(FoldName(name)) > 0; }

const RegKey* RegKey::SubkeyAt(size_t index) const {
  if (index >= subkeys_.size()) return nullptr;
  // Steps through the map from its start, so the cost grows with the index.
  return std::next(subkeys_.begin(), static_cast<std::ptrdiff_t>(index))->second.get();
}

const RegKey* RegKey::Find(const std::vector<std::string>& path) const {
  // An empty path returns this key itself.
  const RegKey* key = this;
  for (const std::string& name : path) {
    key = key->Subkey(name);
    if (!key) return nullptr;
  }
  return key;
}

RegKey* RegKey::Find(const std::vector<std::string>& path) {
  return const_cast<RegKey*>(std::as_const(*this).Find(path));
}

RegKey& RegKey::FindOrAdd(const std::vector<std::string>& path) {
  RegKey* key = this;
  for (const std::string& name : path) key = &key->AddSubkey(name);
  return *key;
}

const RegValue* RegKey::Value(std::string_view name) const {
  const auto found = values_.find(FoldName(name));
  return found == values_.end() ? nullptr : &found->second;
}

void RegKey::SetValue(std::string_view name, RegType type, std::vector<uint8_t> data) {
  RegValue& value = values_[FoldName(name)];
  // An empty name marks an entry just created; an existing one keeps its spelling. For the default
  // value the name is empty anyway, and setting it again changes nothing.
  if (value.name.empty()) value.name = std::string(name);
  value.type = type;
  value.data = std::move(data);
}

bool RegKey::RemoveValue(std::string_view name) { return values_.erase(FoldName(name)) > 0; }

std::vector<RegValue> RegKey::Values() const {
  std::vector<RegValue> values;
  values.reserve(values_.size());
  for (const auto& [folded, value] : values_) values.push_back(value);
  return values;
}

std::optional<RegParseError> ParseHive(std::string_view bytes, RegKey& root) {
  std::string text;
  if (std::optional<RegParseError> error = DecodeHiveText(bytes, text)) return error;
  // The parser holds only a view of text, which therefore has to live until Run returns.
  return HiveParser(text, root).Run();
}

std::string FormatHive(const RegKey& root) {
  // Written in this form even when the source was a REGEDIT4 file. An empty tree yields just this
  // header and a blank line, which parses back to an empty tree.
  std::string out(kHeaderUnicode);
  out += "\n\n";
  std::string path(kRootName);
  AppendKey(root, path, true, out);
  return out;
}

}  // namespace platform
