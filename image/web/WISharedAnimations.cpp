#include "image/web/WISharedAnimations.h"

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

struct Table {
  std::mutex mutex;
  std::unordered_multimap<size_t, Entry> entries;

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
    std::lock_guard lock(shared.mutex);
    if (auto image = shared.find(key, *data, scale)) return image;
  }
  auto made = decode();
  if (!made) return nullptr;
  std::lock_guard lock(shared.mutex);
  if (auto image = shared.find(key, *data, scale)) return image;
  shared.sweep();
  shared.entries.emplace(key, Entry{data, scale, made});
  return made;
}

}  // namespace image
