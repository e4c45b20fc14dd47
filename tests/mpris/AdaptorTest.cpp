// The bus interface over a fake of the program's controls, called over a private session bus
// from a connection of its own, as another program would call it.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <string>
#include <vector>

#include "mpris/MprisControls.h"
#include "mpris/MprisServer.h"
#include "platform/Pump.h"
#include "tests/support/CaseName.h"

namespace {

class FakeControls : public MprisControls {
 public:
  void Play() override { Record("Play", MprisStatus::Playing); }
  void TogglePause() override {
    Record("TogglePause", status == MprisStatus::Playing ? MprisStatus::Paused : MprisStatus::Playing);
  }
  void Stop() override { Record("Stop", MprisStatus::Stopped); }
  void Next() override { Record("Next", status); }
  void Quit() override { Record("Quit", status); }
  void Raise() override { Record("Raise", status); }

  MprisStatus Status() const override { return status; }
  std::optional<MprisTrack> Track() const override {
    if (status == MprisStatus::Stopped) return std::nullopt;
    return MprisTrack{1, QStringLiteral("Первая"), QStringLiteral("file:///music/a.wav"), lengthUs};
  }
  qint64 PositionUs() const override { return 0; }

  void Record(const char* call, MprisStatus after) {
    calls.emplace_back(call);
    status = after;
    emit Changed();
  }

  std::vector<std::string> calls;
  MprisStatus status = MprisStatus::Stopped;
  qint64 lengthUs = 0;
};

const char* const kPlayer = "org.mpris.MediaPlayer2.Player";

// The PropertiesChanged signals a panel would receive.
class ChangeLog : public QObject {
  Q_OBJECT

 public slots:
  void Receive(const QDBusMessage& message) { received.push_back(message); }

 public:
  std::vector<QDBusMessage> received;
};

class AdaptorTest : public testing::Test {
 protected:
  void SetUp() override {
    server = MprisServer::Start(controls, QDBusConnection::sessionBus());
    ASSERT_NE(server, nullptr) << "needs a session bus";
    client.connect(server->ServiceName(), QString::fromLatin1(MprisServer::kObjectPath),
                   QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                   &changes, SLOT(Receive(QDBusMessage)));
  }
  void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("client")); }

  // Calls the method and pumps until its reply has come and what it queued has run.
  void Call(const QString& method) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        server->ServiceName(), QString::fromLatin1(MprisServer::kObjectPath),
        QString::fromLatin1(kPlayer), method);
    QDBusPendingCall pending = client.asyncCall(message);
    for (int pass = 0; pass < 2000 && !pending.isFinished(); ++pass) platform::PumpMessages();
    ASSERT_TRUE(pending.isFinished());
    EXPECT_FALSE(pending.isError()) << pending.error().message().toStdString();
    for (int pass = 0; pass < 20; ++pass) platform::PumpMessages();
  }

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

void PrintTo(const PressCase& c, std::ostream* out) { *out << c.label; }

class Press : public AdaptorTest, public testing::WithParamInterface<PressCase> {};

// The protocol's presses are idempotent where the transport's buttons toggle.
TEST_P(Press, ActsOnTheStateItFinds) {
  controls.status = GetParam().before;
  Call(QString::fromLatin1(GetParam().method));
  EXPECT_EQ(controls.calls, GetParam().calls);
}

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

QVariantMap ChangedProperties(const QDBusMessage& message) {
  return qdbus_cast<QVariantMap>(message.arguments().at(1));
}

// Panels follow the player by these signals: each change is announced once, with what changed.
TEST_F(AdaptorTest, EveryChangeIsAnnouncedWithWhatChanged) {
  Call(QStringLiteral("Play"));
  ASSERT_EQ(changes.received.size(), 1u);
  QVariantMap changed = ChangedProperties(changes.received[0]);
  EXPECT_EQ(changes.received[0].arguments().at(0).toString(), QString::fromLatin1(kPlayer));
  EXPECT_EQ(changed.value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
  const QVariantMap metadata = qdbus_cast<QVariantMap>(changed.value(QStringLiteral("Metadata")));
  EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Первая"));
  EXPECT_FALSE(metadata.contains(QStringLiteral("mpris:length"))) << "not known yet";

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
  for (int pass = 0; pass < 50; ++pass) platform::PumpMessages();
  EXPECT_EQ(changes.received.size(), 2u);
}

}  // namespace

#include "AdaptorTest.moc"
