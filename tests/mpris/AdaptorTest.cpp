// The bus interface over a fake of the program's controls, called over a private session bus
// from a connection of its own, as another program would call it.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <string>
#include <vector>

#include "mpris/MprisControls.h"
#include "mpris/MprisServer.h"
#include "mpris/PlayerAdaptor.h"
#include "platform/Pump.h"
#include "tests/support/CaseName.h"

namespace {

// Stands in for the program behind the bus interface. Each press or setter leaves a line in calls,
// and the tests compare that list with what they expect. The state is in plain public fields that
// a test sets directly; doing so sends no signal, so a test that wants an announcement emits
// Changed itself.
class FakeControls : public MprisControls {
 public:
  void Play() override { Record("Play", MprisStatus::Playing); }
  // Flips by the current status: Playing becomes Paused, and both Paused and Stopped become
  // Playing. The call is recorded either way, so a test can tell a toggle from a press that was
  // dropped.
  void TogglePause() override {
    Record("TogglePause", status == MprisStatus::Playing ? MprisStatus::Paused : MprisStatus::Playing);
  }
  void Stop() override { Record("Stop", MprisStatus::Stopped); }
  void Next() override { Record("Next", status); }
  void Quit() override { Record("Quit", status); }
  void Raise() override { Record("Raise", status); }
  bool ListTakesFiles() const override { return takesFiles; }
  // Records the request even when the answer is no. An empty call list therefore proves that the
  // refusal came before AddFile was reached, as the DuringARun case expects.
  bool AddFile(const QString& path) override {
    calls.push_back("AddFile " + path.toStdString());
    return takesFiles;
  }

  MprisStatus Status() const override { return status; }
  // There is no track while stopped. Otherwise it is row 1, with whatever lengthUs holds at that
  // moment, so a track id made from row 1 matches and one from row 2 does not.
  std::optional<MprisTrack> Track() const override {
    if (status == MprisStatus::Stopped) return std::nullopt;
    return MprisTrack{1, QStringLiteral("Первая"), QStringLiteral("file:///music/a.wav"), lengthUs};
  }
  qint64 PositionUs() const override { return positionUs; }
  bool CanSeek() const override { return status != MprisStatus::Stopped && seekable; }
  // Records the offset as it was given and answers whether a move is possible, but leaves
  // positionUs alone. A place announced after a seek must then be worked out from the old position
  // and the offset, not read back from here.
  bool SeekBy(qint64 offsetUs) override {
    calls.push_back("SeekBy " + std::to_string(offsetUs));
    return CanSeek();
  }
  bool SeekTo(qint64 positionUs) override {
    calls.push_back("SeekTo " + std::to_string(positionUs));
    return CanSeek();
  }
  double Volume() const override { return volume; }
  // Stores the value before it emits Changed, so a listener that reads Volume() in answer to the
  // signal finds the new one. std::to_string writes six decimals, so 0.25 is recorded as
  // "SetVolume 0.250000".
  void SetVolume(double to) override {
    calls.push_back("SetVolume " + std::to_string(to));
    volume = to;
    emit Changed();
  }

  // The order matters: status has its new value before Changed goes out, because a listener may
  // read Status() and Track() while the signal is being delivered. Next, Quit and Raise pass the
  // current status, so Changed is emitted with nothing different.
  void Record(const char* call, MprisStatus after) {
    calls.emplace_back(call);
    status = after;
    emit Changed();
  }

  std::vector<std::string> calls;
  MprisStatus status = MprisStatus::Stopped;
  // In microseconds, like positionUs. 0 stands for a length not known yet, and the metadata then
  // carries no mpris:length.
  qint64 lengthUs = 0;
  qint64 positionUs = 0;
  bool seekable = true;
  double volume = 1.0;
  bool takesFiles = true;
};

const char* const kPlayer = "org.mpris.MediaPlayer2.Player";

// The PropertiesChanged signals a panel would receive.
class ChangeLog : public QObject {
  Q_OBJECT

