#include "mpris/MediaPlayer2Adaptor.h"

#include "mpris/MprisControls.h"
#include "mpris/MprisQueue.h"

MediaPlayer2Adaptor::MediaPlayer2Adaptor(QObject* root, MprisControls& controls)
    : QDBusAbstractAdaptor(root), controls_(controls) {}

QString MediaPlayer2Adaptor::Identity() const { return QStringLiteral("Lumbra"); }

QString MediaPlayer2Adaptor::DesktopEntry() const { return QStringLiteral("lumbra"); }

QStringList MediaPlayer2Adaptor::SupportedUriSchemes() const { return {}; }

QStringList MediaPlayer2Adaptor::SupportedMimeTypes() const { return {}; }

void MediaPlayer2Adaptor::Raise() {
  QueueOnWindowThread(controls_, [](MprisControls& controls) { controls.Raise(); });
}

void MediaPlayer2Adaptor::Quit() {
  QueueOnWindowThread(controls_, [](MprisControls& controls) { controls.Quit(); });
}
