#pragma once
// Records read from one document share their keys: a reader making many dictionaries keeps
// the last ones it made, by their key sequence (keys made once each compare by address), and
// lends their key tables to the next with the same keys rather than building one again.
#include <span>
#include <vector>

#include "platform/foundation/values/Dictionary.h"

namespace fd::detail {

class DictionaryShapes {
 public:
  /// A dictionary of `keys` (a repeated key keeps the last value) and `values`, mutable or not.
  Ref<Dictionary> make(std::span<const Id> keys, std::vector<Id> values, bool mutableContainer) {
    if (const Dictionary* model = find(keys)) {
      if (mutableContainer) return MutableDictionary::createWithKeysOf(*model, std::move(values));
      return Dictionary::createWithKeysOf(*model, std::move(values));
    }
    std::vector<Dictionary::Entry> entries;
    entries.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) entries.emplace_back(keys[i], std::move(values[i]));
    Ref<Dictionary> d =
        mutableContainer ? MutableDictionary::create(std::move(entries)) : Dictionary::create(std::move(entries));
    if (!keys.empty() && d->count() == keys.size()) slots_[slotOf(keys)] = d;
    return d;
  }

 private:
  const Dictionary* find(std::span<const Id> keys) const {
    if (keys.empty()) return nullptr;
    const Ref<Dictionary>& model = slots_[slotOf(keys)];
    if (!model || model->count() != keys.size()) return nullptr;
    const Listing modelKeys = model->keys();
    size_t i = 0;
    for (const Id& key : modelKeys)
      if (key.get() != keys[i++].get()) return nullptr;
    return model.get();
  }
  static size_t slotOf(std::span<const Id> keys) {
    uint64_t h = keys.size();
    for (const Id& k : keys) h = (h ^ reinterpret_cast<uintptr_t>(k.get())) * 0x9E3779B97F4A7C15ULL;
    return static_cast<size_t>(h >> 58);  // 64 slots
  }
  Ref<Dictionary> slots_[64];
};

}  // namespace fd::detail
