/*
 * Simulates a tape recorder together with its driver and catalogue library, using an image file as
 * the cassette and small files in a deck folder as the recorder's state. The driver and library
 * calls pass through Serve, which can delay a call or force its answer, runs the call's body under
 * mutex_ and logs the result. Calls that move tape use ServeAndWait, whose body books time on the
 * deck and leaves a wake-up time to be slept off after the lock is released. The usual order is
 * Install, Open, Identify, then reads or winds; catalogues have handles of their own and need no
 * open driver. An opened catalogue can still change the cassette and decides which tape reads may
 * come from.
 */
#include "arvidsim/Deck.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "arvidsim/Codes.h"
#include "arvidsim/FileBytes.h"
#include "arvidsim/LittleEndian.h"
#include "arvidsim/Records.h"
#include "platform/Posix.h"

namespace arvidsim {

namespace {

constexpr int32_t kFirstDriverHandle = 0x41560001;  // never the value AvdOpen is handed

// Drive parameters a freshly installed driver reports: time-out 10000, rate 200, the switches off.
constexpr unsigned char kDefaultDriveParams[16] = {0x10, 0x27, 200, 0, 0, 0, 0, 0,
                                                   0,    0,    0,   0, 0, 0, 0, 0};

// Does nothing; its address lies inside this library, which is what dladdr needs to name the file
// it was loaded from.
void LibraryAnchor() {}

// The folder this library was loaded from, with a "/" at its end.
std::string LibraryFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&LibraryAnchor), &info) || !info.dli_fname) return "./";
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  // "/opt/sim/deck.so" gives "/opt/sim/"; a bare file name has no folder part and falls back to
  // the working directory.
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

// The two parts are joined as they are, so folder must already end in "/". An empty path yields
// the folder itself, which is why callers test an image name for emptiness before resolving it.
std::string Resolve(const std::string& path, const std::string& folder) {
  return !path.empty() && path[0] == '/' ? path : folder + path;
}

// "/x/Rock 1998.avt" -> "Rock 1998"
std::string TapeNameOf(const std::string& cataloguePath) {
  size_t slash = cataloguePath.rfind('/');
  std::string name = slash == std::string::npos ? cataloguePath : cataloguePath.substr(slash + 1);
  size_t dot = name.rfind('.');
  // Cuts at the last dot, so a name such as "Rock.1998.avt" keeps its inner dot and becomes
  // "Rock.1998".
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The index must lie within catalogue.entries; there is no check here. The whole record is zeroed
// first, so fields not set below read as 0 and the copied name is always terminated.
void FillFileRecord(void* record, const Catalogue& catalogue, uint32_t index) {
  const CatalogueEntry& entry = catalogue.entries[index];
  auto* out = static_cast<char*>(record);
  std::memset(out, 0, rec::file::kRecordSize);
  Store32(out + rec::file::kIsFolder, entry.folder ? 1 : 0);
  Store32(out + rec::file::kEntryIndex, index);
  Store32(out + rec::file::kSectorCount, SectorsFor(entry.size));
  Store32(out + rec::file::kFileSize, entry.size);
  Store32(out + rec::file::kFirstSector, entry.firstSector);
  // Copies at most kNameRoom - 1 bytes; a longer name is cut, and the byte left over stays 0 from
  // the memset as its terminator.
  std::memcpy(out + rec::file::kName, entry.name.data(), std::min(entry.name.size(), rec::file::kNameRoom - 1));
}

// Keeps a null pointer and an empty string apart in the call log: null against a pair of quotes.
std::string Text(const char* text) { return text ? "\"" + std::string(text) + "\"" : "null"; }

// Opens an image and reads its header; 0, or the code AvdIdentify answers.
int32_t OpenImage(const std::string& path, platform::posix::UniqueFd* file, ImageHeader* header) {
  *file = platform::posix::OpenForReading(path);  // a FIFO must not hang the deck
  // A path that cannot be opened counts as nothing there, while something that opens but is no
  // regular file, or has no valid header, counts as an unknown format.
  if (!*file) return code::kNothingReadable;
  struct stat st {};
  if (::fstat(file->get(), &st) != 0 || !S_ISREG(st.st_mode)) return code::kUnknownFormat;
  std::string block(512, '\0');
  // Shrinks the block to what was really read, so a file under 512 bytes reaches the parser as a
  // short block and not as one padded with zeros.
  block.resize(platform::posix::ReadAt(file->get(), block.data(), block.size(), 0));
  std::string problem;
  return ParseImageHeader(block, static_cast<uint64_t>(st.st_size), header, &problem) ? code::kOk
                                                                                      : code::kUnknownFormat;
}

// Whether a counted fault still acts (times 0 = always), and using it up once.
bool Pending(uint32_t times, uint32_t used) { return times == 0 || used < times; }

}  // namespace

Deck::Deck() { std::memcpy(driveParams_, kDefaultDriveParams, sizeof driveParams_); }
Deck::~Deck() = default;

// One deck serves the whole process. It is built on the first call, and the language makes that
// first construction safe against several threads arriving together.
Deck& Deck::Instance() {
  static Deck deck;
  return deck;
}

// ---- the call frame: lock, the deck's forced answers, the call log ----

class Deck::CallInProgress {
 public:
  // Pairs EnterCall with LeaveCall over a scope. entered_ remembers whether this call was counted:
  // an unwatched call, or one turned away because another thread is inside, must not lower a depth
  // it never raised.
  CallInProgress(Deck& deck, const char* name, bool watched = true)
      : deck_(deck), entered_(watched && deck.EnterCall(name)) {}
  ~CallInProgress() {
    if (entered_) deck_.LeaveCall();
  }
  CallInProgress(const CallInProgress&) = delete;
  CallInProgress& operator=(const CallInProgress&) = delete;

 private:
  Deck& deck_;
  bool entered_;
};

// Tracks which thread is inside the deck, and how deep. The result only says whether the call was
// counted; a call that gets false still runs, and waits its turn at mutex_.
bool Deck::EnterCall(const char* name) {
  std::lock_guard lock(flightMutex_);
  // The same thread may enter again, and does: ServeAndWait enters once and the Serve inside it a
  // second time, which takes the depth to 2.
  if (flightDepth_ > 0 && flightThread_ != std::this_thread::get_id()) {
    // Only queued here, under flightMutex_; the next Serve to get mutex_ writes the lines to the
    // log file.
    if (strict_) overlaps_.push_back(std::string("STRICT ") + name + " while " + flightCall_ + " runs on another thread");
    return false;
  }
  // The outermost call names the flight, so an overlap is reported against the call the program
  // made and not against a nested frame.
  if (flightDepth_++ == 0) {
    flightThread_ = std::this_thread::get_id();
    flightCall_ = name;
  }
  return true;
}

