#pragma once

#include <QString>

namespace kadrion {

// One tick of a left text-scroll button: the edit's text without its first character.
QString ScrollCaptionLeft(const QString& current);

// One tick of a right text-scroll button: `shown` (the text as loaded) from 1-based position
// Ls - Lc - 1, at most Lc + 2 characters, Ls and Lc the lengths of the shown and current texts.
// A start below 1 counts as 1, so the full text comes back when nothing is hidden.
QString ScrollCaptionRight(const QString& shown, const QString& current);

}  // namespace kadrion
