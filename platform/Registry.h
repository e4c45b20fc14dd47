#pragma once
// A registry hive kept in one text file in the format of a registry export:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Tolvane\Lumbra\0.7b]
//   "WinAmp"="/usr/bin/mpv"
//   "ReadAhead"=dword:00000003
//   "ShowAll"=hex:01
//
// Values keep their type and their exact bytes. Key and value names compare case-insensitively
// (Unicode case folding) and subkeys enumerate in case-insensitive name order. Every write takes the
// lock "<file>.lock", re-reads the file and replaces it atomically, so two processes writing
// different keys lose nothing and a crash leaves either the old or the new file. Reads parse the
// file only when it has changed. A file that cannot be parsed is reported once, read as empty, and
// moved aside before the next write replaces it: to "<file>.bad", or "<file>.bad.2" and so on when
// an earlier one is still there. A file that exists but cannot be read is never replaced.
// Names and sizes have the limits of RegistryFormat.h; a call beyond them fails.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RegType : uint32_t {
  None = 0,
  Sz = 1,
  ExpandSz = 2,
  Binary = 3,
  Dword = 4,
  MultiSz = 7,
  Qword = 11,
};

class RegKey;

struct RegValue {
  std::string name;
  RegType type = RegType::None;
  std::vector<uint8_t> data;
};

// Changes to several keys and values that Registry::Apply makes in one write of the file, in the
// order they were added: another process, and the file after a crash, show all of them or none.
class RegBatch {
 public:
  // Deletes the key with everything below it; a key that is not there is no change.
  void DeleteKey(std::string_view key);
  // Creates the key and every missing parent.
  void CreateKey(std::string_view key);
  // Sets a value, creating the key when it is missing.
  void SetValue(std::string_view key, std::string_view name, RegType type, std::vector<uint8_t> data);
  void SetString(std::string_view key, std::string_view name, std::string_view text);  // with NUL
  void SetDword(std::string_view key, std::string_view name, uint32_t value);

 private:
  friend class Registry;
  enum class Kind { DeleteKey, CreateKey, SetValue };
  struct Change {
    Kind kind;
    std::vector<std::string> path;
    RegValue value;
  };
  void Add(Kind kind, std::string_view key, RegValue value = {});

  std::vector<Change> changes_;
  // A change with an invalid key, name or size spoils the whole batch: nothing is written.
  bool valid_ = true;
};

class Registry {
 public:
  // Key paths are relative to HKEY_LOCAL_MACHINE and use "\" between components
  // ("SOFTWARE\\KSI\\Arvid for Windows"); a trailing "\" is ignored.
  explicit Registry(std::string hiveFile);
  ~Registry();
  Registry(Registry&&) noexcept;
  Registry& operator=(Registry&&) noexcept;

  // $LUMBRA_REGISTRY, else $XDG_CONFIG_HOME/lumbra/registry.reg (~/.config/lumbra/registry.reg).
  static std::string DefaultHivePath();

  // Called once per malformed or unreadable file with a human-readable description (the file, the
  // line, why). Called outside the registry's lock, so the handler may use the registry.
  using ProblemHandler = std::function<void(const std::string& description)>;
  void SetProblemHandler(ProblemHandler handler);

  const std::string& HivePath() const { return hivePath_; }

  bool KeyExists(std::string_view key) const;
  // Creates the key and every missing parent. True when the key exists afterwards; otherwise why
  // (when given) says why, as for SetValues.
  bool CreateKey(std::string_view key, std::string* why = nullptr);
  // Deletes the key with everything below it. False when it did not exist or the write failed.
  bool DeleteKey(std::string_view key);

  // Name of the subkey at index (case-insensitive name order), as stored; nullopt past the end
  // or when the key does not exist.
  std::optional<std::string> SubkeyName(std::string_view key, uint32_t index) const;

  // Reads a value's raw bytes into buffer. On entry *size is the buffer's size; the read fails and
  // leaves buffer untouched when the key or value is absent or the value is larger than *size.
  // On success *size is the value's size and *type (when given) its type.
  bool QueryValue(std::string_view key, std::string_view name, void* buffer, uint32_t* size,
                  RegType* type = nullptr) const;
  std::optional<RegValue> Value(std::string_view key, std::string_view name) const;
  std::vector<RegValue> Values(std::string_view key) const;

  // Sets a value, creating the key when it is missing. False when the write failed.
  bool SetValue(std::string_view key, std::string_view name, RegType type, const void* data,
                uint32_t size);
  bool SetString(std::string_view key, std::string_view name, std::string_view text);  // with NUL
  bool SetDword(std::string_view key, std::string_view name, uint32_t value);
  // Sets several values of one key in one write of the file. When it fails, why (when given) says
  // why: the file or folder that could not be written and the system's reason.
  bool SetValues(std::string_view key, const std::vector<RegValue>& values, std::string* why = nullptr);
  bool DeleteValue(std::string_view key, std::string_view name);
  // Makes every change of the batch in one write of the file. False when a change was invalid or
  // the write failed; then none of them is made, and why (when given) says why, as for SetValues.
  bool Apply(const RegBatch& batch, std::string* why = nullptr);

 private:
  struct State;
  enum class Edit { Refused, Unchanged, Changed };

  template <class Read>
  auto WithTree(Read read) const;
  bool Modify(const std::function<Edit(RegKey& root)>& edit, std::string* why = nullptr);
  // True when the change altered the tree.
  static bool ApplyChange(RegKey& root, const RegBatch::Change& change);

  std::string hivePath_;
  std::unique_ptr<State> state_;
};

}  // namespace platform
