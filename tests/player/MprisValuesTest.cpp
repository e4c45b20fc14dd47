// The parts of the bus-protocol backend that need no player: the address a file is opened by,
// what is read of a track's description, which backend a player program gets, and a link with
// no session bus to reach a player over.
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "state/GlobalState.h"
#include "platform/MessageBox.h"
#include "playback/PlayerHost.h"
#include "tests/support/BusPlayer.h"
#include "tests/support/CaseName.h"
#include "player/ChosenPlayer.h"
#include "player/MprisPlayer.h"
#include "player/PlayerProgram.h"
#include "player/PlayerDiscovery.h"

namespace {

struct UriCase {
  const char* label;
  const char* path;
  const char* uri;
};

void PrintTo(const UriCase& c, std::ostream* out) { *out << c.label; }

class FileUri : public testing::TestWithParam<UriCase> {};

// A character left as it is in the address would be read as part of its syntax: "#" begins a
// fragment, "?" a query, "%" an escape; the player would open another file or none.
TEST_P(FileUri, NamesExactlyThatFile) {
  const QString uri = MprisPlayer::FileUri(GetParam().path);
  EXPECT_EQ(uri.toStdString(), GetParam().uri);
  EXPECT_EQ(QUrl(uri, QUrl::StrictMode).toLocalFile().toStdString(), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FileUri,
    testing::Values(
        UriCase{"Plain", "/music/a.wav", "file:///music/a.wav"},
        UriCase{"Spaces", "/music/My Song.wav", "file:///music/My%20Song.wav"},
        UriCase{"Cyrillic", "/музыка/трек.mp3",
                "file:///%D0%BC%D1%83%D0%B7%D1%8B%D0%BA%D0%B0/%D1%82%D1%80%D0%B5%D0%BA.mp3"},
        UriCase{"FragmentAndQuery", "/a/#1?.wav", "file:///a/%231%3F.wav"},
        UriCase{"Percent", "/a/100%25 off.wav", "file:///a/100%2525%20off.wav"},
        UriCase{"Brackets", "/a/[live] {b}.wav", "file:///a/%5Blive%5D%20%7Bb%7D.wav"},
        UriCase{"Delimiters", "/a/b&c;d=e'f(g)+h,i:j@k!.wav",
                "file:///a/b%26c%3Bd%3De%27f%28g%29%2Bh%2Ci%3Aj%40k%21.wav"}),
    CaseName());

struct MetadataCase {
  const char* label;
  QVariantMap metadata;
  MprisTrackInfo expected;
};

void PrintTo(const MetadataCase& c, std::ostream* out) { *out << c.label; }

class TrackInfo : public testing::TestWithParam<MetadataCase> {};

TEST_P(TrackInfo, IsReadAsThePlayerMeantIt) {
  const MprisTrackInfo read = MprisPlayer::ReadTrackInfo(GetParam().metadata);
  EXPECT_EQ(read.trackId, GetParam().expected.trackId);
  EXPECT_EQ(read.lengthUs, GetParam().expected.lengthUs);
  EXPECT_EQ(read.named, GetParam().expected.named);
  EXPECT_EQ(read.file, GetParam().expected.file);
}

const QString kId = QStringLiteral("mpris:trackid");
const QString kLength = QStringLiteral("mpris:length");
const QString kUrl = QStringLiteral("xesam:url");
const QString kTitle = QStringLiteral("xesam:title");

QVariant Path(const char* path) { return QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(path))); }

