// The hive file: values survive it exactly, reads behave as the settings and Arvid code expect,
// writers in several processes and threads lose nothing, and damage is reported and kept.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/Registry.h"
#include "tests/support/CaseName.h"

namespace {

using platform::Registry;
using platform::RegType;
using platform::RegValue;
using ::testing::HasSubstr;

// Drives Registry objects against a hive file in a temporary folder and checks the values read
// back, the text of the file, its permission bits and what lies beside it. HiveFile supplies the
// path and Open(), which builds a new object on it; tests often write through one object and read
// through another, so that the result must have come by way of the file. What those objects report
// gathers in one list that the fixture owns. Forked children build their own Registry and end by
// _exit or a signal, leaving the fixture's cleanup to the parent. The last tests need no hive file
// and check only how the environment decides its default path.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A file that can't be opened reads as empty, so a missing file fails a comparison with expected
// text instead of stopping the test.
std::string ReadFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

// The folder must exist already, as QFile creates none. A failed ASSERT leaves only this function
// and the caller goes on. The file is flushed and closed when it goes out of scope, so a Registry
// used next sees all the bytes.
void WriteFile(const std::string& path, std::string_view bytes) {
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// Stops at the first index that yields no name, so a missing key gives an empty list. Each index
// is a separate call: a list taken while another thread adds keys isn't a snapshot of one moment.
std::vector<std::string> SubkeyNames(const Registry& hive, const std::string& key) {
  std::vector<std::string> names;
  for (uint32_t i = 0; auto name = hive.SubkeyName(key, i); ++i) names.push_back(*name);
  return names;
}

// Only the temporary folder exists after SetUp. The config/lumbra folders are left for the first
// write to create; a test that puts a file there by hand has to make them first.
class HiveFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    hivePath = folder.filePath("config/lumbra/registry.reg").toStdString();
  }

  // A registry that records what it reports.
  Registry Open() {
    Registry hive(hivePath);
    // Captures the fixture and not the local hive, so the handler still works once the object has
    // been returned. The object mustn't outlive the test.
    hive.SetProblemHandler([this](const std::string& description) { problems.push_back(description); });
    return hive;
  }

  // Its destructor removes the folder with everything the test left in it.
  QTemporaryDir folder;
  std::string hivePath;
  std::vector<std::string> problems;
};

// The written text starts after the equals sign. For a wrapped value it is just the first line,
// with the backslash that continues it.
struct ValueCase {
  const char* label;
  RegType type;
  std::vector<uint8_t> data;
  std::string written;  // how the value line reads in the file
};

void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.label; }

// Uses WithParamInterface because HiveFile already derives from Test; TestWithParam would bring in
// a second Test base.
class ValueRoundTrip : public HiveFile, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ValueRoundTrip, KeepsTypeAndBytesThroughTheFile) {
  const ValueCase& c = GetParam();
  ASSERT_TRUE(Open().SetValue("SOFTWARE\\Test", "Value", c.type, c.data.data(),
                              static_cast<uint32_t>(c.data.size())));

  // The line breaks at both ends make this match the whole line, so extra text before or after the
  // value would fail.
  EXPECT_THAT(ReadFile(hivePath), HasSubstr("\n\"Value\"=" + c.written + "\n"));
  // Asks in another case through a second object: the lookup must ignore case while the stored
  // spelling comes back unchanged.
  const std::optional<platform::RegValue> value = Open().Value("software\\test", "VALUE");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->name, "Value");
  EXPECT_EQ(value->type, c.type);
  EXPECT_EQ(value->data, c.data);
  EXPECT_TRUE(problems.empty());
}

// Byte i is i modulo 256, so a lost, doubled or swapped byte in a long value shows up.
std::vector<uint8_t> Counting(size_t size) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i);
  return data;
}

// "00,01,...," as the first line of a wrapped list shows them.
std::string CountingHex(size_t count) {
  std::string text;
  char item[8];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(item, sizeof item, "%02x,", static_cast<unsigned>(i & 0xFF));
    text += item;
  }
  return text;
}