void Deck::LeaveCall() {
  std::lock_guard lock(flightMutex_);
  // Thread and name are left standing; at depth 0 they are not looked at, and the next entry
  // overwrites them.
  --flightDepth_;
}

template <class Body, class Describe>
int32_t Deck::Serve(const char* name, bool refreshAnswers, Describe describe, Body body, bool watched) {
  // Declared before the locks, so it is destroyed after them and the call counts as running until
  // mutex_ has been let go.
  const CallInProgress inProgress(*this, name, watched);
  uint32_t waitMs = 0;
  {
    std::lock_guard lock(mutex_);
    // Done before the wait is taken, so a newly written answers file already governs this call.
    // AvdRead and AvdReadEnd pass false and keep the set loaded by an earlier call, which spares
    // them a stat.
    if (refreshAnswers) RefreshAnswers();
    waitMs = TakeWait(name);
  }
  // Held outside the lock, as a slow recorder holds only its caller.
  if (waitMs) std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
  // Another thread may have changed the deck during the sleep, so the body and its checks run
  // entirely under this second lock.
  std::lock_guard lock(mutex_);
  std::vector<std::string> overlaps;
  {
    std::lock_guard watch(flightMutex_);
    // flightMutex_ is taken inside mutex_ here, and EnterCall and LeaveCall take it alone. Keep
    // that order: taking mutex_ while holding flightMutex_ could deadlock. The swap also keeps the
    // file writing out of the inner lock.
    overlaps.swap(overlaps_);
  }
  // Overlap lines are written even when the answers do not ask for a call log.
  for (const std::string& line : overlaps) AppendLine(DeckFolder() + kDeckCallLogFile, line);
  int32_t code = 0;
  // A forced answer replaces the body completely: no state changes, and output parameters that the
  // body would fill stay as the caller left them.
  if (!TakeAnswer(name, &code)) code = body();
  // Runs after the body, so the line goes to the folder in force afterwards: a successful
  // AvdSetVCR is logged in the new folder, and AvdClose in the default one, since CloseDriver
  // clears deckFolder_.
  if (answers_.log) LogCall(name, describe(), code);
  return code;
}

template <class Body, class Describe>
int32_t Deck::ServeAndWait(const char* name, bool refreshAnswers, Describe describe, Body body) {
  // This outer entry keeps the depth above 0 through the sleep below, so a call from another
  // thread meanwhile counts as an overlap.
  const CallInProgress inProgress(*this, name);  // the deck's time below included
  Clock::time_point wakeAt{};
  // The body runs under mutex_ and may set wakeAt. When it fails early, or a forced answer
  // replaces it, wakeAt keeps its default value and there is no sleep.
  int32_t code = Serve(name, refreshAnswers, describe, [&] { return body(&wakeAt); });
  // mutex_ is free by now, so AvdPosition can report the moving tape from another thread while
  // this caller is held.
  if (wakeAt != Clock::time_point{}) std::this_thread::sleep_until(wakeAt);
  return code;
}

// The folder set by SetVCR wins, then the environment variable, then "deck/" beside the library.
// It is worked out anew at each use, and file names are appended directly, so it has to end in
// "/".
std::string Deck::DeckFolder() const {
  if (!deckFolder_.empty()) return deckFolder_;
  if (const char* fromTest = std::getenv("ARVIDSIM_DECK"); fromTest && *fromTest) return WithSlash(fromTest);
  return LibraryFolder() + "deck/";
}

void Deck::RefreshAnswers() {
  // The file is replaced whole (a new inode) whenever it changes, so its stamp tells a new set of
  // answers, with fresh counts, even when the text is the same as before.
  std::string path = DeckFolder() + kDeckAnswersFile;
  // If the file is missing the stamp stays empty, which also differs from an earlier stamp;
  // deleting the file therefore drops the answers.
  struct stat st {};
  std::string stamp;
  if (::stat(path.c_str(), &st) == 0)
    stamp = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_mtim.tv_sec) +
            "." + std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_size);
  // An unchanged stamp keeps both the rules and their use counts; reloading here would make rules
  // that are used up act again.
  if (stamp == answersStamp_) return;
  // Stored before the file is parsed, so a file that cannot be read or parsed is tried once and
  // not again at each call until it is replaced.
  answersStamp_ = stamp;
  std::string text, problem;
  answers_ = Answers{};
  if (!stamp.empty() && ReadSmallFile(path, kMaxDeckFileBytes, &text) == ReadResult::Ok &&
      !ParseAnswers(text, &answers_, &problem))
    answers_ = Answers{};  // the tool refuses to write such a file
  // One counter per rule, matched by index, so it must be resized whenever the rules change.
  answersUsed_.assign(answers_.rules.size(), 0);
  strict_ = answers_.strict;
}

// Adds up the pending wait rules for this call and uses each of them once: rules of 100 ms and 250
// ms make one wait of 350 ms.
uint32_t Deck::TakeWait(const char* name) {
  uint32_t waitMs = 0;
  for (size_t i = 0; i < answers_.rules.size(); ++i) {
    const Answers::Rule& rule = answers_.rules[i];
    // waitMs splits the rules in two kinds: a rule with a wait only delays, and a rule without one
    // only forces a code. TakeAnswer has the opposite test.
    if (rule.waitMs == 0 || rule.call != name || !Pending(rule.times, answersUsed_[i])) continue;
    ++answersUsed_[i];
    waitMs += rule.waitMs;
  }
  return waitMs;
}

// The first pending rule wins and is the only one used up, so rules for one call act in sequence.
// With times 2 and then times 1, the first two calls get the first code, the third gets the
// second, and the fourth runs normally. A rule with times 0 hides those after it.
bool Deck::TakeAnswer(const char* name, int32_t* code) {
  for (size_t i = 0; i < answers_.rules.size(); ++i) {
    const Answers::Rule& rule = answers_.rules[i];
    if (rule.waitMs != 0 || rule.call != name || !Pending(rule.times, answersUsed_[i])) continue;
    ++answersUsed_[i];
    *code = rule.code;
    return true;
  }
  return false;
}

