/*
 * Parses, writes and searches tape catalogues. Parsing checks the header, then the entries in
 * index order, each for a repeated name, and then the positioning table, which must equal the one
 * rebuilt from those entries; the child index is built last, and the caller's object is assigned
 * only after all of that. Later steps lean on earlier ones: entries are read without further
 * bounds checks because the header step has proved that their whole array lies in the file. Path
 * lookup needs the child index, and writing computes its offsets from the sizes of the parts.
 */
#include "arvidsim/Catalogue.h"

#include <cstring>
#include <unordered_set>

#include "arvidsim/Codes.h"
#include "arvidsim/LittleEndian.h"

namespace arvidsim {

namespace {

constexpr uint32_t kHeaderBytes = 64;
constexpr size_t kVersionAt = 8, kHeaderSizeAt = 12, kTapeIdAt = 16, kSectorCountAt = 20;
constexpr size_t kEntryCountAt = 24, kEntriesAt = 28, kLocatorAt = kLocatorBase;
constexpr size_t kTableOffsetAt = 36, kTableLengthAt = 40, kNamesAt = 44, kNamesLengthAt = 48;
constexpr size_t kReservedFrom = 52;

// Seven words of four bytes; the last, the checksum at 24, ends at 28.
constexpr uint32_t kEntryBytes = 28;
constexpr size_t kParentAt = 0, kFlagsAt = 4, kSizeAt = 8, kFirstSectorAt = 12, kNameAt = 16,
                 kNameLengthAt = 20, kCrcAt = 24;
constexpr uint32_t kFolderFlag = 1;

constexpr char kTableMagic[4] = {'A', 'P', 'T', '1'};

// Only a to z change. Bytes from 0x80 up pass through, which keeps UTF-8 sequences whole but makes
// Cyrillic names differ by case.
char FoldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

// The parent index takes a fixed four bytes in front, so equal names in different folders give
// different keys and the index cannot run into the name.
std::string FoldedName(uint32_t parent, std::string_view name) {
  std::string key(4, '\0');
  Store32(key.data(), parent);
  for (char c : name) key += FoldAscii(c);
  return key;
}

bool IsValidUtf8(std::string_view s) {
  // Smallest code point that needs 0, 1, 2 or 3 extra bytes, indexed by that count. It exposes
  // overlong forms: C0 80 decodes to 0, which is below 0x80.
  static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  for (size_t i = 0; i < s.size();) {
    auto lead = static_cast<unsigned char>(s[i]);
    size_t extra = 0;
    uint32_t cp = lead;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, cp = lead & 0x07;
    } else {
      return false;
    }
    // Tested before the loop reads ahead: a lead byte that wants two more bytes with only two
    // left, itself included, gives 2 <= 2 and is refused.
    if (s.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      auto next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: D0 90 starts as 0x10 and becomes 0x10 << 6 | 0x10 =
      // 0x410.
      cp = cp << 6 | (next & 0x3F);
    }
    if (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// A bounds-checked view of the file's bytes.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool Has(uint64_t offset, uint64_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  // Does no check of its own, so Has must already have covered these four bytes.
  uint32_t Word(size_t offset) const { return Load32(bytes_.data() + offset); }
  std::string_view Slice(uint64_t offset, uint64_t length) const {
    return bytes_.substr(offset, length);
  }

 private:
  std::string_view bytes_;
};

struct Layout {
  // Offsets count from the start of the file. Once ParseHeader has succeeded, the three areas they
  // describe lie inside it.
  uint32_t entryCount, entriesAt, tableAt, tableLength, namesAt, namesLength;
};

int32_t Fail(std::string* problem, int32_t code, const char* why) {
  *problem = why;
  return code;
}

int32_t ParseHeader(const Reader& in, size_t fileSize, Catalogue* out, Layout* layout,
                    std::string* problem) {
  if (fileSize > kMaxCatalogueBytes) return Fail(problem, code::kBadCatalogue, "оглавление больше 64 МиБ");
  // Has to come before the first Word call, since all the fixed header fields are read unchecked
  // after it.
  if (!in.Has(0, kHeaderBytes)) return Fail(problem, code::kBadCatalogue, "оглавление короче заголовка");
  if (in.Slice(0, sizeof kCatalogueMagic) != std::string_view(kCatalogueMagic, sizeof kCatalogueMagic))
    return Fail(problem, code::kBadCatalogue, "не оглавление ленты (нет метки ARVIDAVT)");
  if (in.Word(kVersionAt) != kCatalogueVersion)
    return Fail(problem, code::kBadCatalogue, "неизвестная версия оглавления");
  if (in.Word(kHeaderSizeAt) != kHeaderBytes)
    return Fail(problem, code::kBadCatalogue, "неверный размер заголовка оглавления");
  for (size_t at = kReservedFrom; at < kHeaderBytes; at += 4)
    if (in.Word(at) != 0) return Fail(problem, code::kBadCatalogue, "занятые резервные слова заголовка");
  out->tapeId = in.Word(kTapeIdAt);
  out->sectorCount = in.Word(kSectorCountAt);
  layout->entryCount = in.Word(kEntryCountAt);
  layout->entriesAt = in.Word(kEntriesAt);
  layout->namesAt = in.Word(kNamesAt);
  layout->namesLength = in.Word(kNamesLengthAt);
  layout->tableLength = in.Word(kTableLengthAt);
  if (layout->entryCount == 0) return Fail(problem, code::kBadCatalogue, "в оглавлении нет корня");
  // The product is formed in 64 bits; in 32 bits a large entry count could wrap to a small length
  // and pass.
  if (!in.Has(layout->entriesAt, uint64_t{layout->entryCount} * kEntryBytes))
    return Fail(problem, code::kBadCatalogue, "записи выходят за конец оглавления");
  if (!in.Has(layout->namesAt, layout->namesLength))
    return Fail(problem, code::kBadCatalogue, "имена выходят за конец оглавления");
  // The table is found as the mount reads it: A at offset 32, the table's offset B at 32 + A.
  uint64_t locator = kLocatorBase + uint64_t{in.Word(kLocatorAt)};
  if (!in.Has(locator, 4))
    return Fail(problem, code::kBadPositioningTable, "указатель таблицы позиционирования вне оглавления");
  layout->tableAt = in.Word(locator);
  if (!in.Has(layout->tableAt, layout->tableLength))
    return Fail(problem, code::kBadPositioningTable, "таблица позиционирования выходит за конец оглавления");
  return code::kOk;
}

int32_t ParseEntry(const Reader& in, const Layout& layout, uint32_t index, Catalogue* out,
                   std::string* problem) {
  size_t at = layout.entriesAt + size_t{index} * kEntryBytes;
  CatalogueEntry entry;
  entry.parent = in.Word(at + kParentAt);
  uint32_t flags = in.Word(at + kFlagsAt);
  entry.folder = (flags & kFolderFlag) != 0;
  entry.size = in.Word(at + kSizeAt);
  entry.firstSector = in.Word(at + kFirstSectorAt);
  entry.crc32 = in.Word(at + kCrcAt);
  uint32_t nameAt = in.Word(at + kNameAt), nameLength = in.Word(at + kNameLengthAt);
  if (flags & ~kFolderFlag) return Fail(problem, code::kBadCatalogue, "неизвестные флаги записи");
  // Name offsets are relative to the names area, not to the file, and are added in 64 bits so that
  // the sum cannot wrap.
  if (uint64_t{nameAt} + nameLength > layout.namesLength)
    return Fail(problem, code::kBadCatalogue, "имя записи вне области имён");
  entry.name = std::string(in.Slice(uint64_t{layout.namesAt} + nameAt, nameLength));
  if (index == 0) {
    if (!entry.folder || entry.parent != 0 || !entry.name.empty() || entry.size != 0)
      return Fail(problem, code::kBadCatalogue, "запись 0 не корневая папка");
  } else {
    // Folders must precede their contents. This makes the lookup of the parent below valid, as
    // that entry is already stored, and rules out cycles.
    if (entry.parent >= index) return Fail(problem, code::kBadCatalogue, "запись раньше своей папки");
    if (!out->entries[entry.parent].folder)
      return Fail(problem, code::kBadCatalogue, "родитель записи не папка");
    if (!IsValidEntryName(entry.name)) return Fail(problem, code::kBadCatalogue, "недопустимое имя записи");
  }
  if (entry.folder && (entry.size != 0 || entry.firstSector != 0 || entry.crc32 != 0))
    return Fail(problem, code::kBadCatalogue, "у папки есть размер или сектор");
  if (!entry.folder) {
    // A file of 1000 bytes at sector 5 takes 2 sectors, so end is 7 and the tape needs at least 6.
    // An empty file takes none and may even name sector 0.
    uint64_t end = uint64_t{entry.firstSector} + SectorsFor(entry.size);  // one past the last
    bool placed = entry.size == 0 ? end <= uint64_t{out->sectorCount} + 1
                                  : entry.firstSector >= 1 && end <= uint64_t{out->sectorCount} + 1;
    if (!placed) return Fail(problem, code::kBadCatalogue, "файл выходит за пределы ленты");
  }
  out->entries.push_back(std::move(entry));
  return code::kOk;
}

}  // namespace

// Separators are refused because Find splits paths at the backslash, so a name containing one
// could not be reached. The length limit counts bytes, not characters.
bool IsValidEntryName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes || name == "." || name == "..") return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == '/' || c == 0x7F) return false;
  return IsValidUtf8(name);
}