// Text is written in quotes only when it has exactly one NUL, at its end, and is valid UTF-8
// without a line break; otherwise it falls back to hex(1). A Dword needs four bytes for the dword
// form, so one byte becomes hex(4). LongBinary's first line holds 22 bytes: 12 characters up to
// hex:, 22 * 3 for the items and the backslash make 79, and a further item would pass 80.
INSTANTIATE_TEST_SUITE_P(
    Types, ValueRoundTrip,
    ::testing::Values(
        ValueCase{"Text", RegType::Sz, Bytes(std::string("C:\\ARVID\\ \"x\"") + '\0'),
                  "\"C:\\\\ARVID\\\\ \\\"x\\\"\""},
        ValueCase{"CyrillicText", RegType::Sz, Bytes(std::string("Лента 1") + '\0'), "\"Лента 1\""},
        ValueCase{"EmptyText", RegType::Sz, {0}, "\"\""},
        ValueCase{"TextWithoutNul", RegType::Sz, Bytes("ab"), "hex(1):61,62"},
        ValueCase{"TextWithInnerNul", RegType::Sz, {'a', 0, 'b', 0}, "hex(1):61,00,62,00"},
        ValueCase{"TextWithLineBreak", RegType::Sz, {'a', '\n', 0}, "hex(1):61,0a,00"},
        ValueCase{"TextInWindows1251", RegType::Sz, {0xCB, 0xE5, 0}, "hex(1):cb,e5,00"},
        ValueCase{"ExpandText", RegType::ExpandSz, {'%', 'T', '%', 0}, "hex(2):25,54,25,00"},
        ValueCase{"MultiText", RegType::MultiSz, {'a', 0, 0}, "hex(7):61,00,00"},
        ValueCase{"EmptyBinary", RegType::Binary, {}, "hex:"},
        ValueCase{"OneByteFlag", RegType::Binary, {1}, "hex:01"},
        ValueCase{"LongBinary", RegType::Binary, Counting(300), "hex:" + CountingHex(22) + "\\"},  // wrapped
        ValueCase{"Dword", RegType::Dword, {10, 0, 0, 0}, "dword:0000000a"},
        ValueCase{"HighDword", RegType::Dword, {0x78, 0x56, 0x34, 0xF2}, "dword:f2345678"},
        ValueCase{"OneByteDword", RegType::Dword, {1}, "hex(4):01"},
        ValueCase{"Qword", RegType::Qword, {1, 2, 3, 4, 5, 6, 7, 8}, "hex(b):01,02,03,04,05,06,07,08"},
        ValueCase{"NoType", RegType::None, {}, "hex(0):"},
        ValueCase{"UnknownType", static_cast<RegType>(0x12345), {9}, "hex(12345):09"}),
    CaseName());

TEST_F(HiveFile, SeveralValuesGoInOneWriteOrNotAtAll) {
  Registry hive = Open();
  const std::vector<RegValue> values = {{"Temp", RegType::Sz, {'/', 't', 0}},
                                        {"ReadAhead", RegType::Dword, {3, 0, 0, 0}},
                                        {"ShowAll", RegType::Binary, {1}}};
  ASSERT_TRUE(hive.SetValues("SOFTWARE\\Tolvane\\Lumbra\\0.7b", values));
  for (const RegValue& value : values) {
    const auto stored = hive.Value("software\\tolvane\\lumbra\\0.7B", value.name);
    ASSERT_TRUE(stored) << value.name;
    EXPECT_EQ(stored->type, value.type);
    EXPECT_EQ(stored->data, value.data);
  }

  // The length 8 keeps the NUL inside the name, which the plain literal would cut off. The valid
  // value comes first on purpose: if values were stored one by one, Good would already have
  // created the key.
  EXPECT_FALSE(hive.SetValues("SOFTWARE\\Other", {{"Good", RegType::Binary, {1}},
                                                    {std::string("Bad\0Name", 8), RegType::Binary, {1}}}));
  EXPECT_FALSE(hive.KeyExists("SOFTWARE\\Other"));
}

