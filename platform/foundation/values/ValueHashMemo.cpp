#include "platform/foundation/values/ValueHashMemo.h"

#include <unordered_map>

namespace fd::detail {

namespace {

// Short values cost less to read than to look up.
constexpr size_t kRememberedLength = 128;

struct Remembered {
  size_t hash;
  size_t length;
  Id keep;  // so that no other value takes the address while the memo lives
};

using Table = std::unordered_map<const Object*, Remembered>;

Table*& activeTable() {
  thread_local Table* table = nullptr;
  return table;
}

}  // namespace

ValueHashMemo::ValueHashMemo() {
  if (activeTable()) return;
  auto* table = new Table();
  activeTable() = table;
  table_ = table;
}

ValueHashMemo::~ValueHashMemo() {
  if (!table_) return;
  activeTable() = nullptr;
  delete static_cast<Table*>(table_);
}

size_t rememberedHash(const Object& value, size_t length, size_t (*read)(const Object&)) {
  Table* table = activeTable();
  if (!table || length < kRememberedLength) return read(value);
  auto at = table->find(&value);
  if (at != table->end() && at->second.length == length) return at->second.hash;
  const size_t h = read(value);
  Id keep = std::const_pointer_cast<Object>(value.weak_from_this().lock());
  if (keep) (*table)[&value] = Remembered{h, length, std::move(keep)};
  return h;
}

bool hashRemembered(const Object& value, size_t length) {
  Table* table = activeTable();
  if (!table || length < kRememberedLength) return false;
  auto at = table->find(&value);
  return at != table->end() && at->second.length == length;
}

}  // namespace fd::detail
