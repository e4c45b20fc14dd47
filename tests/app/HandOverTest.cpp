// A later start hands its list to the Lumbra that holds the session's name: here a stand-in
// holder on the same bus, on a thread of its own, that answers late or never.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <memory>

#include "app/SessionInstance.h"

namespace {

constexpr const char* kObjectPath = "/org/tolvane/Lumbra/Session";

class LateHolder : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.tolvane.Lumbra.Session")

 public:
  explicit LateHolder(int answerAfterMs) : answerAfterMs_(answerAfterMs) {}

  std::atomic<int> calls{0};

 public slots:
  Q_SCRIPTABLE void OpenList(const QByteArray&) {
    ++calls;
    setDelayedReply(true);
    if (answerAfterMs_ < 0) return;  // frozen: never answers
    const QDBusMessage reply = message().createReply();
    QDBusConnection bus = connection();
    QTimer::singleShot(answerAfterMs_, this, [bus, reply]() mutable { bus.send(reply); });
  }

 private:
  const int answerAfterMs_;
};

class HandOver : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) << "needs a session bus";
    ASSERT_TRUE(runtime.isValid());
  }

  void TearDown() override {
    if (holder) {
      QMetaObject::invokeMethod(holder.get(), [this] { holderBus->unregisterService(Name()); },
                                Qt::BlockingQueuedConnection);
      holderThread.quit();
      holderThread.wait();
      holder.reset();
    }
    if (holderBus) QDBusConnection::disconnectFromBus(QStringLiteral("holder"));
  }

  QString Name() const { return SessionInstance::ServiceName(runtime.path()); }

  // The session's name taken by a holder whose answers take answerAfterMs (-1: never).
  void HoldTheName(int answerAfterMs) {
    holderBus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("holder")));
    ASSERT_TRUE(holderBus->isConnected());
    holder = std::make_unique<LateHolder>(answerAfterMs);
    holder->moveToThread(&holderThread);
    holderThread.start();
    ASSERT_TRUE(holderBus->registerObject(QString::fromLatin1(kObjectPath), holder.get(),
                                          QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(holderBus->registerService(Name()));
  }

  SessionInstance::Start Claim() {
    std::unique_ptr<SessionInstance> held;
    return SessionInstance::Claim(QDBusConnection::sessionBus(), runtime.path(),
                                  QByteArray("/music/list.lmb"), held);
  }

  QTemporaryDir runtime;
  std::unique_ptr<QDBusConnection> holderBus;
  std::unique_ptr<LateHolder> holder;
  QThread holderThread;
};

// A Lumbra busy for a few seconds (a long list opening, a slow disk) still takes the list.
TEST_F(HandOver, AHolderThatAnswersAfterSomeSecondsGetsTheList) {
  HoldTheName(5000);
  EXPECT_EQ(Claim(), SessionInstance::Start::HandedOver);
  EXPECT_EQ(holder->calls, 1);
}

// A frozen holder is asked once: asking again would only keep the user waiting as long again.
TEST_F(HandOver, AFrozenHolderIsAskedOnceAndGivenUpOn) {
  HoldTheName(-1);
  EXPECT_EQ(Claim(), SessionInstance::Start::NoAnswer);
  EXPECT_EQ(holder->calls, 1);
}

}  // namespace

#include "HandOverTest.moc"
