/*
 * One step of caption text scrolling: a left step drops one character, a right step reveals up to
 * two.
 */
#include "widgets/caption_scroll.h"

#include <algorithm>

namespace kadrion {

QString ScrollCaptionLeft(const QString& current) { return current.mid(1); }

QString ScrollCaptionRight(const QString& shown, const QString& current) {
  // Example: shown "abcdef", current "def": start 2, giving "bcdef".
  const qsizetype start = std::max<qsizetype>(shown.size() - current.size() - 1, 1);
  return shown.mid(start - 1, current.size() + 2);
}

}  // namespace kadrion