// The delete must take effect before the creations below the same key: Old goes with KSI, while
// New, added later in the batch, stays.
TEST_F(HiveFile, ABatchReplacesAWholeKeyInOneWriteOrNotAtAll) {
  Registry hive = Open();
  ASSERT_TRUE(hive.SetDword("SOFTWARE\\KSI\\Old\\1.0", "RATE", 7));
  ASSERT_TRUE(hive.SetDword("SOFTWARE\\Keep", "v", 1));
  platform::RegBatch batch;
  batch.DeleteKey("SOFTWARE\\KSI");
  batch.DeleteKey("SOFTWARE\\Absent");  // nothing to delete is no failure
  batch.CreateKey("SOFTWARE\\KSI\\New\\AVT\\*data*");
  batch.SetString("SOFTWARE\\KSI\\New", "MAINDIRECTORY", "/data/");
  batch.SetDword("SOFTWARE\\KSI\\New", "RATE", 200);
  ASSERT_TRUE(hive.Apply(batch));

  const Registry reread = Open();
  EXPECT_EQ(SubkeyNames(reread, "SOFTWARE\\KSI"), std::vector<std::string>{"New"});
  EXPECT_EQ(SubkeyNames(reread, "SOFTWARE\\KSI\\New\\AVT"), std::vector<std::string>{"*data*"});
  EXPECT_EQ(reread.Value("SOFTWARE\\KSI\\New", "MAINDIRECTORY")->data, Bytes(std::string("/data/") + '\0'));
  EXPECT_EQ(reread.Value("SOFTWARE\\KSI\\New", "RATE")->data, (std::vector<uint8_t>{200, 0, 0, 0}));
  EXPECT_TRUE(reread.KeyExists("SOFTWARE\\Keep"));

  // The spoilt batch begins with a valid delete and fails on the empty component in its second
  // step. Comparing the file's bytes shows that the delete didn't reach it either.
  const std::string before = ReadFile(hivePath);
  platform::RegBatch spoilt;
  spoilt.DeleteKey("SOFTWARE\\KSI");
  spoilt.CreateKey("SOFTWARE\\Bad\\\\Path");
  EXPECT_FALSE(hive.Apply(spoilt));
  EXPECT_EQ(ReadFile(hivePath), before);
}

TEST_F(HiveFile, DefaultValueAndOddNamesSurviveTheFile) {
  Registry hive = Open();
  ASSERT_TRUE(hive.SetString("A", "", "default"));
  // The quotes and the final backslash would end or extend the quoted name if they weren't escaped
  // in the file.
  ASSERT_TRUE(hive.SetString("A", "Имя \"в\" кавычках\\", "x"));
  const Registry reread = Open();
  EXPECT_EQ(reread.Value("A", "")->data, Bytes(std::string("default") + '\0'));
  // The lookup differs in the case of two letters, yet the name returned is the one first stored.
  EXPECT_EQ(reread.Value("A", "имя \"В\" кавычках\\")->name, "Имя \"в\" кавычках\\");
  EXPECT_THAT(ReadFile(hivePath), HasSubstr("\n@=\"default\"\n"));
}

struct QueryCase {
  const char* label;
  std::vector<uint8_t> stored;
  uint32_t bufferSize;
  bool fits;
};

void PrintTo(const QueryCase& c, std::ostream* out) { *out << c.label; }

class Query : public HiveFile, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(Query, FillsTheBufferOnlyWhenTheValueFits) {
  const QueryCase& c = GetParam();
  Registry hive = Open();
  ASSERT_TRUE(hive.SetValue("K", "V", RegType::Binary, c.stored.data(), static_cast<uint32_t>(c.stored.size())));
  // One byte more than the size passed on, all filled with 0xAA, so a write past the end shows. It
  // also gives the empty case a real buffer.
  std::vector<uint8_t> buffer(c.bufferSize + 1, 0xAA);
  // Goes in as the buffer's capacity and comes back as the value's length, but only on success.
  uint32_t size = c.bufferSize;
  RegType type = RegType::None;

  ASSERT_EQ(hive.QueryValue("K", "V", buffer.data(), &size, &type), c.fits);
  if (c.fits) {
    EXPECT_EQ(size, c.stored.size());
    EXPECT_EQ(type, RegType::Binary);
    EXPECT_TRUE(std::equal(c.stored.begin(), c.stored.end(), buffer.begin()));
    // The byte just after the value must be untouched, even where the buffer has room to spare, as
    // with one byte read into four.
    EXPECT_EQ(buffer[c.stored.size()], 0xAA);
  } else {
    // A refusal changes neither the size nor the buffer, so a caller's preset default survives a
    // value that doesn't fit.
    EXPECT_EQ(size, c.bufferSize);
    EXPECT_EQ(buffer, std::vector<uint8_t>(c.bufferSize + 1, 0xAA));
  }
}

