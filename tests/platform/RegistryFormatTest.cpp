// The text form of a hive: what it accepts, what it refuses (and at which line), how it writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/RegistryFormat.h"
#include "tests/support/CaseName.h"

namespace {

using platform::FormatHive;
using platform::ParseHive;
using platform::RegKey;
using platform::RegParseError;
using platform::RegType;

const std::string kHeader = "Windows Registry Editor Version 5.00\n\n";

// Copies by the view's length, so a terminator must be part of the argument: a plain literal would
// stop before its NUL, which is why callers append '\0' to a std::string first.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string Repeat(std::string_view piece, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += piece;
  return text;
}

struct AcceptedCase {
  const char* label;
  std::string text;
  std::vector<std::string> key;
  std::string name;
  RegType type;
  std::vector<uint8_t> data;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case type. Without it a failing case would be printed as a dump of its bytes.
void PrintTo(const AcceptedCase& c, std::ostream* out) { *out << c.label; }

class AcceptedHive : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedHive, YieldsTheValue) {
  const AcceptedCase& c = GetParam();
  RegKey root;
  const std::optional<RegParseError> error = ParseHive(c.text, root);
  // An empty optional means success. The assertion has to stop the test here, as the tree is only
  // worth searching after a full parse.
  ASSERT_FALSE(error) << "line " << error->line << ": " << error->what;
  const RegKey* key = root.Find(c.key);
  ASSERT_NE(key, nullptr);
  // Lookup ignores case, and some cases depend on it: one stores "v" and asks for "V", another
  // stores "Имя" and asks for "имя".
  const platform::RegValue* value = key->Value(c.name);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->type, c.type);
  EXPECT_EQ(value->data, c.data);
}

// Puts the byte order mark FF FE first, then each unit low byte first: И, U+0418, becomes 18 04.
std::string Utf16Le(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// Data is compared as stored bytes: dword:0000ABCD gives CD AB 00 00, and a quoted string gains a
// closing NUL. In WrappedHexLines a backslash ends a line and the blanks that open the next are
// skipped, leaving 61 00 62 00 00. In RepeatedSectionsMerge the sections A and a are one key, so
// the later 02 replaces 01. The export in Windows-1251 and the one in UTF-16 must both come out as
// UTF-8 names and data. The 512 levels of the deepest key do not count the root.
INSTANTIATE_TEST_SUITE_P(
    Inputs, AcceptedHive,
    ::testing::Values(
        AcceptedCase{"ByteOrderMark", "\xEF\xBB\xBF" + kHeader + "[HKEY_LOCAL_MACHINE\\A]\n\"v\"=dword:00000001\n",
                     {"A"}, "v", RegType::Dword, {1, 0, 0, 0}},
        AcceptedCase{"WindowsLineEnds", "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n"
                     "\"v\"=\"x\"\r\n", {"A"}, "v", RegType::Sz, {'x', 0}},
        AcceptedCase{"WrappedHexLines", kHeader + "[HKEY_LOCAL_MACHINE\\A]\n\"v\"=hex(7):61,00,\\\n  62,00,\\\n"
                     "\t00\n", {"A"}, "v", RegType::MultiSz, {'a', 0, 'b', 0, 0}},
        AcceptedCase{"CommentsAndBlankLines", kHeader + "; settings\n\n[HKEY_LOCAL_MACHINE\\A]\n\n; x\n@=\"d\"\n",
                     {"A"}, "", RegType::Sz, {'d', 0}},
        AcceptedCase{"LooseHex", kHeader + "[HKEY_LOCAL_MACHINE\\A]\n\"w\"=hex: 1, FF\n",
                     {"A"}, "w", RegType::Binary, {1, 0xFF}},
        AcceptedCase{"UpperCaseDword", kHeader + "[HKEY_LOCAL_MACHINE\\A]\n\"v\"=dword:0000ABCD\n",
                     {"A"}, "v", RegType::Dword, {0xCD, 0xAB, 0, 0}},
        AcceptedCase{"RootInAnyCaseAndTrailingBackslash",
                     kHeader + "[hkey_local_machine\\SOFTWARE\\KSI\\]\n\"v\"=hex(b):01,02\n", {"SOFTWARE", "KSI"},
                     "V", static_cast<RegType>(11), {1, 2}},
        AcceptedCase{"RepeatedSectionsMerge", kHeader + "[HKEY_LOCAL_MACHINE\\A]\n\"v\"=hex:01\n"
                     "[HKEY_LOCAL_MACHINE\\B]\n[HKEY_LOCAL_MACHINE\\a]\n\"v\"=hex:02\n",
                     {"A"}, "v", RegType::Binary, {2}},
        AcceptedCase{"AnsiExportInWindows1251",
                     "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\\xCB\xE5\xED\xF2\xFB]\r\n\"\xC8\xEC\xFF\"=\"\xE4\xE0\"\r\n",
                     {"Ленты"}, "Имя", RegType::Sz, Bytes(std::string("да") + '\0')},
        AcceptedCase{"Utf16Export",
                     Utf16Le(u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Ленты]\r\n"
                             u"\"Имя\"=\"да\"\r\n"),
                     {"Ленты"}, "имя", RegType::Sz, Bytes(std::string("да") + '\0')},
        AcceptedCase{"KeyNestedToTheLimit", kHeader + "[HKEY_LOCAL_MACHINE" + Repeat("\\k", 512) + "]\n@=hex:07\n",
                     std::vector<std::string>(512, "k"), "", RegType::Binary, {7}}),
    CaseName());

