#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace kadrion::test {

// Whose reads BytesRead counts.
enum class Reader { kProcess, kThisThread };

// The bytes `reader` has read through read(2) and its kin so far, from the page cache or the disk
// (rchar of its /proc io file), or -1. The read of that file itself is counted after the figure.
inline qint64 BytesRead(Reader reader) {
  QFile io(reader == Reader::kProcess ? QStringLiteral("/proc/self/io")
                                      : QStringLiteral("/proc/thread-self/io"));
  if (!io.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : io.readAll().split('\n')) {
    if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
  }
  return -1;
}

}  // namespace kadrion::test
