// The real program on a private session bus, driven by playerctl as the desktop's media keys and
// panels drive it, playing three silent tracks through a real mpv.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <signal.h>
#include <sys/prctl.h>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/wavfile.h>

#include <cstdlib>
#include <string>

#include "tests/support/LumbraOnTheBus.h"
#include "tests/support/OwnedProcesses.h"
#include "tests/support/Wav.h"

namespace {

// Each test starts the built program against a fresh temporary folder, sends it commands over the
// session bus and checks what it reports there. The fixture writes the settings and the track list
// first, since the program is pointed at both when it starts, and lets a test begin once the
// status is Stopped. A command may take effect only after it is answered, so the tests poll
// through WaitFor before they compare further values. Teardown ends the program first and then
// looks through /proc for players still tied to this test's socket.
constexpr int kTrackMs = 120 * 1000;  // long enough that every check comes while a track plays
// The order matters: index 0 is the list's first row and the track that play starts, index 1 the
// one that next moves to. Each name is also the file's base name and the title the tests expect.
const QStringList kTracks = {QStringLiteral("Первая"), QStringLiteral("Вторая"),
                             QStringLiteral("Третья")};

QString Status() { return PlayerCtl({QStringLiteral("status")}); }

QString Metadata(const char* key) {
  return PlayerCtl({QStringLiteral("metadata"), QString::fromLatin1(key)});
}

// Opening write-only empties a file that already exists, and the destructor flushes and closes it
// before the caller goes on. A failed assertion returns from this helper alone: the test is marked
// as failed, but the caller continues.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

class MediaControlsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(work.isValid());
    ASSERT_FALSE(std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) << "needs a session bus";
    mpvPath = QStandardPaths::findExecutable(QStringLiteral("mpv"));
    ASSERT_FALSE(mpvPath.isEmpty()) << "mpv is not installed";
    QDir(work.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(work.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir(work.path()).mkpath(QStringLiteral("temp"));
    QDir(work.path()).mkpath(QStringLiteral("music"));
    WriteHive();
    WriteList();
    StartLumbra();
  }

  void TearDown() override {
    // With the program gone first, it cannot start a new player after the scan. It gets SIGTERM
    // and ten seconds, then SIGKILL, and the last wait reaps it. If it has already ended, these
    // calls do nothing.
    program.terminate();
    if (!program.waitForFinished(10000)) program.kill();
    program.waitForFinished();
    OwnPlayersLeft();
    owned.EndAll();
  }

  QString MusicFile(int track) const {
    return work.filePath(QStringLiteral("music/") + kTracks[track] + QStringLiteral(".wav"));
  }
  // Has to agree with XDG_RUNTIME_DIR as set in StartLumbra. The temporary folder makes the path
  // unique to one test, so it also tells this test's players from others.
  QString SocketPath() const { return work.filePath(QStringLiteral("runtime/lumbra/player.sock")); }

  void WriteHive() {
    // Both paths go in through one arg call, which replaces the markers in a single pass, so a
    // percent sign in the first path cannot be taken for a marker. mpvPath has to be set by then.
    const QString text = QStringLiteral(
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tolvane\\Lumbra\\0.7b]\r\n"
        "\"WinAmp\"=\"%1\"\r\n\"Temp\"=\"%2/\"\r\n\"ReadAhead\"=dword:00000003\r\n"
        "\"ShowAll\"=hex:01\r\n\"RunString\"=hex:01\r\n")
                             .arg(mpvPath, work.filePath(QStringLiteral("temp")));
    WriteFile(work.filePath(QStringLiteral("registry.reg")), text.toUtf8());
  }

  // One disk row per track: Name, Type, Path, Medium, Size, Ready.
  void WriteList() {
    QByteArray list;
    const QByteArray wav = SilentWav(kTrackMs);
    for (int track = 0; track < kTracks.size(); ++track) {
      WriteFile(MusicFile(track), wav);
      // Row 0 reads Первая, wav, the music folder with a closing slash, Disk, the byte count, +.
      // Zero characters separate the fields and survive toUtf8, and CRLF ends the row.
      const QStringList fields = {kTracks[track], QStringLiteral("wav"),
                                  work.filePath(QStringLiteral("music")) + '/', QStringLiteral("Disk"),
                                  QString::number(wav.size()), QStringLiteral("+")};
      list += fields.join(QChar(0)).toUtf8() + "\r\n";
    }
    WriteFile(work.filePath(QStringLiteral("list.lmb")), list);
  }