// Makes lines such as "AvdRead 120 32 -> 0", or "AvdInstall -> 0" for a call that describes no
// arguments.
void Deck::LogCall(const char* name, const std::string& arguments, int32_t code) {
  std::string line = name;
  if (!arguments.empty()) line += " " + arguments;
  line += " -> " + std::to_string(code);
  AppendLine(DeckFolder() + kDeckCallLogFile, line);
}

// ---- the driver ----

int32_t Deck::CheckDriver(int32_t driverHandle) const {
  if (!installed_) return code::kNotInstalled;
  // open_ has to be tested as well, because closing the driver leaves driverHandle_ as it was and
  // the old handle would still match.
  if (!open_ || driverHandle != driverHandle_) return code::kBadDriverHandle;
  return code::kOk;
}

// Shared by Install, Close, DeInstall. Open catalogues and listings are left alone, so their
// handles outlive the driver.
void Deck::CloseDriver() {
  // Must come before deckFolder_ is cleared below: it saves the head position, and that belongs in
  // the folder of the recorder being left.
  ForgetHead();
  // The next driver finds the deck standing, as a program started later finds it.
  busyUntil_ = loadEnds_ = {};
  activity_ = {};
  open_ = false;
  identified_ = false;
  tape_.reset();
  tableSet_ = false;
  poweredOn_ = false;
  deckFolder_.clear();
}

int32_t Deck::Install() {
  return Serve("AvdInstall", true, [] { return std::string(); }, [&] {
    // Installing again gives a fresh driver: a program that died with the driver open (or a
    // test that failed half-way) does not leave the next one a driver it cannot open.
    CloseDriver();
    // opens_ is not reset, so the first handle after installing again differs from the one given
    // out just before.
    installed_ = true;
    return code::kOk;
  });
}

int32_t Deck::Open(int32_t zero, int32_t* driverHandle) {
  auto describe = [&] { return std::to_string(zero); };
  return Serve("AvdOpen", true, describe, [&] {
    if (!installed_) return code::kNotInstalled;
    // The handle variable is input as well as output: the caller puts kOpenMagic in it before the
    // call. As a successful open overwrites it, reusing the variable unchanged is refused as a bad
    // parameter.
    if (zero != 0 || !driverHandle || static_cast<uint32_t>(*driverHandle) != rec::kOpenMagic)
      return code::kBadParameters;
    if (open_) return code::kDriverAlreadyOpen;
    open_ = true;
    // Marks where this session's catalogues begin. If the next tape handle is 3, catalogues 1 and
    // 2 are older, and Read does not take them as a reference.
    firstSessionTape_ = nextTapeHandle_;
    // The first open gives 0x41560001, the second 0x41560002, and the numbers repeat after 65536
    // opens. A handle kept from the previous session is thus refused in the next.
    driverHandle_ = kFirstDriverHandle + static_cast<int32_t>(opens_++ % 0x10000);
    *driverHandle = driverHandle_;
    return code::kOk;
  });
}

int32_t Deck::Close(int32_t driverHandle) {
  return Serve("AvdClose", true, [] { return std::string(); }, [&] {
    if (!installed_) return code::kNotInstalled;
    // Checked here and not through CheckDriver, which would answer a bad handle for a driver that
    // is already closed.
    if (!open_) return code::kDriverAlreadyClosed;
    if (driverHandle != driverHandle_) return code::kBadDriverHandle;
    CloseDriver();
    return code::kOk;
  });
}

int32_t Deck::DeInstall() {
  return Serve("AvdDeInstall", true, [] { return std::string(); }, [&] {
    if (!installed_) return code::kNotInstalled;
    // Needs no handle and closes a driver that is still open, saving the head on the way.
    CloseDriver();
    installed_ = false;
    return code::kOk;
  });
}

int32_t Deck::GetCDPB(int32_t driverHandle, void* driveParams) {
  return Serve("AvdGetCDPB", true, [] { return std::string(); }, [&] {
    if (int32_t code = CheckDriver(driverHandle)) return code;
    if (!driveParams) return code::kBadParameters;
    // The caller's block must have room for the full size of driveParams_; no length is passed
    // that could be checked.
    std::memcpy(driveParams, driveParams_, sizeof driveParams_);
    return code::kOk;
  });
}

int32_t Deck::SetCDPB(int32_t driverHandle, const void* driveParams) {
  return Serve("AvdSetCDPB", true, [] { return std::string(); }, [&] {
    if (int32_t code = CheckDriver(driverHandle)) return code;
    // A block whose reserved word is not 0 is refused before anything is copied, so the previous
    // parameters stay in force.
    if (!driveParams || Load32(static_cast<const char*>(driveParams) + rec::driveparams::kReserved) != 0)
      return code::kBadParameters;
    std::memcpy(driveParams_, driveParams, sizeof driveParams_);
    return code::kOk;
  });
}

int32_t Deck::SetVCR(int32_t driverHandle, const char* deckFolder) {
  return Serve("AvdSetVCR", true, [&] { return Text(deckFolder); }, [&] {
    if (int32_t code = CheckDriver(driverHandle)) return code;
    struct stat st {};
    if (!deckFolder || !*deckFolder || ::stat(deckFolder, &st) != 0 || !S_ISDIR(st.st_mode))
      return code::kBadParameters;
    std::string folder = WithSlash(deckFolder);
    // Naming the folder already in use keeps the identified tape and the head position.
    if (folder != DeckFolder()) {  // another recorder: nothing of the old one is identified
      // The head is saved before deckFolder_ changes, so the position lands in the old recorder's
      // folder.
      ForgetHead();
      identified_ = false;
      tape_.reset();
    }
    deckFolder_ = folder;
    return code::kOk;
  });
}

int32_t Deck::PowerOn(int32_t driverHandle, int32_t on) {
  return Serve("AvdPowerOn", true, [&] { return std::to_string(on); }, [&] {
    if (int32_t code = CheckDriver(driverHandle)) return code;
    poweredOn_ = on != 0;
    return code::kOk;
  });
}

int32_t Deck::ResetTape(int32_t driverHandle) {
  return Serve("AvdResetTape", true, [] { return std::string(); }, [&] {
    // The head stays where the cassette is wound to: a wind back is AvdRewind's.
    return CheckDriver(driverHandle);
  });
}

// Tells whether a tape has been identified, not whether a cassette is in: before a successful
// AvdIdentify the flag is normally 0 even if the deck's state names a tape.
int32_t Deck::IsTape(int32_t driverHandle, int32_t* flag) {
  return Serve("AvdIsTape", true, [] { return std::string(); }, [&] {
    if (int32_t code = CheckDriver(driverHandle)) return code;
    if (!flag) return code::kBadParameters;
    *flag = identified_ ? 1 : 0;
    return code::kOk;
  });
}

