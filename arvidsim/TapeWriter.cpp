/*
 * Lays a tape out and then writes it. PlanTape turns the given files into catalogue entries,
 * adding folders named only within paths, and assigns consecutive sectors from the sizes it finds.
 * WriteImage copies the bytes in that same order and stores each file's CRC in its planned entry.
 * WriteTape therefore formats the catalogue only after the image is written, when the CRCs are
 * known.
 */
#include "arvidsim/TapeWriter.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

#include "arvidsim/FileBytes.h"
#include "arvidsim/TapeImage.h"
#include "platform/ErrorText.h"
#include "platform/Posix.h"

namespace arvidsim {

namespace {

namespace posix = platform::posix;

// Builds the lookup key for a name within one folder: "Song.mp3" in entry 0 gives "0\SONG.MP3".
// Only ASCII letters are folded, whatever the locale, so the other bytes of a UTF-8 name must
// match exactly.
std::string Folded(uint32_t parent, const std::string& name) {
  std::string key = std::to_string(parent) + "\\";
  for (char c : name) key += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return key;
}

std::vector<std::string> SplitTapePath(const std::string& path) {
  std::vector<std::string> parts;
  // Starts after the leading backslash, which PlanTape has checked. "\A\B" gives "A" and "B"; a
  // trailing backslash gives an empty last part, because the loop also runs when at equals the
  // size.
  size_t at = 1;
  while (at <= path.size()) {
    size_t cut = path.find('\\', at);
    if (cut == std::string::npos) cut = path.size();
    parts.push_back(path.substr(at, cut - at));
    at = cut + 1;
  }
  return parts;
}

// Returns nothing for a path that cannot be examined or is not a regular file. stat follows
// symbolic links, so a link to a regular file counts as one.
std::optional<uint64_t> SourceSize(const TapeSource& source) {
  if (source.diskPath.empty()) return source.contents.size() + source.zeros;
  struct stat st {};
  if (::stat(source.diskPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

// Writes onward from the descriptor's current position, so the order of calls decides where bytes
// land. It does not own the descriptor and never closes it.
class Image {
 public:
  explicit Image(int fd) : fd_(fd) {}
  bool Write(const char* bytes, size_t length) { return posix::WriteAll(fd_, std::string_view(bytes, length)); }
  // Moves forward without writing, which leaves a hole that reads as zeros. The file itself grows
  // only with a later write or with the ftruncate in WriteImage.
  bool Skip(uint64_t bytes) { return ::lseek(fd_, static_cast<off_t>(bytes), SEEK_CUR) >= 0; }
  bool Pad(uint64_t bytesWritten) {
    static const char kZeros[512] = {};
    // Fills up to the next sector boundary: 700 bytes need 324 more. The outer remainder turns 512
    // into 0, so a full last sector or an empty file gets no padding.
    size_t rest = static_cast<size_t>((512 - bytesWritten % 512) % 512);
    return Write(kZeros, rest);
  }

 private:
  int fd_;
};

// Copies one file's bytes into the image; its CRC and the bytes copied come back.
bool CopySource(const TapeSource& source, uint64_t expected, Image& image, uint32_t* crc,
                std::string* problem) {
  *crc = Crc32(0, nullptr, 0);
  if (source.diskPath.empty()) {
    *crc = ZerosCrc32(Crc32(*crc, source.contents.data(), source.contents.size()), source.zeros);
    // The zeros are skipped rather than written, and ZerosCrc32 has already counted them in the
    // CRC. Padding depends on the whole size, contents and zeros together.
    return image.Write(source.contents.data(), source.contents.size()) && image.Skip(source.zeros) &&
           image.Pad(expected);
  }
  const posix::UniqueFd file = posix::OpenRegularFile(source.diskPath);
  if (!file) return *problem = "не открывается " + source.diskPath + ": " + platform::ErrorText(errno), false;
  std::vector<char> buffer(1 << 20);
  uint64_t copied = 0;
  bool ok = true;
  while (ok) {
    ssize_t n = posix::ReadSome(file.get(), buffer.data(), buffer.size());
    if (n < 0) ok = false, *problem = "ошибка чтения " + source.diskPath + ": " + platform::ErrorText(errno);
    if (n <= 0) break;
    copied += static_cast<uint64_t>(n);
    // The file has grown since it was planned. Stopping before this block is written keeps it out
    // of the next file's sectors, and the size check after the loop reports the change.
    if (copied > expected) break;
    *crc = Crc32(*crc, buffer.data(), static_cast<size_t>(n));
    if (!image.Write(buffer.data(), static_cast<size_t>(n))) ok = false, *problem = "ошибка записи образа";
  }
  // Catches a file that shrank as well as one that grew; either would leave the catalogue's size
  // and the following sectors wrong. Testing ok first keeps an earlier read or write message.
  if (ok && copied != expected) ok = false, *problem = "файл изменился во время записи: " + source.diskPath;
  return ok && image.Pad(expected);
}

// The image's header and the files' bytes; each file's CRC goes into the catalogue.
bool WriteImage(int fd, const TapeSpec& spec, Catalogue* tape, const std::string& imagePath,
                std::string* problem) {
  Image image(fd);
  std::string header = FormatImageHeader(ImageHeader{tape->tapeId, tape->sectorCount});
  if (!image.Write(header.data(), header.size())) return *problem = "ошибка записи образа " + imagePath, false;
  // Files lie in the catalogue's order of first sectors, which is the order given.
  size_t entry = 1;
  // The cursor starts past the root and skips folder entries, including those PlanTape added, so
  // each file source meets its own entry. For "\A\X" and "\Y" the entries are root, A, X, Y, and
  // the cursor stops at 2 and then 3.
  for (const TapeSource& source : spec.files) {
    if (source.folder) continue;
    while (tape->entries[entry].folder) ++entry;
    CatalogueEntry& file = tape->entries[entry++];
    if (!CopySource(source, file.size, image, &file.crc32, problem)) return false;
  }
  // Sets the full length even if the last file ended in skipped zeros, so that the size matches
  // what ParseImageHeader expects.
  if (::ftruncate(fd, static_cast<off_t>(SectorOffset(tape->sectorCount) + 512)) != 0)
    return *problem = "ошибка записи образа " + imagePath + ": " + platform::ErrorText(errno), false;
  return true;
}

}  // namespace

uint32_t Crc32(uint32_t crc, const void* bytes, size_t length) {
  const auto* at = static_cast<const Bytef*>(bytes);
  while (length > 0) {
    // zlib takes the length as a uInt, so large buffers go in pieces of at most 1 GiB. With length
    // 0 the given crc comes back and the pointer is not used.
    auto part = static_cast<uInt>(std::min<size_t>(length, 1u << 30));
    crc = static_cast<uint32_t>(::crc32(crc, at, part));
    at += part;
    length -= part;
  }
  return crc;
}

uint32_t ZerosCrc32(uint32_t crc, uint64_t zeros) {
  // The CRC of 2^k zero bytes for growing k, combined for the bits of the count.
  static const std::string kBlock(1 << 16, '\0');
  // Works through the bits of the block count, so the time grows with its logarithm. For 200000
  // zeros there are 3 blocks of 65536: the loop appends 65536 and then 131072 zeros, and the last
  // line adds the remaining 3392.
  uint64_t blocks = zeros / kBlock.size();
  uLong blockCrc = Crc32(0, kBlock.data(), kBlock.size());
  uint64_t blockBytes = kBlock.size();
  while (blocks > 0) {
    if (blocks & 1) crc = static_cast<uint32_t>(::crc32_combine(crc, blockCrc, static_cast<z_off_t>(blockBytes)));
    // Joins the run to itself to double it. The length passed is that of the run being appended,
    // so blockBytes must be doubled only afterwards.
    blockCrc = ::crc32_combine(blockCrc, blockCrc, static_cast<z_off_t>(blockBytes));
    blockBytes *= 2;
    blocks >>= 1;
  }
  return Crc32(crc, kBlock.data(), static_cast<size_t>(zeros % kBlock.size()));
}

uint32_t TapeIdForName(const std::string& name) {
  uint32_t hash = 2166136261u;  // FNV-1a
  // The unsigned char keeps bytes above 127 from being sign-extended, so the identity does not
  // depend on whether char is signed.
  for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
  return hash ? hash : 1;
}

bool PlanTape(const TapeSpec& spec, Catalogue* plan, std::string* problem) {
  Catalogue tape;
  tape.tapeId = spec.tapeId;
  tape.tableGap = spec.tableGap;
  tape.locatorAfterTable = spec.locatorAfterTable;
  // The root must be entry 0, because every path walk starts with parent 0. It is not in byName,
  // as no path names it.
  tape.entries.push_back(CatalogueEntry{0, true, 0, 0, 0, ""});
  std::map<std::string, uint32_t> byName;  // folded (parent, name) -> entry
  uint64_t nextSector = 1;
  for (const TapeSource& source : spec.files) {
    if (source.tapePath.size() < 2 || source.tapePath[0] != '\\')
      return *problem = "путь на ленте должен начинаться с \"\\\": " + source.tapePath, false;
    std::vector<std::string> parts = SplitTapePath(source.tapePath);
    uint32_t parent = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
      bool last = i + 1 == parts.size();
      if (!IsValidEntryName(parts[i]))
        return *problem = "недопустимое имя на ленте: " + source.tapePath, false;
      auto found = byName.find(Folded(parent, parts[i]));
      if (found != byName.end()) {
        // An existing name may be passed through only as a folder. After "\A\X", the path "\a\Y"
        // reuses folder A, but a source for "\A" itself is refused; an explicit folder must
        // therefore come before its contents.
        if (last || !tape.entries[found->second].folder)
          return *problem = "имя на ленте занято: " + source.tapePath, false;
        parent = found->second;
        continue;
      }
      // Parts before the last become folders even if no source lists them.
      CatalogueEntry entry{parent, !last || source.folder, 0, 0, 0, parts[i]};
      if (last && !source.folder) {
        std::optional<uint64_t> size = SourceSize(source);
        if (!size) return *problem = "не обычный файл: " + source.diskPath, false;
        if (*size > UINT32_MAX) return *problem = "файл больше 4 ГиБ: " + source.tapePath, false;
        entry.size = static_cast<uint32_t>(*size);
        // If earlier files used the last possible sector, nextSector is 2^32 here, and the limit
        // keeps the cast from wrapping it to 0.
        entry.firstSector = static_cast<uint32_t>(std::min<uint64_t>(nextSector, UINT32_MAX));
        // SectorsFor has to round up just as Image::Pad does, or later files would not lie at
        // their planned sectors.
        nextSector += SectorsFor(entry.size);
        if (nextSector - 1 > UINT32_MAX) return *problem = "лента больше 2^32 секторов", false;
      }
      auto index = static_cast<uint32_t>(tape.entries.size());
      byName.emplace(Folded(parent, parts[i]), index);
      tape.entries.push_back(std::move(entry));
      parent = index;
    }
  }
  tape.sectorCount = static_cast<uint32_t>(nextSector - 1);
  // Comes after the loop and after sectorCount is set, so that the table is built from the
  // complete layout.
  tape.positioningTable = BuildPositioningTable(tape);
  tape.IndexChildren();
  *plan = std::move(tape);
  return true;
}

bool WriteTape(const TapeSpec& spec, const std::string& imagePath, const std::string& cataloguePath,
               std::string* problem) {
  Catalogue tape;
  if (!PlanTape(spec, &tape, problem)) return false;
  // Filled by the callback. If it is still empty after a failure, the replacing itself failed and
  // errno gives the reason.
  std::string imageProblem;
  const bool written = posix::ReplaceFileWith(
      imagePath, [&](int fd) { return WriteImage(fd, spec, &tape, imagePath, &imageProblem); });
  if (!written) {
    *problem = imageProblem.empty() ? "не записывается образ " + imagePath + ": " + platform::ErrorText(errno)
                                    : imageProblem;
    return false;
  }
  // If this step fails, the new image is already in place.
  if (!ReplaceFile(cataloguePath, FormatCatalogue(tape)))
    return *problem = "не записывается оглавление " + cataloguePath, false;
  return true;
}

}  // namespace arvidsim
