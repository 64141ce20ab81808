/*
 * Keeps decoded pictures in least-recently-used order. entries_ is a list with the newest at the
 * front, and index_ maps each key to its list node, so lookup, moving a node to the front and
 * removal need no scan. Every insert and removal adjusts held_bytes_. Store and SetBudget then
 * hand it to Evict to compare against budget_.
 */
#include "picture/memory_cache.h"

#include <iterator>
#include <utility>

namespace kadrion {

std::optional<DecodedPicture> MemoryCache::Touch(const PictureKey& key) {
  const auto found = index_.find(key);
  if (found == index_.end()) return std::nullopt;
  // splice moves the node to the front without invalidating the iterator kept in index_.
  entries_.splice(entries_.begin(), entries_, found->second);
  return found->second->picture;
}

std::vector<PictureKey> MemoryCache::Store(const PictureKey& key, const DecodedPicture& picture) {
  // Storing a key again drops its old entry and bytes first, so held_bytes_ never counts one key
  // twice.
  if (const auto found = index_.find(key); found != index_.end()) {
    held_bytes_ -= found->second->bytes;
    entries_.erase(found->second);
    index_.erase(found);
  }
  entries_.push_front(Entry{key, picture, static_cast<int64_t>(picture.image.sizeInBytes())});
  index_.emplace(key, entries_.begin());
  held_bytes_ += entries_.front().bytes;
  return Evict();
}

std::vector<PictureKey> MemoryCache::SetBudget(int64_t bytes) {
  budget_ = std::max<int64_t>(0, bytes);
  return Evict();
}

void MemoryCache::Forget(uint64_t client, bool failed_only) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->key.client == client && (!failed_only || it->picture.failed)) {
      held_bytes_ -= it->bytes;
      index_.erase(it->key);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

std::vector<PictureKey> MemoryCache::Clear() {
  std::vector<PictureKey> gone;
  gone.reserve(entries_.size());
  for (const Entry& entry : entries_) gone.push_back(entry.key);
  entries_.clear();
  index_.clear();
  held_bytes_ = 0;
  return gone;
}

std::vector<PictureKey> MemoryCache::Evict() {
  std::vector<PictureKey> gone;
  // From the least recently used on; the newest and the pinned stay.
  auto it = entries_.end();
  // The walk stops before the first node, so the most recently used entry always stays. Pinned
  // entries are stepped over, so held_bytes_ may stay above budget_.
  while (held_bytes_ > budget_ && it != entries_.begin() && std::prev(it) != entries_.begin()) {
    --it;
    if (pinned_ && pinned_(it->key)) continue;
    gone.push_back(it->key);
    held_bytes_ -= it->bytes;
    index_.erase(it->key);
    // erase returns the node after the removed one, and the next --it steps back past it.
    it = entries_.erase(it);
  }
  return gone;
}

}  // namespace kadrion