// The limit is exact: four bytes fit into four, 261 don't fit into 260, and an empty value fits a
// capacity of zero.
INSTANTIATE_TEST_SUITE_P(Sizes, Query,
                         ::testing::Values(QueryCase{"OneByteFlagInFourBytes", {1}, 4, true},
                                           QueryCase{"ExactFit", {1, 2, 3, 4}, 4, true},
                                           QueryCase{"FourBytesIntoOne", {1, 2, 3, 4}, 1, false},
                                           QueryCase{"TextOneByteTooLong", std::vector<uint8_t>(261, 'x'), 260, false},
                                           QueryCase{"EmptyIntoNothing", {}, 0, true}),
                         CaseName());

// Deleting something absent returns false here, whereas a batch takes the deletion of an absent
// key as no failure.
TEST_F(HiveFile, AbsentKeyOrValueReadsNothing) {
  Registry hive = Open();
  ASSERT_TRUE(hive.SetDword("K", "V", 7));
  uint8_t buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  uint32_t size = 4;
  EXPECT_FALSE(hive.QueryValue("K", "Other", buffer, &size));
  EXPECT_FALSE(hive.QueryValue("Missing", "V", buffer, &size));
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(buffer[0], 0xAA);
  EXPECT_FALSE(hive.SubkeyName("Missing", 0));
  EXPECT_FALSE(hive.DeleteValue("K", "Other"));
  EXPECT_FALSE(hive.DeleteKey("Missing"));
}

// The expected order fits a comparison of lower-case code points: в is U+0432 and ё U+0451, so Ё
// comes last. Compared in upper case, Ё at U+0401 would come before В at U+0412. Creating A after
// a adds no key and doesn't change the spelling.
TEST_F(HiveFile, SubkeysEnumerateIgnoringCaseAndKeepTheirSpelling) {
  Registry hive = Open();
  const std::string avt = "SOFTWARE\\KSI\\Arvid for Windows\\Version 2.07 build 1\\AVT\\";
  for (const char* name : {"b", "C:*ARVID*TAPES", "Ё", "a", "D:*AVT*", "в"}) ASSERT_TRUE(hive.CreateKey(avt + name));
  ASSERT_TRUE(hive.CreateKey(avt + "A"));  // the same key as "a"

  EXPECT_EQ(SubkeyNames(Open(), avt), (std::vector<std::string>{"a", "b", "C:*ARVID*TAPES", "D:*AVT*", "в", "Ё"}));
  EXPECT_EQ(Open().SubkeyName("software\\ksi\\ARVID FOR WINDOWS", 0), "Version 2.07 build 1");  // 20 characters
  EXPECT_TRUE(Open().KeyExists(avt + "ё"));
}

TEST_F(HiveFile, EmptyKeysSurviveAndDeletingAKeyTakesItsSubtree) {
  Registry hive = Open();
  ASSERT_TRUE(hive.CreateKey("A\\B\\C"));
  ASSERT_TRUE(hive.SetDword("A\\B\\C\\D", "V", 1));
  ASSERT_TRUE(hive.CreateKey("A\\E"));
  ASSERT_TRUE(Open().KeyExists("A\\E"));

  // Another case and a final backslash still name the same key. Its sibling E must survive.
  ASSERT_TRUE(hive.DeleteKey("a\\b\\"));
  const Registry reread = Open();
  EXPECT_FALSE(reread.KeyExists("A\\B"));
  EXPECT_FALSE(reread.KeyExists("A\\B\\C\\D"));
  EXPECT_EQ(SubkeyNames(reread, "A"), std::vector<std::string>{"E"});
  // The empty path names the root, which can't be deleted.
  EXPECT_FALSE(hive.DeleteKey(""));
}

struct VersionCleanupCase {
  const char* label;
  std::vector<std::string> stored;
  std::vector<std::string> left;
};

void PrintTo(const VersionCleanupCase& c, std::ostream* out) { *out << c.label; }

class VersionCleanup : public HiveFile, public ::testing::WithParamInterface<VersionCleanupCase> {};

