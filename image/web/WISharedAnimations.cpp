#include "image/web/WISharedAnimations.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace image {

namespace {

struct Entry {
  Ref<fd::Data> data;  // the encoded bytes, small beside the frames; compared in full
  double scale;
  Weak<gfx::Image> image;
};

// Bytes being decoded now, by the caller that decodes them.
struct Decoding {
  size_t key;
  const fd::Data* data;
  double scale;
};

struct Table {
  std::mutex mutex;
  std::unordered_multimap<size_t, Entry> entries;
  std::vector<Decoding> decoding;
  std::condition_variable decoded;

  // Under the lock.
  bool beingDecoded(size_t key, const fd::Data& data, double scale) const {
    for (const Decoding& d : decoding)
      if (d.key == key && d.scale == scale && d.data->length() == data.length() &&
          std::memcmp(d.data->bytes(), data.bytes(), data.length()) == 0)
        return true;
    return false;
  }

  // Under the lock. Entries whose image has gone are dropped on the way.
  Ref<gfx::Image> find(size_t key, const fd::Data& data, double scale) {
    auto [first, last] = entries.equal_range(key);
    for (auto it = first; it != last;) {
      auto image = it->second.image.lock();
      if (!image) {
        it = entries.erase(it);
        continue;
      }
      const fd::Data& held = *it->second.data;
      if (it->second.scale == scale && held.length() == data.length() &&
          std::memcmp(held.bytes(), data.bytes(), data.length()) == 0)
        return image;
      ++it;
    }
    return nullptr;
  }

  // Under the lock: images gone since, anywhere, leave with their bytes, so the table never
  // holds more than the live animations' encoded data.
  void sweep() {
    for (auto it = entries.begin(); it != entries.end();) it = it->second.image.expired() ? entries.erase(it) : ++it;
  }
};

Table& table() {
  static auto* shared = new Table();  // images may outlive static destruction
  return *shared;
}

}  // namespace

Ref<gfx::Image> wi_sharedAnimation(const Ref<fd::Data>& data, double scale,
                                   const std::function<Ref<gfx::Image>()>& decode) {
  if (!data) return decode();
  const size_t key = std::hash<std::string_view>()(
      std::string_view(reinterpret_cast<const char*>(data->bytes()), data->length()));
  auto& shared = table();
  {
    std::unique_lock lock(shared.mutex);
    // Many rows of one picture finish their downloads together: one decodes, the rest wait
    // for it rather than each holding a decoding of its own at once.
    shared.decoded.wait(lock, [&] { return !shared.beingDecoded(key, *data, scale); });
    if (auto image = shared.find(key, *data, scale)) return image;
    shared.decoding.push_back(Decoding{key, data.get(), scale});
  }
  // However decoding ends, the waiters hear of it, and a made image is in the table first.
  struct Finish {
    Table& shared;
    const Ref<fd::Data>& data;
    size_t key;
    double scale;
    Ref<gfx::Image> made;
    ~Finish() {
      std::lock_guard lock(shared.mutex);
      for (auto it = shared.decoding.begin(); it != shared.decoding.end(); ++it)
        if (it->data == data.get() && it->key == key && it->scale == scale) {
          shared.decoding.erase(it);
          break;
        }
      if (made) {
        shared.sweep();
        shared.entries.emplace(key, Entry{data, scale, made});
      }
      shared.decoded.notify_all();
    }
  };
  Ref<gfx::Image> made;
  {
    Finish finish{shared, data, key, scale, nullptr};
    finish.made = decode();
    made = finish.made;
  }
  return made;
}

}  // namespace image