// Groups the entries by parent with a counting sort. For entries 1, 2 and 3 with parents 0, 0 and
// 1, the counts 0 2 1 0 0 add up to the starts 0 2 3 3 3, and children_ becomes 1 2 3. Folder f
// owns the range from start f to start f + 1, in ascending index order. Entry 0 is skipped, as the
// root would otherwise be its own child.
void Catalogue::IndexChildren() {
  childStart_.assign(entries.size() + 1, 0);
  for (size_t i = 1; i < entries.size(); ++i) ++childStart_[entries[i].parent + 1];
  for (size_t i = 1; i < childStart_.size(); ++i) childStart_[i] += childStart_[i - 1];
  children_.assign(entries.empty() ? 0 : entries.size() - 1, 0);
  std::vector<uint32_t> next(childStart_.begin(), childStart_.end() - 1);
  for (size_t i = 1; i < entries.size(); ++i) children_[next[entries[i].parent]++] = static_cast<uint32_t>(i);
}

// Valid only after IndexChildren has run on the present entries; the pointer goes stale when the
// index is rebuilt.
const uint32_t* Catalogue::ChildrenBegin(uint32_t folder) const {
  return children_.data() + childStart_[folder];
}

const uint32_t* Catalogue::ChildrenEnd(uint32_t folder) const {
  return children_.data() + childStart_[folder + 1];
}

