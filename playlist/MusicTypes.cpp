/*
 * Builds the file dialog patterns and the name lookup set from one table of types, so a type added
 * there reaches both. Each is made on first use and then kept as a function static. C++ lets only
 * one thread construct such a static while others wait, which matters because m3u entries are
 * tested from several threads at once.
 */
#include "playlist/MusicTypes.h"

#include <QSet>

// The types the first versions took, then what collections hold today and mpv plays: lossless
// (flac, ape, wv, tta, aiff, DSD), the Ogg family, the MP4 family, Windows Media, Matroska audio.
const QStringList& MusicFileTypes() {
  static const QStringList types = {
      QStringLiteral("mid"),  QStringLiteral("mp3"),  QStringLiteral("mp2"),  QStringLiteral("mpg"),
      QStringLiteral("voc"),  QStringLiteral("wav"),  QStringLiteral("cda"),  QStringLiteral("it"),
      QStringLiteral("xm"),   QStringLiteral("s3m"),  QStringLiteral("stm"),  QStringLiteral("mod"),
      QStringLiteral("dsm"),  QStringLiteral("med"),  QStringLiteral("far"),  QStringLiteral("ult"),
      QStringLiteral("mtm"),  QStringLiteral("669"),  QStringLiteral("m3u"),  QStringLiteral("pls"),
      QStringLiteral("asx"),  QStringLiteral("vvs"),  QStringLiteral("flac"), QStringLiteral("ogg"),
      QStringLiteral("oga"),  QStringLiteral("opus"), QStringLiteral("spx"),  QStringLiteral("m4a"),
      QStringLiteral("m4b"),  QStringLiteral("aac"),  QStringLiteral("wma"),  QStringLiteral("ape"),
      QStringLiteral("wv"),   QStringLiteral("tta"),  QStringLiteral("mka"),  QStringLiteral("mpc"),
      QStringLiteral("aif"),  QStringLiteral("aiff"), QStringLiteral("aifc"), QStringLiteral("dsf"),
      QStringLiteral("dff"),  QStringLiteral("ac3"),  QStringLiteral("dts"),  QStringLiteral("au"),
      QStringLiteral("w64"),  QStringLiteral("caf"),
  };
  return types;
}

const QStringList& MusicFilePatterns() {
  static const QStringList patterns = [] {
    QStringList made;
    for (const QString& type : MusicFileTypes()) made << QStringLiteral("*.") + type;
    return made;
  }();
  return patterns;
}

bool IsMusicFileName(const QString& path) {
  // The lookup lowers the case of the name's ending only, so an upper-case entry in the table
  // would never match.
  static const QSet<QString> types(MusicFileTypes().begin(), MusicFileTypes().end());
  const qsizetype dot = path.lastIndexOf('.');
  // A slash after the last dot means the dot belongs to a folder: in "/a.mp3/song" the dot is at 2
  // and a slash follows at 6, so the name has no type.
  if (dot < 0 || path.indexOf('/', dot) >= 0) return false;
  return types.contains(path.sliced(dot + 1).toLower());
}