bool Deck::ReadDeckState(DeckState* state) const {
  std::string text;
  // A missing file is an ordinary deck in its default state and succeeds; a file that is too
  // large, unreadable or malformed fails, so callers can tell the two apart.
  switch (ReadSmallFile(DeckFolder() + kDeckStateFile, kMaxDeckFileBytes, &text)) {
    case ReadResult::Missing:
      *state = DeckState{};
      return true;
    case ReadResult::Ok: {
      std::string problem;
      return ParseDeckState(text, state, &problem);
    }
    default:
      return false;
  }
}

// Builds the new tape on the side and stores it only when image and fault map are both good; on
// failure tape_ and identified_ are untouched. It does not place the head: callers that keep the
// tape in the deck follow up with TakeIn.
int32_t Deck::LoadTape(const std::string& imagePath, uint32_t deckRate) {
  auto tape = std::make_unique<LoadedTape>();
  tape->path = imagePath;
  if (int32_t code = OpenImage(imagePath, &tape->file, &tape->header)) return code;
  std::string problem, faults;
  switch (ReadSmallFile(FaultMapPathFor(imagePath), kMaxFaultMapBytes, &faults)) {
    // No fault map means a tape without faults; a map that exists but cannot be used fails the
    // load, so faults are not dropped unnoticed.
    case ReadResult::Missing:
      break;
    case ReadResult::Ok:
      if (!ParseFaultMap(faults, &tape->faults, &problem)) return code::kUnknownFormat;
      break;
    default:
      return code::kUnknownFormat;
  }
  // A rate in the tape's own fault map takes precedence over the deck's rate.
  tape->rateKiBs = tape->faults.hasRate ? tape->faults.rateKiBs : deckRate;
  // Counters run parallel to the rules by index. They belong to the loaded tape, so loading it
  // again makes its counted faults act afresh.
  tape->shortsUsed.assign(tape->faults.shorts.size(), 0);
  tape->shiftsUsed.assign(tape->faults.shifts.size(), 0);
  tape->errorsUsed.assign(tape->faults.errors.size(), 0);
  ::posix_fadvise(tape->file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  tape_ = std::move(tape);
  identified_ = true;
  return code::kOk;
}

// ---- the head and the transport ----

std::optional<DeckHead> Deck::ReadHead() const {
  std::string text;
  DeckHead head;
  // A missing, unreadable or malformed head file all come to the same: no known position.
  if (ReadSmallFile(DeckFolder() + kDeckHeadFile, kMaxDeckFileBytes, &text) != ReadResult::Ok ||
      !ParseDeckHead(text, &head))
    return std::nullopt;
  return head;
}

void Deck::SaveHead() {
  // Without a cassette taken in there is no position to save, and the file on disk is left alone.
  if (headImage_.empty()) return;
  std::string text = FormatDeckHead({headImage_, position_});
  // An unchanged position costs no write. savedHead_ moves on only after a successful replace, so
  // a failed save is tried again next time.
  if (text != savedHead_ && ReplaceFile(DeckFolder() + kDeckHeadFile, text)) savedHead_ = text;
}

void Deck::ForgetHead() {
  // Must precede the clearing, since SaveHead does nothing once headImage_ is empty. Clearing
  // savedHead_ too makes sure that the next save writes, whatever folder it goes to.
  SaveHead();
  headImage_.clear();
  savedHead_.clear();
}

// Returns 0 when the deck does not hold this cassette, which real positions, counted from 1, leave
// free. The position in memory wins; the file is asked only when no cassette has been taken in.
uint32_t Deck::HeadFor(const std::string& imagePath) const {
  if (!headImage_.empty()) return headImage_ == imagePath ? position_ : 0;
  std::optional<DeckHead> head = ReadHead();
  return head && head->tape == imagePath ? head->sector : 0;
}

void Deck::TakeIn(const std::string& imagePath) {
  // Has to be asked before headImage_ is overwritten, or each cassette would look like the one
  // already in. tape_ must be loaded by now, as its length is used below.
  uint32_t head = HeadFor(imagePath);
  headImage_ = imagePath;
  // A cassette is taken in wound to its start; the one the deck has keeps its place (the end of
  // the recording at most, where a read stopped last).
  position_ = head ? std::min(head, tape_->header.sectorCount + 1) : 1;
  // Only a cassette that is new to the deck costs loading time; identifying the same one again
  // does not.
  if (!head) StartLoad();
  SaveHead();
}

Motion Deck::MotionAt(Clock::time_point now) const {
  // Loading comes first, because a wind or read booked during a load starts only when the load is
  // over.
  if (now < loadEnds_) return Motion::Loads;
  // An activity may lie in the future, queued behind other work, and until it begins the tape
  // stands.
  if (now >= activity_.ends || now < activity_.begins) return Motion::Stands;
  // An activity has two parts: travel from begins to arrives, then play from arrives to ends.
  return now < activity_.arrives ? activity_.how : Motion::Plays;
}

uint32_t Deck::HeadAt(Clock::time_point now) const {
  // Between two sectors in proportion to the time gone, as a counter on the deck would show it.
  auto between = [&](uint32_t a, uint32_t b, Clock::time_point from, Clock::time_point to) {
    // A part without length has no proportion to compute; this avoids dividing by zero.
    if (to <= from) return b;
    double done = std::chrono::duration<double>(now - from) / (to - from);
    // A quarter of the way from 100 to 300 gives 150. The difference is taken in double so that a
    // wind back, where b is less than a, comes out negative and does not wrap.
    return static_cast<uint32_t>(a + (static_cast<double>(b) - a) * done);
  };
  // Also covers a deck that has done nothing yet, whose activity ended at the clock's start.
  if (now >= activity_.ends) return position_;
  if (now < activity_.begins) return activity_.from;
  if (now < activity_.arrives) return between(activity_.from, activity_.to, activity_.begins, activity_.arrives);
  return between(activity_.to, activity_.after, activity_.arrives, activity_.ends);
}

// Common path of Rewind, Forward and MoveTape. target receives the last sector's number and
// returns the sector to wind to; the range check and the timing are done here for all three.
template <class Target, class Describe>
int32_t Deck::WindTape(const char* name, int32_t driverHandle, Describe describe, Target target) {
  return ServeAndWait(name, true, describe, [&](Clock::time_point* wakeAt) {
    if (int32_t code = CheckDriver(driverHandle)) return code;
    if (!identified_) return code::kNoTapeMounted;
    uint32_t to = target(tape_->header.sectorCount);
    // Unlike in Read, sector 0 is no shorthand for the current place. A recording with no sectors
    // refuses every wind.
    if (to < 1 || to > tape_->header.sectorCount) return code::kBadParameters;
    const uint32_t from = position_;
    // Set to the goal at once, before the time has passed, because Occupy copies position_ as the
    // place where the activity ends. HeadAt works out where the head is meanwhile.
    position_ = to;
    *wakeAt = Occupy(HeadTravel(motion_, tape_->rateKiBs, from, to), from, to, 0);
    SaveHead();
    return code::kOk;
  });
}

int32_t Deck::Rewind(int32_t driverHandle) {
  return WindTape("AvdRewind", driverHandle, [] { return std::string(); }, [](uint32_t) { return 1u; });
}

int32_t Deck::Forward(int32_t driverHandle) {
  return WindTape("AvdForward", driverHandle, [] { return std::string(); }, [](uint32_t last) { return last; });
}

int32_t Deck::MoveTape(int32_t driverHandle, uint32_t sector) {
  return WindTape("AvdMoveTape", driverHandle, [&] { return std::to_string(sector); },
                  [&](uint32_t) { return sector; });
}

int32_t Deck::Position(int32_t driverHandle, void* deckRecord) {
  auto report = [&] {
    if (int32_t code = CheckDriver(driverHandle)) return code;
    if (!deckRecord) return code::kBadParameters;
    auto* out = static_cast<char*>(deckRecord);
    // Zeroed first, so the early kOk returns below report an empty deck, with no cassette and
    // nothing moving.
    std::memset(out, 0, rec::deck::kSize);
    const Clock::time_point now = Clock::now();
    ImageHeader header;
    uint32_t head = 0;
    if (identified_) {
      header = tape_->header;
      head = HeadAt(now);
    } else {
      // Before AvdIdentify: the cassette the deck's state says is in, if the deck has it in hand.
      DeckState state;
      platform::posix::UniqueFd file;
      std::string image = ReadDeckState(&state) ? state.tape : std::string();
      if (image.empty()) return code::kOk;
      image = Resolve(image, DeckFolder());
      if (OpenImage(image, &file, &header) != code::kOk) return code::kOk;
      // Gives 0 if the deck has not taken this cassette in yet.
      head = HeadFor(image);
    }
    Store32(out + rec::deck::kCassetteIn, 1);
    Store32(out + rec::deck::kTapeId, header.tapeId);
    Store32(out + rec::deck::kSectorCount, header.sectorCount);
    Store32(out + rec::deck::kHead, head);
    Store32(out + rec::deck::kMotion, static_cast<uint32_t>(MotionAt(now)));
    // Rounded up, so 0.2 ms left still reads as 1 and a caller does not see 0 while the deck is
    // busy. A time already past is negative and is raised to 0 below.
    auto busy = std::chrono::ceil<std::chrono::milliseconds>(busyUntil_ - now).count();
    Store32(out + rec::deck::kBusyMs, static_cast<uint32_t>(std::max<int64_t>(busy, 0)));
    return code::kOk;
  };
  // Passed as unwatched, so polling the position from another thread during a long read or wind is
  // not reported as an overlap.
  return Serve("AvdPosition", true, [] { return std::string(); }, report, false);
}

// What the auto-loader puts into an empty deck: the tape of the catalogue opened last, else the
// first tape on the shelf (AvdOpenTape changes it for the catalogue's own tape).
std::string Deck::AutoloaderChoice(const std::string& shelf) const {
  // The name is only composed here; if no such image is on the shelf, LoadTape fails on it
  // afterwards.
  if (const OpenCatalogue* newest = NewestCatalogue()) return shelf + TapeNameOf(newest->path) + kImageExtension;
  std::string first;
  if (DIR* dir = ::opendir(shelf.c_str())) {
    std::string_view extension = kImageExtension;
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      // readdir gives no particular order, so the smallest name by byte value is kept to make the
      // choice repeatable. A file named with nothing but the extension is passed over.
      if (name.size() > extension.size() && name.ends_with(extension) && (first.empty() || name < first)) first = name;
    }
    ::closedir(dir);
  }
  return first.empty() ? first : shelf + first;
}