INSTANTIATE_TEST_SUITE_P(
    Players, TrackInfo,
    testing::Values(
        MetadataCase{"Empty", {}, {QString(), 0, false, QString()}},
        MetadataCase{"Full",
                     {{kId, Path("/0")}, {kLength, qlonglong(5'000'000)}, {kUrl, "file:///a.wav"}},
                     {QStringLiteral("/0"), 5'000'000, true, QStringLiteral("/a.wav")}},
        // The file as the address names it, however the player escaped it.
        MetadataCase{"EscapedAsGiven", {{kUrl, "file:///a/My%20Song%20%231.wav"}},
                     {QString(), 0, true, QStringLiteral("/a/My Song #1.wav")}},
        MetadataCase{"EscapedOtherwise", {{kUrl, "file:///%d0%bc/[live] b.wav"}},
                     {QString(), 0, true, QStringLiteral("/м/[live] b.wav")}},
        MetadataCase{"NotAFile", {{kUrl, "https://radio.example/a.mp3"}},
                     {QString(), 0, true, QString()}},
        // The protocol's own word for "no track" names none.
        MetadataCase{"NoTrack",
                     {{kId, Path("/org/mpris/MediaPlayer2/TrackList/NoTrack")}},
                     {QString(), 0, false, QString()}},
        // What mpv's plugin says with no file loaded: an identity, but no track to speak of.
        MetadataCase{"IdentityAlone", {{kId, Path("/noplaylist")}},
                     {QStringLiteral("/noplaylist"), 0, false, QString()}},
        MetadataCase{"IdAsText", {{kId, QStringLiteral("/track/7")}, {kTitle, "Вторая"}},
                     {QStringLiteral("/track/7"), 0, true, QString()}},
        MetadataCase{"LengthUnsigned", {{kLength, qulonglong(120'000'000)}}, {QString(), 120'000'000, true, QString()}},
        MetadataCase{"LengthInt32", {{kLength, 2'000'000}}, {QString(), 2'000'000, true, QString()}},
        MetadataCase{"LengthDouble", {{kLength, 7.5e6}}, {QString(), 7'500'000, true, QString()}},
        MetadataCase{"LengthNegative", {{kLength, qlonglong(-1)}}, {QString(), 0, false, QString()}},
        MetadataCase{"LengthNotANumber", {{kLength, QStringLiteral("long")}, {kUrl, "file:///a.wav"}},
                     {QString(), 0, true, QStringLiteral("/a.wav")}}),
    CaseName());

struct ProgramCase {
  const char* program;
  bool mpv;
};

void PrintTo(const ProgramCase& c, std::ostream* out) { *out << (*c.program ? c.program : "empty"); }

class ProgramBackend : public testing::TestWithParam<ProgramCase> {};

// mpv keeps its own socket backend; every other program is reached over the bus.
TEST_P(ProgramBackend, IsMpvOnlyForAProgramNamedMpv) {
  EXPECT_EQ(IsMpvProgram(GetParam().program), GetParam().mpv);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ProgramBackend,
    testing::Values(ProgramCase{"mpv", true}, ProgramCase{"/usr/bin/mpv", true},
                    ProgramCase{"/opt/mpv/bin/mpv", true}, ProgramCase{"/home/me/mpv/player", false},
                    ProgramCase{"/usr/bin/mpv.sh", false}, ProgramCase{"/usr/bin/mpv-wrapper", false},
                    ProgramCase{"/usr/bin/MPV", false}, ProgramCase{"vlc", false},
                    ProgramCase{"/usr/bin/audacious", false}, ProgramCase{"", false}),
    CaseName());

// A connection that reaches no bus, as a session without one gives.
QDBusConnection NoBus() {
  return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/lumbra-no-bus"),
                                       QStringLiteral("no-bus"));
}

TEST(NoSessionBus, NoPlayerIsStartedOrFoundAndEveryCallYieldsNothing) {
  QDBusConnection bus = NoBus();
  ASSERT_FALSE(bus.isConnected());
  QTemporaryDir folder;
  MprisPlayer link(bus);
  EXPECT_FALSE(link.MayBeFound());
  EXPECT_LE(link.Launch(WriteBusPlayerScript(folder.path()), folder.path().toStdString()), 32);
  EXPECT_FALSE(link.MayBeFound()) << "a player was started that could never be found";
  EXPECT_EQ(link.FindWindow(), 0);
  link.AddFile(1, "/music/a.wav");
  link.StartPlay(1);
  EXPECT_EQ(link.IsPlaying(1), 0);
  EXPECT_EQ(link.PositionMs(1), 0);
  EXPECT_EQ(link.Version(1), std::nullopt);
  EXPECT_TRUE(link.IsGone(1));
}

// Through the program's own link: the search ends at once and the user is told once.
TEST(NoSessionBus, ConnectingToAPlayerOtherThanMpvFailsAndSaysSo) {
  QTemporaryDir folder;
  Global.Settings.PlayerPath = WriteBusPlayerScript(folder.path());
  Global.PlayerInUse = 0;
  Global.PlayerMissing = 0;
  std::vector<platform::MessageBoxRequest> boxes;
  platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& box) {
    boxes.push_back(box);
    return platform::AnswerOk;
  });
  SetPlayerChoice(std::make_unique<ChosenPlayer>([] { return Global.Settings.PlayerPath; }, NoBus()));

  EXPECT_FALSE(KeepPlayerConnection(ConnectPlayer(PlayerHost())));
  EXPECT_EQ(Global.PlayerInUse, 0);
  EXPECT_EQ(Global.PlayerMissing, 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, LaunchFailureText(kLaunchFailed));
  EXPECT_FALSE(Player().MayBeFound());

  SetPlayer(nullptr);
  platform::SetMessageBoxHandler({});
}

}  // namespace