// The settings loader walks the subkeys by index and, after deleting one, asks again at the same
// index because the later ones have moved down.
TEST_P(VersionCleanup, DeletingAtTheCurrentIndexVisitsEverySubkey) {
  const std::string base = "SOFTWARE\\Tolvane\\Lumbra\\";
  Registry hive = Open();
  for (const std::string& name : GetParam().stored) ASSERT_TRUE(hive.CreateKey(base + name));

  // Each pass either deletes a subkey or moves on by one, so the loop ends. With 0.5, 0.6b, 0.7b,
  // 0.8 and 1.0, index 0 deletes the first two, 0.7b moves the index to 1, and 0.8 and 1.0 are
  // then deleted there.
  uint32_t index = 0;
  while (auto name = hive.SubkeyName(base, index)) {
    // This comparison is exact although the hive's names ignore case, so a stored 0.7B counts as
    // another version and is deleted.
    if (*name == "0.7b") {
      ++index;
    } else {
      ASSERT_TRUE(hive.DeleteKey(base + *name));
    }
  }

  EXPECT_EQ(SubkeyNames(Open(), base), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, VersionCleanup,
    ::testing::Values(VersionCleanupCase{"OlderVersion", {"0.6b", "0.7b"}, {"0.7b"}},
                      VersionCleanupCase{"SameVersionInOtherCase", {"0.7B"}, {}},
                      VersionCleanupCase{"OthersOnBothSides", {"0.8", "0.5", "0.7b", "0.6b", "1.0"}, {"0.7b"}},
                      VersionCleanupCase{"OnlyThisVersion", {"0.7b"}, {"0.7b"}}),
    CaseName());

// Both folder levels are checked, as the write creates both. Under a common umask of 022, default
// creation modes would give 0755 and 0644, so the private bits have to be set deliberately.
TEST_F(HiveFile, WritingCreatesAPrivateFolderAndFile) {
  ASSERT_TRUE(Open().SetDword("K", "V", 1));
  struct stat st;
  ASSERT_EQ(::stat(folder.filePath("config").toLocal8Bit().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(folder.filePath("config/lumbra").toLocal8Bit().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(hivePath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Both objects live through the whole loop, so a reader that went on using what it had loaded
// would return an old number. Values stay below 50, so the lowest byte is enough to compare.
TEST_F(HiveFile, AnotherObjectSeesEveryWriteAtOnce) {
  Registry writer = Open();
  const Registry reader = Open();
  for (uint32_t i = 0; i < 50; ++i) {  // files of equal size, written faster than the clock ticks
    ASSERT_TRUE(writer.SetDword("K", "V", i));
    const std::optional<platform::RegValue> value = reader.Value("K", "V");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->data[0], i);
  }
}

std::string ProcessKey(int process) { return "Process" + std::to_string(process); }

// Both children are started before either is waited for, so their writes overlap. They share one
// file: a write based on contents read before the other process's last write would drop that
// value, and a count below 100 would show it.
TEST_F(HiveFile, TwoProcessesWritingDifferentKeysLoseNothing) {
  constexpr int kWrites = 100;
  std::vector<pid_t> children;
  for (int process = 0; process < 2; ++process) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Built without Open(), as a problem recorded in the child would land in its own copy of the
      // list, unseen by the parent. The child reports through its exit code, and _exit skips the
      // destructors that would remove the folder under the others.
      Registry hive(hivePath);
      bool ok = true;
      for (int i = 0; i < kWrites; ++i) ok &= hive.SetDword(ProcessKey(process), "V" + std::to_string(i), i);
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  const Registry hive = Open();
  for (int process = 0; process < 2; ++process) EXPECT_EQ(hive.Values(ProcessKey(process)).size(), size_t{kWrites});
  EXPECT_TRUE(problems.empty());
}

// Each write stores one value whose bytes all repeat the write's number, so a torn or mixed file
// would show.
std::vector<uint8_t> Payload(uint8_t round) { return std::vector<uint8_t>(3000, round); }

TEST_F(HiveFile, KillingAWriterLeavesTheOldOrTheNewFile) {
  // The fixed seed gives the same series of random numbers on each run.
  std::mt19937 random(12345);
  for (int kill = 0; kill < 5; ++kill) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Registry hive(hivePath);
      // Has no exit; the child runs until it is killed. The number wraps from 255 to 0, which does
      // no harm because the check takes the expected byte from the value itself.
      for (uint8_t round = 1;; ++round) {
        const std::vector<uint8_t> payload = Payload(round);
        hive.SetValue("K", "Payload", RegType::Binary, payload.data(), static_cast<uint32_t>(payload.size()));
      }
    }
    const Registry watcher(hivePath);
    int status = 0;
    // WNOHANG returns 0 while the child is still running. Only the first of the five rounds has to
    // wait here: later ones find the value left by the round before, so their kill may come even
    // before the child's first write.
    while (!watcher.Value("K", "Payload")) {  // wait for the first write, unless the child died
      ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0);
      ::usleep(1000);
    }
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 5000)(random));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    // Once this returns the child is gone, so the file can't change during the checks.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);

    const std::optional<platform::RegValue> value = Open().Value("K", "Payload");
    ASSERT_TRUE(value);
    ASSERT_EQ(value->data.size(), 3000u);
    // The first byte tells which write this was, and all 3000 must agree with it.
    EXPECT_EQ(value->data, Payload(value->data[0]));
    EXPECT_TRUE(problems.empty());
  }

  // A further write must succeed after the kills, so a lock held by a dead process can't block it.
  // Afterwards just the hive and its lock file may remain; hidden files are listed as well, since
  // a leftover could have a name starting with a dot.
  ASSERT_TRUE(Open().SetDword("K", "After", 1));
  const QStringList leftovers = QDir(folder.filePath("config/lumbra")).entryList(QDir::Files | QDir::Hidden);
  EXPECT_EQ(leftovers, (QStringList{"registry.reg", "registry.reg.lock"}));
}