int32_t Deck::Identify(int32_t driverHandle, int32_t mode) {
  return ServeAndWait("AvdIdentify", true, [&] { return std::to_string(mode); }, [&](Clock::time_point* wakeAt) {
    if (int32_t code = CheckDriver(driverHandle)) return code;
    if (mode != 0 && mode != 1) return code::kBadParameters;
    // The old tape is dropped before the new one is looked for, so a failure below leaves nothing
    // identified. headImage_ stays, which lets TakeIn recognise the same cassette and keep its
    // place.
    identified_ = false;
    tape_.reset();
    // Remembered for AutoloadTape, which lets only this thread's catalogues change the identified
    // cassette.
    mountingThread_ = std::this_thread::get_id();
    DeckState state;
    if (!ReadDeckState(&state)) return code::kUnknownFormat;
    std::string folder = DeckFolder();
    std::string image = state.tape;
    // A tape named in the deck's state takes precedence; the auto-loader chooses only for an empty
    // deck.
    if (image.empty() && state.autoload) image = AutoloaderChoice(Resolve(WithSlash(state.shelf), folder));
    if (image.empty()) return code::kNothingReadable;
    image = Resolve(image, folder);
    if (int32_t code = LoadTape(image, state.rateKiBs)) return code;
    // Must be set before TakeIn, which may start a load lasting motion_.loadMs.
    motion_ = state.motion;
    TakeIn(image);
    *wakeAt = busyUntil_;  // the tape is read once the deck has it
    return code::kOk;
  });
}

int32_t Deck::GetTape(int32_t driverHandle, void* tapeInfo) {
  return Serve("AvdGetTape", true, [] { return std::string(); }, [&] {
    if (int32_t code = CheckDriver(driverHandle)) return code;
    if (!tapeInfo) return code::kBadParameters;
    if (!identified_) return code::kNoTapeMounted;
    auto* out = static_cast<char*>(tapeInfo);
    std::memset(out, 0, rec::tape::kSize);
    Store32(out + rec::tape::kSectorCount, tape_->header.sectorCount);
    Store32(out + rec::tape::kTapeId, tape_->header.tapeId);
    Store32(out + rec::tape::kFirstSector, 1);
    // During a wind this is already the goal; AvdPosition reports the moving head.
    Store32(out + rec::tape::kPosition, position_);
    return code::kOk;
  });
}

