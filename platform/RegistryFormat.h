#pragma once
// The registry hive as a tree in memory, and its text form (a registry export). Pure: no file I/O,
// so the hive file code and the fuzzer share one parser.
//
// Everything is bounded so that a damaged or hostile file costs time and memory in proportion to
// its size and ends in a clear error: the file size, the size of one value, the nesting of keys and
// the length of names all have limits (those of the Windows registry where it has one).
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"

namespace platform {

inline constexpr size_t kMaxHiveFileBytes = 16 * 1024 * 1024;
inline constexpr size_t kMaxValueBytes = 1024 * 1024;
inline constexpr size_t kMaxKeyDepth = 512;
inline constexpr size_t kMaxKeyNameChars = 255;
inline constexpr size_t kMaxValueNameChars = 16383;

// The form in which names are compared and ordered: Unicode case folding, as UTF-8.
std::string FoldName(std::string_view name);

// Valid UTF-8, no control characters, no "\", not empty, at most kMaxKeyNameChars characters.
bool IsValidKeyName(std::string_view name);
// Valid UTF-8, no control characters, at most kMaxValueNameChars characters ("" is the default).
bool IsValidValueName(std::string_view name);

// Splits "A\B\C" (a trailing "\" ignored, "" for the root) into its components; nullopt when a
// component is invalid or empty or the path is nested deeper than kMaxKeyDepth.
std::optional<std::vector<std::string>> SplitKeyPath(std::string_view path);

class RegKey {
 public:
  explicit RegKey(std::string name = {}) : name_(std::move(name)) {}

  const std::string& Name() const { return name_; }

  const RegKey* Subkey(std::string_view name) const;
  RegKey* Subkey(std::string_view name);
  // The existing subkey of that name (keeping its spelling), or a new one.
  RegKey& AddSubkey(std::string_view name);
  bool RemoveSubkey(std::string_view name);
  // In case-insensitive name order; nullptr past the end.
  const RegKey* SubkeyAt(size_t index) const;
  bool HasSubkeys() const { return !subkeys_.empty(); }

  // The key at the end of a path of components below this one; nullptr when one is missing.
  const RegKey* Find(const std::vector<std::string>& path) const;
  RegKey* Find(const std::vector<std::string>& path);
  RegKey& FindOrAdd(const std::vector<std::string>& path);

  const RegValue* Value(std::string_view name) const;
  // Replaces the value's type and bytes; a value that exists keeps the spelling of its name.
  void SetValue(std::string_view name, RegType type, std::vector<uint8_t> data);
  bool RemoveValue(std::string_view name);
  // In case-insensitive name order.
  std::vector<RegValue> Values() const;
  bool HasValues() const { return !values_.empty(); }

  template <class Visit>
  void ForEachSubkey(Visit visit) const {
    for (const auto& [folded, key] : subkeys_) visit(*key);
  }

 private:
  std::string name_;
  std::map<std::string, std::unique_ptr<RegKey>> subkeys_;  // by folded name
  std::map<std::string, RegValue> values_;                  // by folded name
};

struct RegParseError {
  size_t line = 0;  // 1-based; 0 for the file as a whole
  std::string what;
};

// Parses the bytes of a hive file into root (which must be empty). Accepts a UTF-8 file with or
// without a byte-order mark, a UTF-16LE export (with its mark), and an ANSI "REGEDIT4" export in
// Windows-1251. On error, root holds what was read before it.
std::optional<RegParseError> ParseHive(std::string_view bytes, RegKey& root);

// The text of a hive file, UTF-8, keys in case-insensitive order. A key is written when it has
// values or no subkeys; a key that only holds other keys is implied by them, so the text grows
// with the tree and not with the square of its depth.
std::string FormatHive(const RegKey& root);

}  // namespace platform