  void StartLumbra() {
    // Starting from the test's own environment keeps DBUS_SESSION_BUS_ADDRESS, so the program and
    // playerctl meet on the same bus. The XDG folders set below point into the temporary folder,
    // away from the user's own files.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LUMBRA_REGISTRY", work.filePath(QStringLiteral("registry.reg")));
    env.insert("XDG_STATE_HOME", work.filePath(QStringLiteral("state")));
    env.insert("LUMBRA_MSGBOX_LOG", work.filePath(QStringLiteral("boxes.log")));
    env.insert("LUMBRA_PLAYER_ARGS", "--ao=null --vo=null --load-scripts=no");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", work.filePath(QStringLiteral("runtime")));
    env.insert("XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")));
    env.insert("XDG_CACHE_HOME", work.filePath(QStringLiteral("cache")));
    env.insert("XDG_STATE_HOME", work.filePath(QStringLiteral("state")));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    // Runs in the child between fork and exec, and the setting outlasts exec: should the test
    // process die without reaching TearDown, the kernel kills the program. Processes the program
    // starts do not inherit it.
    program.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    program.start(QStringLiteral(LUMBRA_BUILD_DIR "/lumbra"), {work.filePath(QStringLiteral("list.lmb"))});
    ASSERT_TRUE(program.waitForStarted());
    // Stopped shows both that the program answers on the bus and that nothing plays yet, the state
    // each test starts from.
    ASSERT_TRUE(WaitFor([] { return Status() == QStringLiteral("Stopped"); }))
        << "Lumbra never appeared on the bus";
  }

  // The players Lumbra started at this test's socket, ended with the test whatever its outcome.
  void OwnPlayersLeft() {
    const QByteArray word = "--input-ipc-server=" + SocketPath().toUtf8();
    // Folders with numeric names are processes. Each command line is split at its zero bytes and
    // one argument must equal the word whole, so a longer path that merely begins the same does
    // not match. A process that ends during the scan fails to open or reads empty, and is passed
    // over.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
      bool number = false;
      const int pid = entry.toInt(&number);
      if (!number) continue;
      QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
      if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(word))
        owned.Own(pid, SocketPath().toStdString());
    }
  }

  // Declared first so that it is destroyed last: the folder is removed after the process objects
  // below are gone.
  QTemporaryDir work;
  QString mpvPath;
  QProcess program;
  OwnedProcesses owned;
};

// Play is answered at once, though in the window it lasts as long as the whole run.
TEST_F(MediaControlsTest, PlayPauseNextAndStopDriveTheRun) {
  EXPECT_EQ(PlayerCtl({QStringLiteral("play")}), QString());
  ASSERT_TRUE(WaitFor([] { return Status() == QStringLiteral("Playing"); }));
  EXPECT_EQ(Metadata("xesam:title"), kTracks[0]);
  EXPECT_EQ(Metadata("xesam:url"), QUrl::fromLocalFile(MusicFile(0)).toString());
  // The length is in microseconds: 120000 ms become 120000000.
  EXPECT_TRUE(WaitFor([] { return Metadata("mpris:length") == QString::number(qint64(kTrackMs) * 1000); }))
      << Metadata("mpris:length").toStdString();

  PlayerCtl({QStringLiteral("pause")});
  EXPECT_TRUE(WaitFor([] { return Status() == QStringLiteral("Paused"); }));
  // A second pause must not act as a toggle and start the track again.
  PlayerCtl({QStringLiteral("pause")});
  EXPECT_EQ(Status(), QStringLiteral("Paused")) << "pause only pauses";
  PlayerCtl({QStringLiteral("play")});
  EXPECT_TRUE(WaitFor([] { return Status() == QStringLiteral("Playing"); }));
  EXPECT_EQ(Metadata("xesam:title"), kTracks[0]) << "play resumes the same track";
  EXPECT_TRUE(WaitFor([] { return PlayerCtl({QStringLiteral("position")}).toDouble() > 0; }));

  PlayerCtl({QStringLiteral("next")});
  EXPECT_TRUE(WaitFor([] { return Metadata("xesam:title") == kTracks[1]; }))
      << Metadata("xesam:title").toStdString();
  EXPECT_EQ(Status(), QStringLiteral("Playing"));

  PlayerCtl({QStringLiteral("stop")});
  EXPECT_TRUE(WaitFor([] { return Status() == QStringLiteral("Stopped"); }));
  EXPECT_EQ(Metadata("xesam:title"), QString());
  EXPECT_EQ(program.state(), QProcess::Running);
}