const Deck::OpenCatalogue* Deck::NewestCatalogue() const {
  // Handles are given out in rising order, so the highest key belongs to the catalogue opened
  // last.
  return catalogues_.empty() ? nullptr : catalogues_.rbegin()->second.get();
}

int32_t Deck::GetPTLength(int32_t driverHandle, uint32_t* length) {
  return Serve("AvdGetPTLength", true, [] { return std::string(); }, [&] {
    if (int32_t code = CheckDriver(driverHandle)) return code;
    if (!length) return code::kBadParameters;
    const OpenCatalogue* newest = NewestCatalogue();
    *length = newest ? static_cast<uint32_t>(newest->catalogue.positioningTable.size()) : 0;
    return newest ? code::kOk : code::kNoTapeMounted;
  });
}

int32_t Deck::SetPT(int32_t driverHandle, const void* table) {
  return Serve("AvdSetPT", true, [] { return std::string(); }, [&] {
    if (int32_t code = CheckDriver(driverHandle)) return code;
    if (!table) return code::kBadParameters;
    const OpenCatalogue* newest = NewestCatalogue();
    if (!newest) return code::kNoTapeMounted;
    const std::string& expected = newest->catalogue.positioningTable;
    // The table is compared and not stored. The caller's memory must hold as many bytes as
    // AvdGetPTLength reports, since that many are read from it.
    if (std::memcmp(table, expected.data(), expected.size()) != 0) return code::kBadPositioningTable;
    // The table is the catalogue's; a driver whose tape is another one must not take it.
    if (identified_ && tape_->header.tapeId != newest->catalogue.tapeId) return code::kBadPositioningTable;
    // From here reads are checked against this tape id, and AutoloadTape no longer swaps an
    // identified cassette.
    tableSet_ = true;
    tableTapeId_ = newest->catalogue.tapeId;
    return code::kOk;
  });
}

// ---- reading sectors ----

// Delivers sectors from start on into buffer as the tape's faults allow; returns the code of an
// error fault that stopped the delivery, else 0.
int32_t Deck::Deliver(char* buffer, uint32_t start, uint32_t asked, uint32_t* delivered,
                      uint32_t counts[3]) {
  LoadedTape& tape = *tape_;
  const FaultMap& faults = tape.faults;
  // stop is the first sector not delivered, kept in 64 bits so sums cannot wrap. Start 990 with 64
  // asked on 1000 sectors leaves 11, so stop is 1001. start must be from 1 to sectorCount, or the
  // subtraction wraps; Read checks this first.
  uint64_t stop = start + uint64_t{std::min<uint64_t>(asked, uint64_t{tape.header.sectorCount} - start + 1)};
  for (size_t i = 0; i < faults.shorts.size(); ++i) {
    const FaultMap::Short& rule = faults.shorts[i];
    // A short rule acts only on a read that begins exactly at its sector, and at most one rule
    // acts per read.
    if (rule.sector != start || !Pending(rule.times, tape.shortsUsed[i])) continue;
    ++tape.shortsUsed[i];
    stop = std::min<uint64_t>(stop, uint64_t{start} + rule.delivered);
    break;
  }
  // The first sector that does not read ends the delivery.
  auto overlap = [&](const SectorRange& r, uint64_t* from, uint64_t* to) {
    *from = std::max<uint64_t>(r.first, start);
    *to = std::min<uint64_t>(uint64_t{r.last} + 1, stop);
    // stop is seen by reference, so each fault that shortens the delivery narrows what later
    // faults can touch.
    return *from < *to;
  };
  uint64_t from = 0, to = 0;
  // With start 10 and 20 sectors asked, stop is 30; a dead range 15 to 17 moves it to 15, and a
  // dead range further on no longer overlaps.
  for (const SectorRange& dead : faults.dead)
    if (overlap(dead, &from, &to)) stop = from;
  uint32_t weakSector = 0;
  for (const FaultMap::Weak& weak : faults.weak) {
    if (!overlap(weak.sectors, &from, &to)) continue;
    for (uint64_t s = from; s < to; ++s) {
      // With failures set to 2, the first two reads that reach the sector end before it and the
      // third goes through.
      if (tape.weakFailures[static_cast<uint32_t>(s)] >= weak.failures) continue;
      stop = s;
      weakSector = static_cast<uint32_t>(s);
      break;
    }
  }
  int32_t errorCode = 0;
  size_t errorRule = 0;
  for (size_t i = 0; i < faults.errors.size(); ++i) {
    const FaultMap::Error& rule = faults.errors[i];
    if (!Pending(rule.times, tape.errorsUsed[i]) || !overlap(rule.sectors, &from, &to) || from >= stop) continue;
    // A later rule replaces the choice only if it strikes at an earlier sector, so the error
    // nearest to start wins.
    stop = from;
    errorCode = rule.code;
    errorRule = i;
  }
  // A failure is counted only if the read really got as far as the weak sector; one cut short
  // before it by an error fault does not wear it down.
  if (weakSector && weakSector == stop && !errorCode) ++tape.weakFailures[weakSector];
  // Only the rule that finally stopped the delivery is used up, not one that an earlier sector
  // overruled.
  if (errorCode) ++tape.errorsUsed[errorRule];

  size_t bytes = static_cast<size_t>(stop - start) * rec::kSectorBytes;
  size_t got = platform::posix::ReadAt(tape.file.get(), buffer, bytes, SectorOffset(start));
  // If the file gives fewer bytes than expected, only whole sectors count as delivered.
  if (got < bytes) stop = start + got / rec::kSectorBytes;
  *delivered = static_cast<uint32_t>(stop - start);
  // Counted last, when stop is final, so sectors that were not delivered add nothing. Five
  // delivered sectors in a range with single 2 add 10.
  for (const FaultMap::Ecc& ecc : faults.ecc) {
    if (!overlap(ecc.sectors, &from, &to)) continue;
    counts[0] += static_cast<uint32_t>((to - from) * ecc.single);
    counts[1] += static_cast<uint32_t>((to - from) * ecc.twofold);
    counts[2] += static_cast<uint32_t>((to - from) * ecc.threefold);
  }
  return errorCode;
}