int32_t Catalogue::Find(std::string_view path, uint32_t* index) const {
  if (path.empty() || path[0] != '\\') return code::kBadParameters;
  uint32_t at = 0;
  path.remove_prefix(1);
  if (path.empty()) {
    *index = 0;
    return code::kOk;
  }
  while (true) {
    size_t cut = path.find('\\');
    std::string_view name = path.substr(0, cut);
    // An empty component means a doubled or trailing backslash: "\A\" is malformed if A exists,
    // but gives kNoSuchFile if A is missing, because components are resolved from left to right.
    if (name.empty()) return code::kBadParameters;
    if (!entries[at].folder) return code::kNoSuchFile;
    const uint32_t* child = ChildrenBegin(at);
    const uint32_t* end = ChildrenEnd(at);
    while (child != end && !SameName(entries[*child].name, name)) ++child;
    if (child == end) return code::kNoSuchFile;
    at = *child;
    if (cut == std::string_view::npos) break;
    path.remove_prefix(cut + 1);
  }
  *index = at;
  return code::kOk;
}

// Writes the magic, tape identity, sector count and file count, then one start sector per file in
// entry order. Two files give 16 + 8 = 24 bytes; folders add nothing.
std::string BuildPositioningTable(const Catalogue& catalogue) {
  std::string table(kTableMagic, sizeof kTableMagic);
  Append32(table, catalogue.tapeId);
  Append32(table, catalogue.sectorCount);
  std::string starts;
  uint32_t files = 0;
  for (const CatalogueEntry& entry : catalogue.entries) {
    if (entry.folder) continue;
    Append32(starts, entry.firstSector);
    ++files;
  }
  Append32(table, files);
  return table + starts;
}

