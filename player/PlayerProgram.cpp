/*
 * Turns the configured player program, the files for it and the extra arguments from the
 * environment into the form a start needs.
 */
#include "player/PlayerProgram.h"

#include <QDir>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstdlib>

bool IsMpvProgram(const std::string& program) {
  const std::size_t slash = program.rfind('/');
  // In "/usr/bin/mpv" the last slash is at 8, so the text from 9 on is compared; without a slash
  // the whole name is.
  return program.substr(slash == std::string::npos ? 0 : slash + 1) == "mpv";
}

std::string ResolveProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const QString found = QStandardPaths::findExecutable(QString::fromStdString(program));
  return found.isEmpty() ? program : found.toStdString();
}

std::string InstalledMpv() { return QStandardPaths::findExecutable("mpv").toStdString(); }

std::string PlayerFilePath(const std::string& path) {
  return QDir::current().absoluteFilePath(QString::fromStdString(path)).toStdString();
}

std::vector<std::string> ExtraPlayerArguments() {
  std::vector<std::string> words;
  const char* extra = std::getenv("LUMBRA_PLAYER_ARGS");
  if (extra == nullptr) return words;
  // Cut at spaces alone, quotes having no meaning: "--a  --b" gives two words, the double space no
  // empty one.
  for (const QString& word : QString::fromUtf8(extra).split(' ', Qt::SkipEmptyParts))
    words.push_back(word.toStdString());
  return words;
}