 public slots:
  // Takes the whole message instead of single arguments, so the same slot serves PropertiesChanged
  // and Seeked, whose arguments differ.
  void Receive(const QDBusMessage& message) { received.push_back(message); }

 public:
  std::vector<QDBusMessage> received;
};

// The server and the calling client live in one thread on two connections. Nothing is answered
// unless that thread pumps messages, so each helper sends its call asynchronously and pumps until
// the reply is there.
class AdaptorTest : public testing::Test {
 protected:
  // The client subscribes before the test body runs, so the first change a test causes is already
  // logged. Without a session bus the assertion stops the set-up here, and the body is not run.
  void SetUp() override {
    server = MprisServer::Start(controls, QDBusConnection::sessionBus());
    ASSERT_NE(server, nullptr) << "needs a session bus";
    client.connect(server->ServiceName(), QString::fromLatin1(MprisServer::kObjectPath),
                   QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                   &changes, SLOT(Receive(QDBusMessage)));
  }
  // Qt keeps connections by name, and connectToBus hands back an existing one for a name it knows.
  // Dropping "client" gives the next test a fresh connection without this test's subscriptions.
  void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("client")); }

  // Calls the method and pumps until its reply has come and what it queued has run; the name of
  // the error it answered with, empty for none.
  QString CallWithReply(const QString& method, const QVariantList& args = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        server->ServiceName(), QString::fromLatin1(MprisServer::kObjectPath),
        QString::fromLatin1(kPlayer), method);
    message.setArguments(args);
    // A blocking call would hold up the very thread that has to produce the answer, and would end
    // in a timeout.
    QDBusPendingCall pending = client.asyncCall(message);
    // The limit on passes turns a reply that never comes into a failed expectation instead of a
    // test that hangs.
    for (int pass = 0; pass < 2000 && !pending.isFinished(); ++pass) platform::PumpMessages();
    EXPECT_TRUE(pending.isFinished());
    // The reply can arrive before the signals the call caused. Tests that count signals right
    // after a call, such as the one expecting exactly one after Play, rely on these extra passes.
    for (int pass = 0; pass < 20; ++pass) platform::PumpMessages();
    // Set anew by each call, so after a success no text from an earlier error is left over.
    errorText = pending.isError() ? pending.error().message() : QString();
    return pending.isError() ? pending.error().name() : QString();
  }

  QString errorText;  // of the last call's error reply

  // For calls that must not be refused: an error reply fails the test and its name is shown. The
  // method's effect is left for the caller to check.
  void Call(const QString& method) {
    EXPECT_EQ(CallWithReply(method), QString()) << method.toStdString();
  }

  // Reads from the root interface, org.mpris.MediaPlayer2, not from the Player one. Get answers
  // with a variant inside the D-Bus variant type, hence the two steps to take the value out.
  QVariant RootProperty(const char* name) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        server->ServiceName(), QString::fromLatin1(MprisServer::kObjectPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.mpris.MediaPlayer2") << QString::fromLatin1(name);
    QDBusPendingCall pending = client.asyncCall(get);
    for (int pass = 0; pass < 2000 && !pending.isFinished(); ++pass) platform::PumpMessages();
    return QDBusPendingReply<QDBusVariant>(pending).value().variant();
  }

  // Declared before server, which is started on it. Members are destroyed in reverse order, so the
  // controls outlive the server that uses them.
  FakeControls controls;
  std::unique_ptr<MprisServer> server;
  QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client"));
  ChangeLog changes;
};

struct PressCase {
  const char* label;
  MprisStatus before;
  const char* method;
  std::vector<std::string> calls;  // what the press asks of the program
};

// GoogleTest finds this overload by the argument's type and uses it when it reports a parameter.
// Without it the report would show the struct's raw bytes.
void PrintTo(const PressCase& c, std::ostream* out) { *out << c.label; }