// Books a wind followed by play on the deck, queued behind whatever it is still doing, and returns
// when it ends. If the deck is busy for 0.3 s more, 2 s of travel and 0.5 s of play end 2.8 s from
// now. position_ must already hold the final place.
Deck::Clock::time_point Deck::Occupy(const Travel& travel, uint32_t from, uint32_t to, double playSeconds) {
  auto now = Clock::now();
  // Nothing to do and nothing under way: the default time tells ServeAndWait not to sleep. A busy
  // deck is still waited for, even by work that takes no time.
  if (travel.seconds <= 0 && playSeconds <= 0 && busyUntil_ <= now) return {};
  auto span = [](double seconds) { return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)); };
  activity_ = Activity{travel.how, from, to, position_, std::max(now, busyUntil_), {}, {}};
  activity_.arrives = activity_.begins + span(travel.seconds);
  activity_.ends = activity_.arrives + span(playSeconds);
  busyUntil_ = activity_.ends;
  return busyUntil_;
}

Deck::Clock::time_point Deck::StartLoad() {
  auto now = Clock::now();
  auto begins = std::max(now, busyUntil_);
  // The load is queued behind running work. busyUntil_ moves with it, so a wind or read booked
  // next starts after the load.
  loadEnds_ = begins + std::chrono::milliseconds(motion_.loadMs);
  busyUntil_ = loadEnds_;
  return busyUntil_;
}

int32_t Deck::Read(int32_t driverHandle, void* buffer, uint32_t firstSector, uint32_t sectorCount,
                   int32_t zero, void* readStats) {
  auto describe = [&] { return std::to_string(firstSector) + " " + std::to_string(sectorCount); };
  // Filled even when the deck is told to fail the call: a caller adds up the counts after every read.
  if (readStats) {
    std::memset(readStats, 0, rec::stats::kSize);
    Store32(static_cast<char*>(readStats) + rec::stats::kFirstDelivered, firstSector);
  }
  return ServeAndWait("AvdRead", false, describe, [&](Clock::time_point* wakeAt) {
    uint32_t delivered = 0, counts[3] = {0, 0, 0};
    // Sector 0 means reading on from where the head stands.
    uint32_t start = firstSector ? firstSector : position_;
    // A count of 0x10005 becomes 5, and 0x10000 becomes 0 and is refused below.
    uint32_t asked = sectorCount & 0xFFFF;  // the count is a 16-bit quantity
    // Every way out of the body goes through here, so the record is filled on failure as well,
    // with the counts gathered up to then.
    auto report = [&](int32_t code) {
      if (!readStats) return code;
      char* out = static_cast<char*>(readStats);
      Store32(out + rec::stats::kDelivered, delivered);
      Store32(out + rec::stats::kSingleErrors, counts[0]);
      Store32(out + rec::stats::kDoubleErrors, counts[1]);
      Store32(out + rec::stats::kTripleErrors, counts[2]);
      Store32(out + rec::stats::kFirstDelivered, start);
      return code;
    };
    if (int32_t code = CheckDriver(driverHandle)) return report(code);
    if (!buffer || !readStats || zero != 0 || asked == 0) return report(code::kBadParameters);
    if (!identified_) return report(code::kNoTapeMounted);
    // The tape the reads are for: the positioning table's, else that of the catalogue opened last
    // while this driver is open.
    auto newest = catalogues_.empty() ? catalogues_.end() : std::prev(catalogues_.end());
    // A catalogue left open from before this AvdOpen does not decide which tape is expected.
    bool sessionCatalogue = newest != catalogues_.end() && newest->first >= firstSessionTape_;
    bool hasReference = tableSet_ || sessionCatalogue;
    // The table handed over by AvdSetPT outranks the newest catalogue. With neither, any
    // identified tape may be read.
    uint32_t referenceId = tableSet_ ? tableTapeId_ : sessionCatalogue ? newest->second->catalogue.tapeId : 0;
    if (hasReference && referenceId != tape_->header.tapeId) return report(code::kForeignTape);
    const uint32_t sought = start;  // where the deck winds to; a shift is the tape's own fault
    for (size_t i = 0; i < tape_->faults.shifts.size(); ++i) {
      const FaultMap::Shift& rule = tape_->faults.shifts[i];
      if (rule.sector != start || !Pending(rule.times, tape_->shiftsUsed[i])) continue;
      ++tape_->shiftsUsed[i];
      // A read for sector 100 with offset -3 delivers from 97. The record's first sector then
      // shows 97, which is how a caller can notice the shift.
      start = static_cast<uint32_t>(std::clamp<int64_t>(start + rule.offset, 1, UINT32_MAX));
      break;
    }
    if (start > tape_->header.sectorCount) return report(code::kEndOfRecording);
    const uint32_t from = position_;
    const Travel travel = HeadTravel(motion_, tape_->rateKiBs, from, sought);
    // The data is in the buffer before the simulated time has passed; the caller is held
    // afterwards by wakeAt.
    int32_t stopped = Deliver(static_cast<char*>(buffer), start, asked, &delivered, counts);
    // Must precede Occupy, which takes position_ as the end of the activity. After the last sector
    // it is sectorCount + 1. A read that delivers nothing leaves the head at start and is still
    // charged one sector of play.
    position_ = start + delivered;
    *wakeAt = Occupy(travel, from, sought, PlaySeconds(std::max<uint32_t>(delivered, 1), tape_->rateKiBs));
    if (stopped) return report(stopped);
    // Fewer sectors than asked, through a fault or the end of the recording, make a partial read;
    // the delivered count says how much of the buffer is valid.
    return report(delivered == asked ? code::kOk : code::kPartialRead);
  });
}

int32_t Deck::ReadEnd(int32_t driverHandle, int32_t zero) {
  return Serve("AvdReadEnd", false, [&] { return std::to_string(zero); }, [&] {
    int32_t code = CheckDriver(driverHandle);
    // Read does not write the head file itself, which spares a file write per read; the place is
    // saved here, when the reads are over.
    if (code == code::kOk) SaveHead();  // the next program on the deck winds from here
    return code;
  });
}

// ---- the catalogue library ----