// The reading thread uses the very object that is being written to. Keys are only added, so the
// count it sees may grow but not shrink, and the count through a new object at the end shows that
// all 50 reached the file.
TEST_F(HiveFile, ThreadsSharingOneObjectLoseNothing) {
  Registry hive = Open();
  std::atomic<bool> done = false;
  std::thread writer([&] {
    for (int i = 0; i < 50; ++i) hive.SetDword("Threads\\" + std::to_string(i), "V", i);
    done = true;
  });
  size_t seen = 0;
  while (!done) {
    const size_t now = SubkeyNames(hive, "Threads").size();
    EXPECT_GE(now, seen);  // what one thread wrote is never lost to the other
    seen = now;
  }
  writer.join();
  EXPECT_EQ(SubkeyNames(Open(), "Threads").size(), 50u);
}

TEST_F(HiveFile, DamagedFileIsReportedOnceReadAsEmptyAndKeptAside) {
  const std::string damaged = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\A]\n\"V\"=hex:zz\n";
  QDir().mkpath(folder.filePath("config/lumbra"));
  WriteFile(hivePath, damaged);

  Registry hive = Open();
  uint32_t size = 4;
  uint32_t value = 0;
  EXPECT_FALSE(hive.KeyExists("A"));
  EXPECT_FALSE(hive.QueryValue("A", "V", &value, &size));
  EXPECT_FALSE(hive.SubkeyName("", 0));
  // Three reads have met the same damage by now, yet it is reported once.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_THAT(problems[0], HasSubstr(hivePath + ", строка 4"));

  // The write starts from an empty tree, so B is the sole key afterwards. The damaged bytes must
  // be in the .bad file unchanged, as the hive itself no longer has them.
  ASSERT_TRUE(hive.SetDword("B", "V", 2));
  EXPECT_EQ(problems.size(), 1u);
  EXPECT_EQ(ReadFile(hivePath + ".bad"), damaged);
  const Registry reread = Open();
  EXPECT_EQ(SubkeyNames(reread, ""), std::vector<std::string>{"B"});

  // Damaged a second time: the first copy stays as it is and the second goes beside it.
  WriteFile(hivePath, "junk");
  // A new object meets new damage, which brings the second report.
  ASSERT_TRUE(Open().CreateKey("C"));
  EXPECT_EQ(ReadFile(hivePath + ".bad"), damaged);
  EXPECT_EQ(ReadFile(hivePath + ".bad.2"), "junk");
  EXPECT_EQ(problems.size(), 2u);
}

// Each limit is passed by one: 256 characters in a name, 1 MiB and one byte in a value. The final
// check shows that a refused call doesn't leave key A behind, not even where the name or the size
// was at fault and the key was valid.
TEST_F(HiveFile, InvalidNamesAndSizesAreRefused) {
  Registry hive = Open();
  const uint8_t byte = 1;
  EXPECT_FALSE(hive.CreateKey("A\\\\B"));
  EXPECT_FALSE(hive.CreateKey(std::string(256, 'k')));
  EXPECT_FALSE(hive.SetValue("A", "bad\xFF", RegType::Binary, &byte, 1));
  EXPECT_FALSE(hive.SetValue("A", "line\nbreak", RegType::Binary, &byte, 1));
  const std::vector<uint8_t> huge(1024 * 1024 + 1);
  EXPECT_FALSE(hive.SetValue("A", "huge", RegType::Binary, huge.data(), static_cast<uint32_t>(huge.size())));
  EXPECT_FALSE(Open().KeyExists("A"));
}

