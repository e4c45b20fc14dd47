#pragma once
// A copy source that holds the copy worker until the test lets it go, so a test can watch what
// happens while a copy runs without sleeping: the source is a FIFO, and the worker's open() of it
// waits for a writer.
#include <QString>

class BlockingSource {
 public:
  // Puts the FIFO at path, in place of any file there; false when it could not be made.
  bool MakeAt(const QString& path);
  const QString& Path() const { return path_; }

  // Lets the held copy go on: a writer comes and goes, so the copy reads the end of its source.
  // False while no copy has opened the source yet; true from the moment one was let go.
  bool Release();

 private:
  QString path_;
  bool released_ = false;
};