class Press : public AdaptorTest, public testing::WithParamInterface<PressCase> {};

// The protocol's presses are idempotent where the transport's buttons toggle.
TEST_P(Press, ActsOnTheStateItFinds) {
  // The status is changed without a signal, so a press has to look at the state at the moment it
  // arrives. An earlier announcement would be out of date.
  controls.status = GetParam().before;
  Call(QString::fromLatin1(GetParam().method));
  // The whole list is compared, so one call too many fails as surely as a missing one.
  EXPECT_EQ(controls.calls, GetParam().calls);
}

// Play while paused becomes one TogglePause, but Play while playing asks nothing, since a toggle
// there would pause. Pause mirrors this, and while stopped it does not start anything. PlayPause
// while stopped needs Play, not a toggle. Previous is answered without an error and still asks
// nothing of the program.
INSTANTIATE_TEST_SUITE_P(
    States, Press,
    testing::Values(PressCase{"PlayWhenStopped", MprisStatus::Stopped, "Play", {"Play"}},
                    PressCase{"PlayWhenPaused", MprisStatus::Paused, "Play", {"TogglePause"}},
                    PressCase{"PlayWhenPlaying", MprisStatus::Playing, "Play", {}},
                    PressCase{"PauseWhenPlaying", MprisStatus::Playing, "Pause", {"TogglePause"}},
                    PressCase{"PauseWhenPaused", MprisStatus::Paused, "Pause", {}},
                    PressCase{"PauseWhenStopped", MprisStatus::Stopped, "Pause", {}},
                    PressCase{"PlayPauseWhenStopped", MprisStatus::Stopped, "PlayPause", {"Play"}},
                    PressCase{"PlayPauseWhenPlaying", MprisStatus::Playing, "PlayPause", {"TogglePause"}},
                    PressCase{"PlayPauseWhenPaused", MprisStatus::Paused, "PlayPause", {"TogglePause"}},
                    PressCase{"Stop", MprisStatus::Playing, "Stop", {"Stop"}},
                    PressCase{"Next", MprisStatus::Playing, "Next", {"Next"}},
                    PressCase{"PreviousIsNotOffered", MprisStatus::Playing, "Previous", {}}),
    CaseName());

// PropertiesChanged carries the interface name, the map of changed values and the list of
// invalidated names, so the map is argument 1. It arrives still marshalled, which is why
// qdbus_cast is needed here and again for the Metadata map inside it.
QVariantMap ChangedProperties(const QDBusMessage& message) {
  return qdbus_cast<QVariantMap>(message.arguments().at(1));
}