// Dotfiles kept elsewhere and linked into place: a write replaces the file the link points at,
// atomically and with its permission bits, and the link stays a link.
struct LinkedHiveCase {
  const char* label;
  // From the hive's own name on, each pointing at the next; one starting with "/" names its
  // target in full, from the test folder on.
  std::vector<std::string> links;
  std::string target;              // where the chain ends, relative to the test folder
  bool targetExists;
};

void PrintTo(const LinkedHiveCase& c, std::ostream* out) { *out << c.label; }

class LinkedHive : public HiveFile, public ::testing::WithParamInterface<LinkedHiveCase> {};

// Runs in three steps: build the chain of links, write once through the hive's own name, then walk
// the chain again and examine the target.
TEST_P(LinkedHive, StaysALinkAndItsTargetIsReplaced) {
  const LinkedHiveCase& c = GetParam();
  ASSERT_TRUE(QDir(folder.path()).mkpath("config/lumbra"));
  ASSERT_TRUE(QDir(folder.path()).mkpath("dotfiles"));
  const std::string target = folder.filePath(QString::fromStdString(c.target)).toStdString();
  // Stays 0 when there is no target yet, so the later comparison has meaning only for an existing
  // file.
  ino_t oldInode = 0;
  if (c.targetExists) {
    WriteFile(target, "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Old]\r\n");
    // Differs from the 0600 a new hive gets, so the check can tell kept permissions from fresh
    // ones.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    oldInode = info.st_ino;
  }
  std::vector<std::string> links;
  for (const std::string& link : c.links)
    links.push_back(link.starts_with('/') ? folder.path().toStdString() + link : link);
  // Holds the place where the next link is made. A relative link counts from the folder of the
  // link itself, so in chain_of_two_links the second, registry.reg, is made in dotfiles beside
  // lumbra.reg and not in config/lumbra.
  std::string from = hivePath;
  for (const std::string& link : links) {
    ASSERT_EQ(::symlink(link.c_str(), from.c_str()), 0) << from;
    const std::string linkFolder = from.substr(0, from.rfind('/'));
    from = link.starts_with('/') ? link : linkFolder + "/" + link;
  }

  ASSERT_TRUE(Open().SetString("SOFTWARE\\Test", "Name", "value"));

  std::string chain = hivePath;
  for (const std::string& link : links) {
    // readlink adds no terminator; the zeroed array, with one byte held back from the size,
    // supplies it.
    char text[4096] = {};
    ASSERT_GT(::readlink(chain.c_str(), text, sizeof text - 1), 0) << chain << " is no longer a link";
    EXPECT_EQ(std::string(text), link);
    const std::string linkFolder = chain.substr(0, chain.rfind('/'));
    chain = link.starts_with('/') ? link : linkFolder + "/" + link;
  }
  EXPECT_THAT(ReadFile(target), HasSubstr("\"Name\"=\"value\""));
  struct stat info {};
  // Uses lstat so that a link in the target's place would show as a link instead of being
  // followed.
  ASSERT_EQ(::lstat(target.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, c.targetExists ? 0640u : 0600u);
  // A replacement is a new file with its own inode; writing into the old file would keep the
  // number.
  EXPECT_NE(info.st_ino, oldInode) << "written in place instead of replaced";
  if (c.targetExists) {
    EXPECT_THAT(ReadFile(target), HasSubstr("[HKEY_LOCAL_MACHINE\\Old]"));
  }
  // Looks in the target's folder, since a temporary has to be on the same file system as the file
  // it is renamed to. Hidden and system entries are included so that dotted names and broken links
  // are seen.
  const QStringList leftovers = QDir(QString::fromStdString(target.substr(0, target.rfind('/'))))
                                    .entryList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : leftovers) EXPECT_FALSE(name.contains(".tmp-")) << name.toStdString();
  // The length 6 takes in the literal's own terminating NUL, which the stored string has too.
  EXPECT_EQ(Open().Value("SOFTWARE\\Test", "Name")->data, Bytes(std::string_view("value", 6)));
}

