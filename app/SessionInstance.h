#pragma once
// One Lumbra per desktop session: the first start holds a name of its own on the session bus,
// one for each folder its player's socket lives in (the session's runtime folder), and a lock in
// that folder; a later start hands its list file to that one instead of starting beside it, where
// both would drive the one player at that socket: over the bus, or where the folder is shared by
// a Lumbra on another bus (or none), over a socket in the folder.
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "platform/FileLock.h"

class QLocalServer;
class QLocalSocket;

class SessionInstance : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.tolvane.Lumbra.Session")

 public:
  enum class Start {
    Alone,       // no session bus: this start holds the runtime folder and goes on
    First,       // this start holds the session's name and goes on
    HandedOver,  // the running Lumbra took the list (or was raised): this start ends
    NoAnswer,    // a Lumbra holds the name but did not answer
  };

  // What the running Lumbra does for a later start.
  struct Requests {
    std::function<void(const QByteArray& listFile)> openList;
    std::function<void()> raise;
  };

  // Takes the session's name for the runtime folder runtimeFolder, or hands listFile (an absolute
  // path, the system's bytes; empty for none) to the Lumbra that holds it. held receives the instance to keep for as
  // long as this program runs when the start is First.
  static Start Claim(QDBusConnection bus, const QString& runtimeFolder, const QByteArray& listFile,
                     std::unique_ptr<SessionInstance>& held);
  ~SessionInstance() override;

  // From now on requests are carried out; those that came before (while the window was still
  // being made) are carried out now.
  void Serve(Requests requests);

  // The bus name for a runtime folder.
  static QString ServiceName(const QString& runtimeFolder);

 public slots:
  Q_SCRIPTABLE void Raise();
  // Bytes, not a string: a file's name need not be valid text.
  Q_SCRIPTABLE void OpenList(const QByteArray& listFile);

 private:
  SessionInstance(QDBusConnection bus, QString serviceName);
  bool Register();
  // Takes the runtime folder's lock for instance, which is then held and the start is taken, or
  // hands over to the lock's holder.
  static Start TakeFolder(std::unique_ptr<SessionInstance> instance, const QString& runtimeFolder,
                          const QByteArray& listFile, std::unique_ptr<SessionInstance>& held,
                          Start taken);
  void Listen(const QString& path);
  void TakeConnections();
  void ReadRequest(QLocalSocket& caller);
  static bool HandOver(QDBusConnection& bus, const QString& serviceName, const QByteArray& listFile);

  QDBusConnection bus_;
  QString serviceName_;
  bool registered_ = false;
  Requests requests_;
  bool serving_ = false;
  bool raiseWaits_ = false;
  QByteArray listWaits_;
  std::optional<platform::FileLock> folderLock_;
  QLocalServer* server_ = nullptr;
};
