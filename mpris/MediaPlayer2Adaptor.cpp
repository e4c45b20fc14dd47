#include "mpris/MediaPlayer2Adaptor.h"

#include <QMimeDatabase>
#include <QRegularExpression>

#include "mpris/MprisControls.h"
#include "mpris/MprisQueue.h"
#include "playlist/MusicTypes.h"

MediaPlayer2Adaptor::MediaPlayer2Adaptor(QObject* root, MprisControls& controls)
    : QDBusAbstractAdaptor(root), controls_(controls) {}

QString MediaPlayer2Adaptor::Identity() const { return QStringLiteral("Lumbra"); }

QString MediaPlayer2Adaptor::DesktopEntry() const { return QStringLiteral("lumbra"); }

// Files on this machine's disks, as the disk search adds them.
QStringList MediaPlayer2Adaptor::SupportedUriSchemes() const { return {QStringLiteral("file")}; }

// The sound types among the names the disk search offers, each under its aliases as well, so
// that a file manager that knows a type by another name still offers Lumbra for it.
QStringList MediaPlayer2Adaptor::SupportedMimeTypes() const {
  static const QStringList types = [] {
    const QMimeDatabase database;
    QStringList found;
    for (const QString& pattern : MusicFilePatterns()) {
      for (const QMimeType& type : database.mimeTypesForFileName(QStringLiteral("track") + pattern.mid(1)))
        found << type.name() << type.aliases();
    }
    found = found.filter(QRegularExpression(QStringLiteral("^audio/")));
    found.sort();
    found.removeDuplicates();
    return found;
  }();
  return types;
}

void MediaPlayer2Adaptor::Raise() {
  QueueOnWindowThread(controls_, [](MprisControls& controls) { controls.Raise(); });
}

void MediaPlayer2Adaptor::Quit() {
  QueueOnWindowThread(controls_, [](MprisControls& controls) { controls.Quit(); });
}