// A case's text, or how to make it when the case runs: every start of the test program makes
// every case, and GoogleTest copies each several times, which for a text of many megabytes costs
// the sanitizer builds seconds a start.
class HiveText {
 public:
  using Maker = std::string (*)();
  // Both constructors are implicit so that a table row can hold a bare string. The one for
  // literals is needed as well: a literal would otherwise take two user-defined conversions, and
  // the language applies only one.
  HiveText(std::string text) : text_(std::move(text)) {}
  HiveText(const char* text) : text_(text) {}
  // The maker is a plain function pointer, so only a lambda without captures fits; it may still
  // use the constants and functions of this namespace.
  static HiveText MadeOnUse(Maker make) {
    HiveText text("");
    text.make_ = make;
    return text;
  }
  // A maker wins over the stored text and runs anew on each call, so a big text lives only as long
  // as the caller's copy.
  std::string Text() const { return make_ ? make_() : text_; }

 private:
  std::string text_;
  Maker make_ = nullptr;
};

struct MalformedCase {
  const char* label;
  HiveText text;
  // Counted from 1; 0 stands for a text refused as a whole, such as one that is too large.
  size_t line;
};

void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.label; }

class MalformedHive : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedHive, IsRefusedAtItsLine) {
  const MalformedCase& c = GetParam();
  RegKey root;
  const std::optional<RegParseError> error = ParseHive(c.text.Text(), root);
  // Stops the test when the text was accepted, since the checks below read through the optional.
  ASSERT_TRUE(error);
  EXPECT_EQ(error->line, c.line) << error->what;
  EXPECT_FALSE(error->what.empty());
}

const std::string kKeyLine = "[HKEY_LOCAL_MACHINE\\A]\n";