// Panels follow the player by these signals: each change is announced once, with what changed.
TEST_F(AdaptorTest, EveryChangeIsAnnouncedWithWhatChanged) {
  Call(QStringLiteral("Play"));
  // Play changes both the status and the track, yet one signal is expected to carry the two
  // together.
  ASSERT_EQ(changes.received.size(), 1u);
  QVariantMap changed = ChangedProperties(changes.received[0]);
  EXPECT_EQ(changes.received[0].arguments().at(0).toString(), QString::fromLatin1(kPlayer));
  EXPECT_EQ(changed.value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
  const QVariantMap metadata = qdbus_cast<QVariantMap>(changed.value(QStringLiteral("Metadata")));
  EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Первая"));
  EXPECT_FALSE(metadata.contains(QStringLiteral("mpris:length"))) << "not known yet";

  // The length becomes known while the track plays, going from 0 to 120 seconds. The signal is
  // emitted directly and not through Call, so the test has to pump for it itself.
  controls.lengthUs = 120'000'000;
  emit controls.Changed();
  for (int pass = 0; pass < 200 && changes.received.size() < 2; ++pass) platform::PumpMessages();
  ASSERT_EQ(changes.received.size(), 2u);
  changed = ChangedProperties(changes.received[1]);
  EXPECT_FALSE(changed.contains(QStringLiteral("PlaybackStatus"))) << "it did not change";
  EXPECT_EQ(qdbus_cast<QVariantMap>(changed.value(QStringLiteral("Metadata")))
                .value(QStringLiteral("mpris:length"))
                .toLongLong(),
            120'000'000);

  emit controls.Changed();  // nothing changed
  // That nothing was sent can only be seen by giving a signal time to arrive, so this loop runs
  // its full count with no early way out.
  for (int pass = 0; pass < 50; ++pass) platform::PumpMessages();
  EXPECT_EQ(changes.received.size(), 2u);
}

// What a file manager or playerctl reads before it offers to open a file with Lumbra.
TEST_F(AdaptorTest, OffersMusicFilesOnDisk) {
  EXPECT_EQ(RootProperty("SupportedUriSchemes").toStringList(), QStringList{QStringLiteral("file")});
  const QStringList types = RootProperty("SupportedMimeTypes").toStringList();
  // Only these samples are required, so the program may offer more types. The filter below then
  // holds the whole list to names that begin with "audio/".
  for (const char* type : {"audio/mpeg", "audio/x-wav", "audio/midi", "audio/x-mod", "audio/x-mpegurl"})
    EXPECT_TRUE(types.contains(QString::fromLatin1(type))) << type;
  EXPECT_EQ(types.filter(QRegularExpression(QStringLiteral("^audio/"))), types) << "sound types only";
  EXPECT_FALSE(types.contains(QStringLiteral("video/mpeg")));
}

// One address given to OpenUri, the state it meets, and the answer and calls expected. The
// placeholders are needed because the music folder is a new temporary one in each test.
struct OpenCase {
  const char* label;
  // "{folder}" stands for the test's music folder as a file:// address, "{path}" for its path.
  const char* uri;
  bool listTakesFiles;
  MprisStatus before;
  const char* error;               // the error reply's name; empty for none
  std::vector<std::string> calls;  // "{path}" stands for the music folder's path
  const char* says = "";           // what the error's text names, when the case looks at it
};

void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.label; }