void Deck::AutoloadTape(const std::string& cataloguePath, uint32_t tapeId) {
  DeckState state;
  if (!ReadDeckState(&state) || !state.autoload) return;
  // The right cassette is already in, so it keeps its place and costs no loading time.
  if (identified_ && tape_->header.tapeId == tapeId) return;
  // A mounted tape (one whose table the driver took) stays: browsing another catalogue must not
  // change the cassette under the reads of a play run.
  if (identified_ && tableSet_) return;
  // Nor may a catalogue opened beside a mount under way (the tape browser, on its own thread)
  // change the cassette that the mount has identified: only the mount's own catalogue does.
  if (open_ && identified_ && std::this_thread::get_id() != mountingThread_) return;
  std::string folder = DeckFolder();
  std::string image = Resolve(WithSlash(state.shelf), folder) + TapeNameOf(cataloguePath) + kImageExtension;
  // Set aside because LoadTape replaces tape_ as soon as an image loads, before its tape id has
  // been compared with the catalogue's.
  auto previous = std::move(tape_);
  bool wasIdentified = identified_;
  if (LoadTape(image, state.rateKiBs) != code::kOk || tape_->header.tapeId != tapeId) {
    tape_ = std::move(previous);  // no such cassette on the shelf: the deck keeps what it had
    identified_ = wasIdentified;
    return;
  }
  // Written to the deck's state so that a later AvdIdentify, which reads the tape from there,
  // finds the same cassette.
  state.tape = image;
  ReplaceFile(folder + kDeckStateFile, FormatDeckState(state));
  // Without an open driver the cassette is only put in; the next AvdIdentify reads it and takes
  // it in. With one, the changer takes it in now, and the reads wait for it.
  if (!open_) {
    // LoadTape has marked the tape as identified; without an open driver that must be undone.
    tape_.reset();
    identified_ = false;
    return;
  }
  // Set before TakeIn for the load time, as in Identify.
  motion_ = state.motion;
  TakeIn(image);
}

int32_t Deck::OpenTape(const char* cataloguePath, int32_t* tapeHandle) {
  return Serve("AvdOpenTape", true, [&] { return Text(cataloguePath); }, [&] {
    if (!cataloguePath || !tapeHandle) return code::kBadParameters;
    std::string bytes;
    switch (ReadSmallFile(cataloguePath, kMaxCatalogueBytes, &bytes)) {
      case ReadResult::Ok: break;
      // A file that is too large was found but cannot be a catalogue, so it is told apart from one
      // that could not be read.
      case ReadResult::TooLarge: return code::kBadCatalogue;
      default: return code::kCatalogueOpenError;
    }
    auto tape = std::make_shared<OpenCatalogue>();
    tape->path = cataloguePath;
    std::string problem;
    if (int32_t code = ParseCatalogue(bytes, &tape->catalogue, &problem)) return code;
    if (nextTapeHandle_ <= 0) nextTapeHandle_ = 1;
    int32_t handle = nextTapeHandle_++;
    // Entered before AutoloadTape runs. The catalogue is shared, so listings opened on it can hold
    // it as well.
    catalogues_[handle] = tape;
    *tapeHandle = handle;
    // Whether a matching cassette was found has no bearing on the result: a catalogue can be
    // browsed without its tape.
    AutoloadTape(tape->path, tape->catalogue.tapeId);
    return code::kOk;
  });
}

int32_t Deck::CloseTape(int32_t* tapeHandle) {
  return Serve("AvdCloseTape", true, [] { return std::string(); }, [&] {
    if (!tapeHandle) return code::kBadParameters;
    if (catalogues_.erase(*tapeHandle) == 0) return code::kBadTapeHandle;
    bool listingsOpen = false;
    // Listings of this catalogue are closed along with it. The result then says that some were
    // open, but the tape is closed all the same and the handle becomes 0.
    for (auto it = listings_.begin(); it != listings_.end();) {
      bool ofThisTape = it->second.tapeHandle == *tapeHandle;
      listingsOpen |= ofThisTape;
      it = ofThisTape ? listings_.erase(it) : std::next(it);
    }
    *tapeHandle = 0;
    return listingsOpen ? code::kDirectoriesStillOpen : code::kOk;
  });
}

int32_t Deck::SearchPath(int32_t tapeHandle, const char* path, void* tapeFileRec) {
  return Serve("AvdSearchPath", true, [&] { return Text(path); }, [&] {
    if (!path || !tapeFileRec) return code::kBadParameters;
    auto tape = catalogues_.find(tapeHandle);
    if (tape == catalogues_.end()) return code::kBadTapeHandle;
    uint32_t index = 0;
    if (int32_t code = tape->second->catalogue.Find(path, &index)) return code;
    FillFileRecord(tapeFileRec, tape->second->catalogue, index);
    return code::kOk;
  });
}

int32_t Deck::OpenDirectory(int32_t tapeHandle, const char* path, int32_t* dirHandle) {
  return Serve("AvdOpenDirectory", true, [&] { return Text(path); }, [&] {
    if (!path || !dirHandle) return code::kBadParameters;
    auto tape = catalogues_.find(tapeHandle);
    if (tape == catalogues_.end()) return code::kBadTapeHandle;
    uint32_t index = 0;
    int32_t found = tape->second->catalogue.Find(path, &index);
    // A bad path keeps its own code; any other failure, and a path that leads to a file, is
    // reported as no such directory.
    if (found == code::kBadParameters) return found;
    if (found != code::kOk || !tape->second->catalogue.entries[index].folder) return code::kNoSuchDirectory;
    if (nextDirHandle_ <= 0) nextDirHandle_ = 1;
    int32_t handle = nextDirHandle_++;
    // The listing shares ownership of the catalogue and starts at the folder's first child.
    listings_[handle] = Listing{tapeHandle, tape->second, index, 0};
    *dirHandle = handle;
    return code::kOk;
  });
}

int32_t Deck::GetNextFile(int32_t dirHandle, void* tapeFileRec) {
  return Serve("AvdGetNextFile", true, [] { return std::string(); }, [&] {
    if (!tapeFileRec) return code::kBadParameters;
    auto listing = listings_.find(dirHandle);
    if (listing == listings_.end()) return code::kBadTapeHandle;
    Listing& at = listing->second;
    const Catalogue& catalogue = at.tape->catalogue;
    const uint32_t* child = catalogue.ChildrenBegin(at.folder) + at.next;
    // At the end the record is left untouched and next stays put, so further calls give the same
    // answer until the listing is closed.
    if (child == catalogue.ChildrenEnd(at.folder)) return code::kListingEnded;
    FillFileRecord(tapeFileRec, catalogue, *child);
    ++at.next;
    return code::kOk;
  });
}

int32_t Deck::CloseDirectory(int32_t dirHandle) {
  return Serve("AvdCloseDirectory", true, [] { return std::string(); }, [&] {
    return listings_.erase(dirHandle) ? code::kOk : code::kBadTapeHandle;
  });
}

// Goes through Serve like the rest, so even a call that just returns a fixed code is logged and
// can be delayed or given a forced answer.
int32_t Deck::Unsupported(const char* name, int32_t code) {
  return Serve(name, true, [] { return std::string(); }, [&] { return code; });
}

}  // namespace arvidsim