int32_t ParseCatalogue(std::string_view bytes, Catalogue* out, std::string* problem) {
  Reader in(bytes);
  Catalogue parsed;
  Layout layout{};
  if (int32_t code = ParseHeader(in, bytes.size(), &parsed, &layout, problem)) return code;
  parsed.entries.reserve(layout.entryCount);
  std::unordered_set<std::string> names;
  for (uint32_t i = 0; i < layout.entryCount; ++i) {
    if (int32_t code = ParseEntry(in, layout, i, &parsed, problem)) return code;
    // Names are compared folded, as Find compares them; of two names differing only in ASCII case,
    // Find could reach just the first.
    if (i > 0 && !names.insert(FoldedName(parsed.entries[i].parent, parsed.entries[i].name)).second)
      return Fail(problem, code::kBadCatalogue, "два одинаковых имени в одной папке");
  }
  parsed.positioningTable = std::string(in.Slice(layout.tableAt, layout.tableLength));
  // The comparison covers the length too, so a table with extra bytes after the right content is
  // refused.
  if (parsed.positioningTable != BuildPositioningTable(parsed))
    return Fail(problem, code::kBadPositioningTable, "таблица позиционирования не соответствует оглавлению");
  parsed.IndexChildren();
  *out = std::move(parsed);
  return code::kOk;
}

// Checks nothing itself, so a catalogue with bad names or parents yields bytes that ParseCatalogue
// refuses.
std::string FormatCatalogue(const Catalogue& catalogue) {
  std::string entries, names;
  for (const CatalogueEntry& entry : catalogue.entries) {
    Append32(entries, entry.parent);
    Append32(entries, entry.folder ? kFolderFlag : 0);
    Append32(entries, entry.size);
    Append32(entries, entry.firstSector);
    Append32(entries, static_cast<uint32_t>(names.size()));
    Append32(entries, static_cast<uint32_t>(entry.name.size()));
    Append32(entries, entry.crc32);
    names += entry.name;
  }
  std::string table = BuildPositioningTable(catalogue);
  auto entriesAt = kHeaderBytes;
  auto namesAt = static_cast<uint32_t>(entriesAt + entries.size());
  auto tableAt = static_cast<uint32_t>(namesAt + names.size() + catalogue.tableGap);
  // Two entries, 5 bytes of names and no gap put the names at 64 + 56 = 120 and the table at 125.
  // A 20-byte table followed by its locator then has the offset word at 145.
  auto tableWordAt = static_cast<uint32_t>(catalogue.locatorAfterTable ? tableAt + table.size()
                                                                        : kTableOffsetAt);
  std::string header(kHeaderBytes, '\0');
  std::memcpy(header.data(), kCatalogueMagic, sizeof kCatalogueMagic);
  Store32(header.data() + kVersionAt, kCatalogueVersion);
  Store32(header.data() + kHeaderSizeAt, kHeaderBytes);
  Store32(header.data() + kTapeIdAt, catalogue.tapeId);
  Store32(header.data() + kSectorCountAt, catalogue.sectorCount);
  Store32(header.data() + kEntryCountAt, static_cast<uint32_t>(catalogue.entries.size()));
  Store32(header.data() + kEntriesAt, entriesAt);
  // Stored relative to kLocatorBase: the usual place, 36, is written as 4.
  Store32(header.data() + kLocatorAt, tableWordAt - kLocatorBase);
  if (!catalogue.locatorAfterTable) Store32(header.data() + kTableOffsetAt, tableAt);
  Store32(header.data() + kTableLengthAt, static_cast<uint32_t>(table.size()));
  Store32(header.data() + kNamesAt, namesAt);
  Store32(header.data() + kNamesLengthAt, static_cast<uint32_t>(names.size()));
  std::string bytes = header + entries + names + std::string(catalogue.tableGap, '\0') + table;
  // Must be appended right after the table, because the header already points to tableAt +
  // table.size().
  if (catalogue.locatorAfterTable) Append32(bytes, tableAt);
  return bytes;
}

}  // namespace arvidsim