// What dbus-send answers to OpenUri of uri: the error's name, empty when it was taken.
QString OpenUriError(const QString& uri) {
  QProcess send;
  send.start(QStringLiteral("dbus-send"),
             {QStringLiteral("--session"), QStringLiteral("--print-reply"),
              QStringLiteral("--dest=org.mpris.MediaPlayer2.lumbra"), QStringLiteral("/org/mpris/MediaPlayer2"),
              QStringLiteral("org.mpris.MediaPlayer2.Player.OpenUri"), QStringLiteral("string:") + uri});
  if (!send.waitForFinished(60000)) send.kill();
  if (send.exitCode() == 0) return QString();
  const QString error = QString::fromUtf8(send.readAllStandardError());
  // From "Error org.freedesktop.DBus.Error.Failed: text" the first cut drops everything through
  // the first "Error " and the second keeps what stands before the colon, leaving
  // org.freedesktop.DBus.Error.Failed. The inner Error is followed by a dot, so it does not split.
  return error.section(QStringLiteral("Error "), 1).section(':', 0, 0);
}

// A file opened from outside joins the list and plays at once; while it plays, the list takes no
// other, and the caller is told so.
// playerctl moves within the track and sets the player's volume, as a panel's slider does.
TEST_F(MediaControlsTest, PositionAndVolumeAreSetThroughTheMediaControls) {
  const auto seconds = [] { return PlayerCtl({QStringLiteral("position")}).toDouble(); };
  PlayerCtl({QStringLiteral("play")});
  ASSERT_TRUE(WaitFor([] { return Status() == QStringLiteral("Playing"); }));
  ASSERT_TRUE(WaitFor([] { return !Metadata("mpris:length").isEmpty(); }));
  // While paused the position stands still, so the narrow windows below measure the seeks and not
  // the time the polling takes.
  PlayerCtl({QStringLiteral("pause")});
  ASSERT_TRUE(WaitFor([] { return Status() == QStringLiteral("Paused"); }));

  EXPECT_EQ(PlayerCtl({QStringLiteral("position"), QStringLiteral("30")}), QString());
  EXPECT_TRUE(WaitFor([&] { return seconds() >= 29.5 && seconds() <= 31; })) << seconds();
  // A trailing plus or minus moves relative to the present place: 30 + 10 gives 40, and 40 - 100
  // must stop at the start of the track.
  PlayerCtl({QStringLiteral("position"), QStringLiteral("10+")});
  EXPECT_TRUE(WaitFor([&] { return seconds() >= 39.5 && seconds() <= 41; })) << seconds();
  PlayerCtl({QStringLiteral("position"), QStringLiteral("100-")});
  EXPECT_TRUE(WaitFor([&] { return seconds() < 1; })) << seconds();
  // An empty answer would also count as 0 seconds, so this check is what rules out that the seek
  // ended playback.
  EXPECT_EQ(Status(), QStringLiteral("Paused")) << "still in the track";

  EXPECT_EQ(PlayerCtl({QStringLiteral("volume")}).toDouble(), 1.0);
  EXPECT_EQ(PlayerCtl({QStringLiteral("volume"), QStringLiteral("0.4")}), QString());
  EXPECT_TRUE(WaitFor([] { return PlayerCtl({QStringLiteral("volume")}).toDouble() == 0.4; }))
      << PlayerCtl({QStringLiteral("volume")}).toStdString();
  EXPECT_EQ(Status(), QStringLiteral("Paused"));
}