// Dangling links are followed as well: the write creates the file they name, and in the last case
// also the folder dotfiles/new, which the test doesn't make. The chain must end in a replaced
// registry.reg with both links unchanged.
INSTANTIATE_TEST_SUITE_P(
    Links, LinkedHive,
    ::testing::Values(
        LinkedHiveCase{"relative_link_to_a_file", {"../../dotfiles/registry.reg"}, "dotfiles/registry.reg", true},
        LinkedHiveCase{"link_to_a_file_by_its_full_name", {"/dotfiles/registry.reg"},
                       "dotfiles/registry.reg", true},
        LinkedHiveCase{"chain_of_two_links",
                       {"../../dotfiles/lumbra.reg", "registry.reg"}, "dotfiles/registry.reg", true},
        LinkedHiveCase{"dangling_link_gets_its_target_created", {"../../dotfiles/registry.reg"},
                       "dotfiles/registry.reg", false},
        LinkedHiveCase{"dangling_link_into_a_missing_folder", {"../../dotfiles/new/registry.reg"},
                       "dotfiles/new/registry.reg", false}),
    CaseName());

// A damaged file behind the link is kept aside beside itself, where the user keeps it.
TEST_F(HiveFile, ADamagedLinkedHiveIsKeptAsideBesideItsTarget) {
  ASSERT_TRUE(QDir(folder.path()).mkpath("config/lumbra"));
  ASSERT_TRUE(QDir(folder.path()).mkpath("dotfiles"));
  const std::string target = folder.filePath("dotfiles/registry.reg").toStdString();
  WriteFile(target, "not a registry export\n");
  // The relative target counts from config/lumbra, so two steps up lead to the temporary folder.
  ASSERT_EQ(::symlink("../../dotfiles/registry.reg", hivePath.c_str()), 0);

  ASSERT_TRUE(Open().SetString("SOFTWARE\\Test", "Name", "value"));

  struct stat info {};
  // stat would follow the link and report the target; lstat shows that the link itself is still
  // there.
  ASSERT_EQ(::lstat(hivePath.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(ReadFile(target + ".bad"), "not a registry export\n");
  EXPECT_THAT(ReadFile(target), HasSubstr("\"Name\"=\"value\""));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(hivePath + ".bad")));
}

// An empty string sets the variable to nothing, which is a different input from nullptr, where it
// is unset.
struct HivePathCase {
  const char* label;
  const char* registry;  // nullptr: unset
  const char* configHome;
  std::string expected;
};

void PrintTo(const HivePathCase& c, std::ostream* out) { *out << c.label; }

class DefaultHive : public ::testing::TestWithParam<HivePathCase> {
 protected:
  void SetUp() override {
    // The old values must be saved before the first change, or TearDown would restore the test's
    // own settings to the rest of the program.
    Keep("LUMBRA_REGISTRY");
    Keep("XDG_CONFIG_HOME");
    Keep("HOME");
    ::setenv("HOME", "/home/tester", 1);
    Set("LUMBRA_REGISTRY", GetParam().registry);
    Set("XDG_CONFIG_HOME", GetParam().configHome);
  }
  void TearDown() override {
    // A variable that was unset before is unset again, not left empty.
    for (const auto& [name, value] : saved_) Set(name.c_str(), value ? value->c_str() : nullptr);
  }

 private:
  static void Set(const char* name, const char* value) {
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  void Keep(const char* name) {
    const char* value = std::getenv(name);
    // Copies the text, as the pointer from getenv may no longer be valid after the variable is
    // changed.
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_P(DefaultHive, FollowsTheEnvironment) { EXPECT_EQ(Registry::DefaultHivePath(), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Environment, DefaultHive,
    ::testing::Values(HivePathCase{"ExplicitFile", "/tmp/x.reg", "/cfg", "/tmp/x.reg"},
                      HivePathCase{"ConfigHome", "", "/cfg", "/cfg/lumbra/registry.reg"},
                      HivePathCase{"RelativeConfigHomeIgnored", nullptr, "cfg",
                                   "/home/tester/.config/lumbra/registry.reg"},
                      HivePathCase{"Home", nullptr, nullptr, "/home/tester/.config/lumbra/registry.reg"}),
    CaseName());

}  // namespace