INSTANTIATE_TEST_SUITE_P(
    Inputs, MalformedHive,
    ::testing::Values(
        MalformedCase{"NoHeader", "[HKEY_LOCAL_MACHINE\\A]\n", 1},
        MalformedCase{"StrayLine", kHeader + kKeyLine + "garbage\n", 4},
        MalformedCase{"UnclosedQuote", kHeader + kKeyLine + "\"v\"=\"abc\n", 4},
        MalformedCase{"UnknownEscape", kHeader + kKeyLine + "\"v\"=\"a\\nb\"\n", 4},
        MalformedCase{"TextAfterQuote", kHeader + kKeyLine + "\"v\"=\"a\" b\n", 4},
        MalformedCase{"BadHexDigit", kHeader + kKeyLine + "\"v\"=hex:0g\n", 4},
        MalformedCase{"ThreeDigitByte", kHeader + kKeyLine + "\"v\"=hex:100\n", 4},
        MalformedCase{"TrailingComma", kHeader + kKeyLine + "\"v\"=hex:01,\n", 4},
        MalformedCase{"GarbageHexList",
                      HiveText::MadeOnUse([] { return kHeader + kKeyLine + "\"v\"=hex:" + Repeat("zz,", 100000) + "\n"; }),
                      4},
        MalformedCase{"NineDigitDword", kHeader + kKeyLine + "\"v\"=dword:000000001\n", 4},
        MalformedCase{"SevenDigitDword", kHeader + kKeyLine + "\"v\"=dword:0000045\n", 4},
        MalformedCase{"OneDigitDword", kHeader + kKeyLine + "\"v\"=dword:a\n", 4},
        MalformedCase{"EmptyDword", kHeader + kKeyLine + "\"v\"=dword:\n", 4},
        MalformedCase{"SignedDword", kHeader + kKeyLine + "\"v\"=dword:+0000045\n", 4},
        MalformedCase{"UnknownKind", kHeader + kKeyLine + "\"v\"=qword:1\n", 4},
        MalformedCase{"ValueDeletion", kHeader + kKeyLine + "\"v\"=-\n", 4},
        MalformedCase{"KeyDeletion", kHeader + "[-HKEY_LOCAL_MACHINE\\A]\n", 3},
        MalformedCase{"ValueBeforeAnyKey", kHeader + "\"v\"=hex:01\n", 3},
        MalformedCase{"OtherRoot", kHeader + "[HKEY_CURRENT_USER\\A]\n", 3},
        MalformedCase{"RootPrefixOnly", kHeader + "[HKEY_LOCAL_MACHINEX\\A]\n", 3},
        MalformedCase{"UnclosedKey", kHeader + "[HKEY_LOCAL_MACHINE\\A\n", 3},
        MalformedCase{"EmptyComponent", kHeader + "[HKEY_LOCAL_MACHINE\\A\\\\B]\n", 3},
        MalformedCase{"KeyNameTooLong", kHeader + "[HKEY_LOCAL_MACHINE\\" + Repeat("я", 256) + "]\n", 3},
        MalformedCase{"KeyNestedTooDeep", kHeader + "[HKEY_LOCAL_MACHINE" + Repeat("\\k", 10000) + "]\n", 3},
        MalformedCase{"ControlCharacterInName", kHeader + kKeyLine + "\"a\tb\"=hex:01\n", 4},
        MalformedCase{"NulByte", kHeader + kKeyLine + std::string("\"v\"=\"a\0b\"\n", 10), 4},
        MalformedCase{"OverlongUtf8", kHeader + kKeyLine + "\n\"\xC0\xAF\"=hex:01\n", 5},
        MalformedCase{"EncodedSurrogate", kHeader + kKeyLine + "\"\xED\xA0\x80\"=hex:01\n", 4},
        MalformedCase{"CutSequenceAtTheEnd", kHeader + kKeyLine + "; \xD0", 4},
        MalformedCase{"ValueOverOneMebibyte",
                      HiveText::MadeOnUse([] { return kHeader + kKeyLine + "\"v\"=hex:" + Repeat("00,", 1024 * 1024) + "00\n"; }),
                      4},
        MalformedCase{"HugeFile",
                      HiveText::MadeOnUse([] { return kHeader + kKeyLine + "; " + std::string(17 * 1024 * 1024, 'x') + "\n"; }),
                      0},
        MalformedCase{"OddUtf16", "\xFF\xFE" "a", 0}),
    CaseName());

TEST(HiveText, IsWrittenInCaseInsensitiveOrderWithoutImpliedParents) {
  RegKey root;
  root.FindOrAdd({"SOFTWARE", "b"});
  // "software" finds the SOFTWARE made above, and A keeps this first spelling when "a" is asked
  // for below.
  root.FindOrAdd({"software", "A", "Empty"});
  root.FindOrAdd({"SOFTWARE", "a"}).SetValue("Zeta", RegType::Dword, {10, 0, 0, 0});
  // The empty name is the key's default value, written as @ and ahead of the named ones. Its
  // backslash and quotes must be escaped, and the closing NUL is not written.
  root.FindOrAdd({"SOFTWARE", "a"}).SetValue("", RegType::Sz, Bytes(std::string("C:\\ \"q\"") + '\0'));
  root.FindOrAdd({"SOFTWARE", "a"}).SetValue("alpha", RegType::Binary, {1, 0});

  // SOFTWARE has no section of its own, having no values and being implied by the paths below it.
  // Empty and b do get one, as nothing else in the text would record them.
  EXPECT_EQ(FormatHive(root),
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n"
            "@=\"C:\\\\ \\\"q\\\"\"\n"
            "\"alpha\"=hex:01,00\n"
            "\"Zeta\"=dword:0000000a\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\Empty]\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\b]\n"
            "\n");
}

