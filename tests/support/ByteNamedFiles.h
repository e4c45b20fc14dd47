#pragma once
// Qt removes a folder by the names it can read as text, so a file whose name is not valid UTF-8
// keeps it, and the test's temporary folder, on the disk. Removed by bytes, nothing is left.
#include <QFile>
#include <QString>

#include <filesystem>
#include <system_error>

inline void RemoveFolderByBytes(const QString& folder) {
  std::error_code ignored;
  std::filesystem::remove_all(QFile::encodeName(folder).toStdString(), ignored);
}
