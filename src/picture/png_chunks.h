#pragma once

// What the bytes of a small PNG (a thumbnail) say before their pixels are decoded, read with caps that
// keep a hostile file from making us, or libpng, allocate much.

#include <QByteArrayView>
#include <QHash>
#include <QSize>
#include <QString>
#include <optional>

namespace kadrion::png_chunks {

// The bytes of the IEND chunk that ends every whole PNG; a file shorter than this is no PNG.
inline constexpr qsizetype kEndBytes = 12;

// The size the IHDR of `bytes` gives when they are a whole PNG that holds no more than a thumbnail
// does: the signature, every chunk within the bytes, IEND at their end, at most a thumbnail's chunks
// besides its pixels, no compressed chunk larger than a thumbnail's texts, and no side over
// `max_side`. An invalid size otherwise.
QSize PlainSize(QByteArrayView bytes, int max_side);

// The texts of the chunks before the pixels of bytes PlainSize passed, read by libpng without the
// pixels; none when libpng refuses them.
std::optional<QHash<QString, QString>> LeadingTexts(QByteArrayView bytes, int max_side);

}  // namespace kadrion::png_chunks