TEST_F(MediaControlsTest, AnOpenedFileJoinsTheListAndPlays) {
  // The space, brackets and Cyrillic letters must survive percent-encoding on the way in and come
  // back readable in the title and address.
  const QString opened = work.filePath(QStringLiteral("music/Четвёртая (бонус).wav"));
  WriteFile(opened, SilentWav(kTrackMs));
  const QString uri = QUrl::fromLocalFile(opened).toString(QUrl::FullyEncoded);
  EXPECT_EQ(PlayerCtl({QStringLiteral("open"), uri}), QString());
  ASSERT_TRUE(WaitFor([] { return Status() == QStringLiteral("Playing"); }));
  EXPECT_EQ(Metadata("xesam:title"), QStringLiteral("Четвёртая (бонус)")) << "not the list's first row";
  EXPECT_EQ(Metadata("xesam:url"), QUrl::fromLocalFile(opened).toString());

  EXPECT_EQ(OpenUriError(QUrl::fromLocalFile(MusicFile(1)).toString(QUrl::FullyEncoded)),
            QStringLiteral("org.freedesktop.DBus.Error.Failed"));
  EXPECT_EQ(OpenUriError(QStringLiteral("https://example.org/a.mp3")),
            QStringLiteral("org.freedesktop.DBus.Error.NotSupported"));
  EXPECT_EQ(Metadata("xesam:title"), QStringLiteral("Четвёртая (бонус)"));
  EXPECT_EQ(program.state(), QProcess::Running);
}

// The tags of what plays, as a panel reads them: title, artist, album, track number, the exact
// length and the cover, written to the user's cache.
TEST_F(MediaControlsTest, MetadataComesFromTheTags) {
  const QString opened = work.filePath(QStringLiteral("music/tagged.wav"));
  WriteFile(opened, SilentWav(kTrackMs));
  const QByteArray cover("\x89PNG\r\n\x1A\n a cover", 17);
  {
    // The block closes TagLib's file before the program is asked to open it.
    TagLib::RIFF::WAV::File file(QFile::encodeName(opened).constData());
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
    tag->setTitle(TagLib::String("Полдень", TagLib::String::UTF8));
    tag->setArtist(TagLib::String("Оркестр Кремера", TagLib::String::UTF8));
    tag->setAlbum(TagLib::String("Сутки", TagLib::String::UTF8));
    tag->setTrack(3);
    auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
    picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    picture->setMimeType("image/png");
    picture->setPicture(TagLib::ByteVector(cover.constData(), cover.size()));
    // The tag takes ownership of the frame, so it is not deleted here.
    tag->addFrame(picture);
    ASSERT_TRUE(file.save());
  }
  EXPECT_EQ(PlayerCtl({QStringLiteral("open"), QUrl::fromLocalFile(opened).toString(QUrl::FullyEncoded)}),
            QString());
  ASSERT_TRUE(WaitFor([] { return Metadata("xesam:title") == QStringLiteral("Полдень"); }))
      << Metadata("xesam:title").toStdString();
  EXPECT_EQ(Metadata("xesam:artist"), QStringLiteral("Оркестр Кремера"));
  EXPECT_EQ(Metadata("xesam:album"), QStringLiteral("Сутки"));
  EXPECT_EQ(Metadata("xesam:trackNumber"), QStringLiteral("3"));
  EXPECT_EQ(Metadata("mpris:length"), QString::number(qint64(kTrackMs) * 1000));
  const QUrl art(Metadata("mpris:artUrl"));
  ASSERT_TRUE(art.isLocalFile()) << art.toString().toStdString();
  EXPECT_TRUE(art.toLocalFile().startsWith(work.filePath(QStringLiteral("cache/lumbra/covers/"))))
      << art.toLocalFile().toStdString();
  QFile written(art.toLocalFile());
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), cover);
}

TEST_F(MediaControlsTest, QuitDuringARunEndsTheProgramAndItsPlayer) {
  PlayerCtl({QStringLiteral("play")});
  ASSERT_TRUE(WaitFor([] { return Status() == QStringLiteral("Playing"); }));
  QProcess quit;
  quit.start(QStringLiteral("dbus-send"),
             {QStringLiteral("--session"), QStringLiteral("--print-reply"),
              QStringLiteral("--dest=org.mpris.MediaPlayer2.lumbra"), QStringLiteral("/org/mpris/MediaPlayer2"),
              QStringLiteral("org.mpris.MediaPlayer2.Quit")});
  ASSERT_TRUE(quit.waitForFinished(60000));
  EXPECT_EQ(quit.exitCode(), 0) << quit.readAllStandardError().toStdString();
  ASSERT_TRUE(program.waitForFinished(60000)) << "Lumbra did not end after Quit";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  // The player may need a moment to go, hence the polling. Entries that are not process numbers
  // need no filter here: /proc/self is this test, whose command line does not hold the word.
  EXPECT_TRUE(WaitFor([this] {
    const QByteArray word = "--input-ipc-server=" + SocketPath().toUtf8();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
      QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
      if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(word)) return false;
    }
    return true;
  })) << "the player outlived Lumbra";
}

}  // namespace