TEST(HiveText, WrapsLongHexListsAndReadsThemBack) {
  RegKey root;
  // 300 bytes take about 900 characters as hex, so the list must wrap several times; the values
  // run from 0 to 255 and then from 0 to 43.
  std::vector<uint8_t> data(300);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  root.AddSubkey("A").SetValue("v", RegType::Binary, data);

  const std::string text = FormatHive(root);
  size_t longest = 0;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    // The newline itself is not counted, but the backslash that continues a line is.
    longest = std::max(longest, end - start);
    start = end + 1;
  }
  EXPECT_LE(longest, 80u);
  RegKey reread;
  ASSERT_FALSE(ParseHive(text, reread));
  EXPECT_EQ(reread.Find({"A"})->Value("v")->data, data);
}

TEST(HiveTree, ComparesNamesIgnoringLatinAndCyrillicCaseAndOrdersThatWay) {
  RegKey root;
  // Added out of order on purpose. Latin a and Cyrillic А look alike but are two keys.
  for (const char* name : {"б", "B", "Лента", "a", "А"}) root.AddSubkey(name);
  EXPECT_NE(root.Subkey("ЛЕНТА"), nullptr);
  EXPECT_EQ(root.AddSubkey("лента").Name(), "Лента");  // the stored spelling stays

  std::vector<std::string> order;
  // The index runs until SubkeyAt returns null. Five names come back, so adding "лента" made no
  // sixth key; plain byte order would have put B before a.
  for (size_t i = 0; const RegKey* key = root.SubkeyAt(i); ++i) order.push_back(key->Name());
  EXPECT_EQ(order, (std::vector<std::string>{"a", "B", "А", "б", "Лента"}));
}

struct PathCase {
  const char* label;
  std::string path;
  size_t components;  // 0 with valid false: refused
  bool valid;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.label; }

class KeyPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(KeyPath, SplitsOrIsRefused) {
  const std::optional<std::vector<std::string>> split = platform::SplitKeyPath(GetParam().path);
  // An empty path is valid and splits into no components, so a refusal shows only as a missing
  // optional, never as a count of 0.
  ASSERT_EQ(split.has_value(), GetParam().valid);
  if (split) {
    EXPECT_EQ(split->size(), GetParam().components);
  }
}

// One final backslash is dropped, so 512 times "k\" is 512 components and not 513. Names are
// measured in characters, not bytes: 255 times я is 510 bytes of UTF-8 and still passes.
INSTANTIATE_TEST_SUITE_P(
    Paths, KeyPath,
    ::testing::Values(PathCase{"Empty", "", 0, true},
                      PathCase{"FinalBackslash", "SOFTWARE\\Tolvane\\Lumbra\\", 3, true},
                      PathCase{"EmptyComponent", "SOFTWARE\\\\Lumbra", 0, false},
                      PathCase{"LeadingBackslash", "\\SOFTWARE", 0, false},
                      PathCase{"StarsAndColon", "C:*ARVID*TAPES", 1, true},
                      PathCase{"Name255Characters", Repeat("я", 255), 1, true},
                      PathCase{"Name256Characters", Repeat("я", 256), 0, false},
                      PathCase{"InvalidUtf8", "bad\xFF", 0, false},
                      PathCase{"LineBreak", "line\nbreak", 0, false},
                      PathCase{"Nested512Deep", Repeat("k\\", 512), 512, true},
                      PathCase{"Nested513Deep", Repeat("k\\", 513), 0, false}),
    CaseName());

}  // namespace
