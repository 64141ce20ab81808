#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace kadrion {

// A picture as one request got it: decoded at the size asked for, or the mark that the file could not
// be decoded (a cell then shows the fallback picture).
struct DecodedPicture {
  QImage image;  // exactly the size asked for (the natural size for a full-size request); null when failed
  QSize natural_size;  // the picture's real size; invalid when failed
  bool failed = false;
};

// What a kept picture is kept under: one client's id showing one file, scaled or at full size.
struct PictureKey {
  uint64_t client = 0;  // the DecodeClient's serial within its service
  int id = 0;           // the client's own id (a cell, an album, a picture number)
  QString path;
  bool full_size = false;

  friend bool operator<(const PictureKey& a, const PictureKey& b) {
    return std::tie(a.client, a.id, a.path, a.full_size) < std::tie(b.client, b.id, b.path, b.full_size);
  }
  friend bool operator==(const PictureKey& a, const PictureKey& b) {
    return std::tie(a.client, a.id, a.path, a.full_size) == std::tie(b.client, b.id, b.path, b.full_size);
  }
};

// The decoded pictures kept in memory within a budget of bytes: when a new one goes over it, the
// least recently used go first. The newest picture, and those `pinned` names (what is on a screen),
// stay even when they alone are over the budget. Each call returns the keys it let go of, so that
// the caller can tell their users. Plain bookkeeping: used from one thread.
class MemoryCache {
 public:
  using Pinned = std::function<bool(const PictureKey&)>;

  explicit MemoryCache(int64_t budget, Pinned pinned = {}) : budget_(budget), pinned_(std::move(pinned)) {}

  int64_t Budget() const { return budget_; }
  int64_t HeldBytes() const { return held_bytes_; }
  size_t Count() const { return index_.size(); }

  // The kept picture, now the most recently used.
  std::optional<DecodedPicture> Touch(const PictureKey& key);
  bool Holds(const PictureKey& key) const { return index_.count(key) != 0; }

  // Keeps `picture` as the most recently used (replacing what `key` held), then keeps to the budget.
  std::vector<PictureKey> Store(const PictureKey& key, const DecodedPicture& picture);
  std::vector<PictureKey> SetBudget(int64_t bytes);
  // Forgets the client's pictures (only those that failed with `failed_only`), without telling.
  void Forget(uint64_t client, bool failed_only);
  // Lets go of every picture.
  std::vector<PictureKey> Clear();

 private:
  struct Entry {
    PictureKey key;
    DecodedPicture picture;
    int64_t bytes = 0;
  };
  std::vector<PictureKey> Evict();

  int64_t budget_;
  Pinned pinned_;
  int64_t held_bytes_ = 0;
  std::list<Entry> entries_;  // most recently used first
  std::map<PictureKey, std::list<Entry>::iterator> index_;
};

}  // namespace kadrion
