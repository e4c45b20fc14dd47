#pragma once
// A throw-away Arvid installation for tests: a temporary folder holding the two libraries, the
// catalogue folders, a deck and a shelf of tapes, plus a registry hive with the Arvid key that
// points at it. LUMBRA_REGISTRY and ARVIDSIM_DECK point at them while the object lives, so Lumbra's
// configuration reader, the libraries and the tape tool all find this installation.
//
//   arvidsim::testing::ArvidInstallation arvid;
//   arvid.AddTape("Jazz", {{"\\A\\x.mp3", "bytes"}, {"\\b.wav", std::string(1000, 'b')}});
//   arvid.SetFaults("Jazz", "dead 2\n");
//   arvid.Insert("Jazz");
//   // ... Lumbra reads MAINDIRECTORY from the hive and loads MainDir() + "Avdapi.dll" ...
//
// Lumbra code that already holds a registry object should be pointed at HivePath() (for example
// with UseRegistryHive). The libraries keep one state per process (one driver, one deck): a test
// that opens the driver or a catalogue closes them again, as Lumbra's Off command does; a new
// AvdInstall starts a fresh driver in any case. Link the static library arvidsim_fixture.
#include <cstdint>
#include <string>
#include <vector>

#include "arvidsim/DeckMotion.h"

namespace arvidsim::testing {

// One entry of a test tape: a file with its bytes, or an empty folder. Paths use "\".
struct TapeContent {
  std::string path;
  std::string bytes;
  bool folder = false;
  uint64_t zeros = 0;  // zero bytes after bytes, kept as a hole: a 3 GiB file costs nothing
};

struct TapeOptions {
  uint32_t id = 0;          // 0: derived from the name
  std::string description;  // non-empty: a "descript.ion" line (OEM code page)
  size_t avtFolder = 0;     // which catalogue folder receives the ".avt" file
  uint32_t tableGap = 0;    // the positioning table this many bytes further on than usual
  bool locatorAfterTable = false;  // its offset word after it, the locator pointing there
};

class ArvidInstallation {
 public:
  struct Options {
    std::string version = "2.0";
    uint8_t retryRead = 3;
    size_t avtFolders = 1;  // AVT/ and then AVT2/, AVT3/ ... beside it
    bool autoload = false;
  };

  ArvidInstallation();
  explicit ArvidInstallation(const Options& options);
  ~ArvidInstallation();
  ArvidInstallation(const ArvidInstallation&) = delete;
  ArvidInstallation& operator=(const ArvidInstallation&) = delete;

  // Folders end in "/".
  const std::string& MainDir() const { return mainDir_; }
  std::string HivePath() const { return root_ + "registry.reg"; }
  std::string DeckDir() const { return mainDir_ + "deck/"; }
  std::string Shelf() const { return mainDir_ + "tapes/"; }
  std::string AvtDir(size_t index = 0) const;
  std::string ImagePath(const std::string& tape) const;
  std::string CataloguePath(const std::string& tape, size_t avtFolder = 0) const;
  std::string FaultMapPath(const std::string& tape) const;

  // Writes the tape's image and catalogue; returns its identity. Throws on a bad tape.
  uint32_t AddTape(const std::string& name, const std::vector<TapeContent>& files,
                   const TapeOptions& options = {});
  // Where a file of the tape begins (for fault maps aimed at it); throws when it is not there.
  uint32_t FirstSector(const std::string& tape, const std::string& path, size_t avtFolder = 0) const;
  // Replaces the tape's fault map (empty text removes it).
  void SetFaults(const std::string& tape, const std::string& text);

  void Insert(const std::string& tape);
  void Eject();
  void SetAutoload(bool on);
  void SetDeckRate(uint32_t kibPerSecond);
  // How the deck winds and loads; a fixture's deck does neither until a test says so, so that
  // tests of other things keep their speed.
  void SetDeckMotion(const DeckMotion& motion);
  // The deck's forced answers, in the answers file's syntax ("AvdIdentify 5 1\n").
  void SetAnswers(const std::string& text);
  // Every call the libraries serve from now on, as "AvdIdentify 0 -> 5" lines.
  void StartCallLog();
  std::vector<std::string> CallLog() const;
  // From now on a call that begins while another thread's call runs is reported in the call log
  // as a line beginning "STRICT ".
  void StartStrictMode();

 private:
  void WriteHive(const Options& options) const;
  void WriteDeckState() const;

  std::string root_, mainDir_;
  size_t avtFolders_ = 1;
  std::string insertedImage_;
  bool autoload_ = false;
  uint32_t rateKiBs_ = 0;
  DeckMotion motion_;
  std::string Modes() const;  // the answers file's first lines: log, strict

  std::string answers_;  // the rules the test gave
  bool log_ = false, strict_ = false;
  std::string savedRegistry_, savedDeck_;
  bool hadRegistry_ = false, hadDeck_ = false;
};

}  // namespace arvidsim::testing