class Open : public AdaptorTest, public testing::WithParamInterface<OpenCase> {
 protected:
  void SetUp() override {
    AdaptorTest::SetUp();
    ASSERT_TRUE(music.isValid());
    // The files are created empty, so the accepted cases show that a file is judged by its name
    // and not by its contents. notes.txt really exists, so its refusal is about its type and not
    // about a missing file.
    for (const char* name : {"a.wav", "Моя песня #1.mp3", "LOUD.WAV", "notes.txt", "Полдень.flac", "b.opus"}) {
      QFile file(music.filePath(QString::fromUtf8(name)));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A folder with a music file's ending: a check of the extension alone would let it in.
    ASSERT_TRUE(QDir(music.path()).mkdir(QStringLiteral("folder.wav")));
  }

  std::string InMusic(const char* text) const {
    return QString::fromUtf8(text).replace(QStringLiteral("{path}"), music.path()).toStdString();
  }

  QTemporaryDir music;
};

// A file is checked when it is asked for, so the caller hears why it was refused; one that is
// taken joins the list and plays when nothing plays.
TEST_P(Open, TakesOnlyMusicFilesOnDisk) {
  controls.takesFiles = GetParam().listTakesFiles;
  controls.status = GetParam().before;
  const QString folderUri = QUrl::fromLocalFile(music.path()).toString(QUrl::FullyEncoded);
  // The text is put together as it stands, with no encoding added after the folder. Escapes, raw
  // spaces and malformed sequences therefore reach OpenUri exactly as the case wrote them.
  const QString uri = QString::fromUtf8(GetParam().uri)
                          .replace(QStringLiteral("{folder}"), folderUri)
                          .replace(QStringLiteral("{path}"), music.path());
  EXPECT_EQ(CallWithReply(QStringLiteral("OpenUri"), {uri}).toStdString(), GetParam().error);
  EXPECT_TRUE(errorText.contains(QString::fromUtf8(GetParam().says))) << errorText.toStdString();
  std::vector<std::string> calls;
  for (const std::string& call : GetParam().calls) calls.push_back(InMusic(call.c_str()));
  // Order counts too: AddFile must come before Play, so that the list holds the file when playing
  // starts. For a refused address the expected list is empty, so the program is not bothered at
  // all.
  EXPECT_EQ(controls.calls, calls);
}

// The three names keep the reasons apart: NotSupported for a scheme, host or file type that is not
// taken, FileNotFound when no regular file is there, and InvalidArgs when the address itself is
// badly written.
const char* const kNotSupported = "org.freedesktop.DBus.Error.NotSupported";
const char* const kNoFile = "org.freedesktop.DBus.Error.FileNotFound";
const char* const kBadAddress = "org.freedesktop.DBus.Error.InvalidArgs";

// In EscapedName "%23" must decode to "#", which unescaped would begin a URL fragment and cut the
// name short. In ZeroByte the decoded name would hold a zero byte, where C functions stop reading,
// so "a.wav%00.txt" could be taken for a.wav. DuringARun names a good file while the list takes
// none: the answer is Failed, and AddFile is not called.
INSTANTIATE_TEST_SUITE_P(
    Addresses, Open,
    testing::Values(
        OpenCase{"MusicFile", "{folder}/a.wav", true, MprisStatus::Stopped, "", {"AddFile {path}/a.wav", "Play"}},
        OpenCase{"EscapedName", "{folder}/%D0%9C%D0%BE%D1%8F%20%D0%BF%D0%B5%D1%81%D0%BD%D1%8F%20%231.mp3",
                 true, MprisStatus::Stopped, "", {"AddFile {path}/Моя песня #1.mp3", "Play"}},
        OpenCase{"Flac", "{folder}/%D0%9F%D0%BE%D0%BB%D0%B4%D0%B5%D0%BD%D1%8C.flac", true,
                 MprisStatus::Stopped, "", {"AddFile {path}/Полдень.flac", "Play"}},
        OpenCase{"Opus", "{folder}/b.opus", true, MprisStatus::Stopped, "", {"AddFile {path}/b.opus", "Play"}},
        OpenCase{"CapitalExtension", "{folder}/LOUD.WAV", true, MprisStatus::Stopped, "",
                 {"AddFile {path}/LOUD.WAV", "Play"}},
        OpenCase{"ThisHostByName", "file://localhost{path}/a.wav", true, MprisStatus::Stopped, "",
                 {"AddFile {path}/a.wav", "Play"}},
        OpenCase{"OtherScheme", "https://example.org/a.mp3", true, MprisStatus::Stopped, kNotSupported, {}},
        OpenCase{"NoScheme", "a.wav", true, MprisStatus::Stopped, kNotSupported, {}},
        OpenCase{"OtherHost", "file://elsewhere/music/a.wav", true, MprisStatus::Stopped, kNotSupported, {}},
        OpenCase{"Missing", "{folder}/gone.wav", true, MprisStatus::Stopped, kNoFile, {}},
        OpenCase{"Folder", "{folder}/folder.wav", true, MprisStatus::Stopped, kNoFile, {}},
        OpenCase{"NotMusic", "{folder}/notes.txt", true, MprisStatus::Stopped, kNotSupported, {}},
        OpenCase{"RawSpace", "{folder}/Моя песня #1.mp3", true, MprisStatus::Stopped, kBadAddress,
                 {}, "raw space"},
        OpenCase{"ZeroByte", "{folder}/a.wav%00.txt", true, MprisStatus::Stopped, kBadAddress, {},
                 "%00"},
        // Decoded, "%2F" would lead into the music folder, which the address names as part of
        // one file name.
        OpenCase{"EncodedSlash", "file://{path}%2Fa.wav", true, MprisStatus::Stopped, kBadAddress, {},
                 "encoded \"/\" (%2F)"},
        OpenCase{"EncodedSlashInCapitals", "file://{path}%2fa.wav", true, MprisStatus::Stopped,
                 kBadAddress, {}, "%2F"},
        OpenCase{"BadEscape", "{folder}/a%zz.wav", true, MprisStatus::Stopped, kBadAddress, {},
                 "malformed"},
        OpenCase{"DuringARun", "{folder}/a.wav", false, MprisStatus::Playing,
                 "org.freedesktop.DBus.Error.Failed", {}}),
    CaseName());

// --- moving within the track, and the volume

struct SeekCase {
  const char* label;
  MprisStatus status;
  bool seekable;
  const char* method;
  // The numbers are spelled as qlonglong because D-Bus matches arguments by type: Seek and
  // SetPosition take 64-bit integers, and a plain int would be sent as a 32-bit one.
  QVariantList args;
  std::vector<std::string> calls;  // what the call asks of the program
  std::optional<qlonglong> seeked;  // the place the Seeked signal tells, none when it is not sent
};

void PrintTo(const SeekCase& c, std::ostream* out) { *out << c.label; }

class SeekCall : public AdaptorTest, public testing::WithParamInterface<SeekCase> {};

TEST_P(SeekCall, MovesOnlyWithinTheTrackThatPlaysAndSaysWhereItWent) {
  const SeekCase& c = GetParam();
  controls.status = c.status;
  controls.seekable = c.seekable;
  // Each case starts 10 seconds into a track of 60 seconds; the expected places below are reckoned
  // from these two values.
  controls.lengthUs = 60'000'000;
  controls.positionUs = 10'000'000;
  // A log of its own keeps the Seeked signals apart from the PropertiesChanged ones that the
  // fixture collects in changes.
  ChangeLog seeks;
  client.connect(server->ServiceName(), QString::fromLatin1(MprisServer::kObjectPath),
                 QString::fromLatin1(kPlayer), QStringLiteral("Seeked"), &seeks,
                 SLOT(Receive(QDBusMessage)));
  // A move that cannot be made is dropped in silence: the cases without a Seeked signal expect a
  // reply without an error too.
  EXPECT_EQ(CallWithReply(QString::fromLatin1(c.method), c.args), QString());
  // Waits only when a signal is expected. When none is, the extra passes inside CallWithReply are
  // the time in which a stray one would show up.
  for (int pass = 0; pass < 200 && c.seeked && seeks.received.empty(); ++pass) platform::PumpMessages();
  EXPECT_EQ(controls.calls, c.calls);
  if (c.seeked) {
    ASSERT_EQ(seeks.received.size(), 1u);
    EXPECT_EQ(seeks.received[0].arguments().at(0).toLongLong(), *c.seeked);
  } else {
    EXPECT_TRUE(seeks.received.empty());
  }
}

// Keeps the id in the type TrackId returns, since SetPosition expects an object path and not a
// string. Row 1 is the track the fake plays.
QVariant Track(int row) { return QVariant::fromValue(TrackId(row)); }

// Seek passes the raw offset on and tells the place reached: 10 s + 5 s gives 15 s, and 10 s - 30
// s is held at 0. In SeekInAGrowingCopy SeekBy is asked but answers false, so no signal follows.
// SetPosition filters first: another track's id, -1, or 61 s in a track of 60 s does not reach
// SeekTo, nor does any place while stopped, when there is no track to match.
INSTANTIATE_TEST_SUITE_P(
    Calls, SeekCall,
    testing::Values(
        SeekCase{"SeekForwards", MprisStatus::Playing, true, "Seek", {qlonglong{5'000'000}},
                 {"SeekBy 5000000"}, 15'000'000},
        SeekCase{"SeekBackPastTheStart", MprisStatus::Paused, true, "Seek", {qlonglong{-30'000'000}},
                 {"SeekBy -30000000"}, 0},
        SeekCase{"SeekInAGrowingCopy", MprisStatus::Playing, false, "Seek", {qlonglong{5'000'000}},
                 {"SeekBy 5000000"}, std::nullopt},
        SeekCase{"PlaceInTheTrack", MprisStatus::Playing, true, "SetPosition",
                 {Track(1), qlonglong{3'000'000}}, {"SeekTo 3000000"}, 3'000'000},
        SeekCase{"PlaceInAnotherTrack", MprisStatus::Playing, true, "SetPosition",
                 {Track(2), qlonglong{3'000'000}}, {}, std::nullopt},
        SeekCase{"PlaceBeforeTheStart", MprisStatus::Playing, true, "SetPosition",
                 {Track(1), qlonglong{-1}}, {}, std::nullopt},
        SeekCase{"PlacePastTheEnd", MprisStatus::Playing, true, "SetPosition",
                 {Track(1), qlonglong{61'000'000}}, {}, std::nullopt},
        SeekCase{"PlaceWhileNothingPlays", MprisStatus::Stopped, true, "SetPosition",
                 {Track(1), qlonglong{3'000'000}}, {}, std::nullopt}),
    CaseName());

TEST_F(AdaptorTest, CanSeekAndTheVolumeAreTheProgramsAndTheVolumeIsSetAndAnnounced) {
  // The counterpart of RootProperty for the Player interface. Each use is a new Get over the bus,
  // so changes made to the fields without a signal are seen at once.
  const auto property = [&](const char* name) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        server->ServiceName(), QString::fromLatin1(MprisServer::kObjectPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(kPlayer) << QString::fromLatin1(name);
    QDBusPendingCall pending = client.asyncCall(get);
    for (int pass = 0; pass < 2000 && !pending.isFinished(); ++pass) platform::PumpMessages();
    return QDBusPendingReply<QDBusVariant>(pending).value().variant();
  };
  EXPECT_FALSE(property("CanSeek").toBool()) << "nothing plays";
  controls.status = MprisStatus::Playing;
  EXPECT_TRUE(property("CanSeek").toBool());
  controls.seekable = false;
  EXPECT_FALSE(property("CanSeek").toBool()) << "a copy heard while it grows";
  EXPECT_DOUBLE_EQ(property("Volume").toDouble(), 1.0);

  QDBusMessage set = QDBusMessage::createMethodCall(
      server->ServiceName(), QString::fromLatin1(MprisServer::kObjectPath),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
  // Set takes its value as a D-Bus variant, so the number is wrapped in QDBusVariant; a bare
  // double would give the call a different signature.
  set << QString::fromLatin1(kPlayer) << QStringLiteral("Volume")
      << QVariant::fromValue(QDBusVariant(0.25));
  QDBusPendingCall pending = client.asyncCall(set);
  for (int pass = 0; pass < 2000 && !pending.isFinished(); ++pass) platform::PumpMessages();
  // The reply and the signal are separate messages, so the end of the call does not mean the
  // change has been announced.
  for (int pass = 0; pass < 200 && changes.received.empty(); ++pass) platform::PumpMessages();
  EXPECT_FALSE(pending.isError()) << pending.error().message().toStdString();
  EXPECT_EQ(controls.calls, std::vector<std::string>{"SetVolume 0.250000"});
  EXPECT_DOUBLE_EQ(property("Volume").toDouble(), 0.25);
  ASSERT_FALSE(changes.received.empty());
  // The status was altered earlier without a signal, so an announcement here may carry more than
  // the volume. The test looks at Volume alone, in the latest one.
  EXPECT_DOUBLE_EQ(ChangedProperties(changes.received.back()).value(QStringLiteral("Volume")).toDouble(),
                   0.25);
}

}  // namespace

#include "AdaptorTest.moc"
