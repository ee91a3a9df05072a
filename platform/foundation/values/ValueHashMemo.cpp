/*
 * Keeps hashes of long mutable values, keyed by object address, in a table that exists per thread
 * only while the outermost ValueHashMemo on that thread lives. A value enters the table only
 * through mayKeepHashOf, which also stores a copy of its Id. rememberedHash then reads a marked
 * value once and reuses that hash until the value's change count moves. Unmarked, short or
 * untracked values are read on every call. Nested memos find the table already set, own nothing
 * and leave it alone when they end.
 */
#include "platform/foundation/values/ValueHashMemo.h"

#include <unordered_map>

#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Data.h"

namespace fd::detail {

namespace {

// Short values cost less to read than to look up.
constexpr size_t kRememberedLength = 128;

// One marked value. `known` stays false until its first hash is read, so marking alone stores no
// hash.
struct Remembered {
  Id keep;  // so that no other value takes the address while the memo lives
  bool known = false;
  size_t hash = 0;
  uint64_t changes = 0;  // the value's count of changes when `hash` was taken
};

using Table = std::unordered_map<const Object*, Remembered>;

// Returns the thread-local pointer by reference so the outermost memo can install it and clear it.
Table*& activeTable() {
  thread_local Table* table = nullptr;
  return table;
}

}  // namespace

ValueHashMemo::ValueHashMemo() {
  // An inner memo keeps table_ null, so its destructor neither clears the pointer nor deletes the
  // outer table.
  if (activeTable()) return;
  auto* table = new Table();
  activeTable() = table;
  table_ = table;
}

ValueHashMemo::~ValueHashMemo() {
  if (!table_) return;
  // The pointer is cleared before the table is deleted, so no later call on this thread finds a
  // freed table.
  activeTable() = nullptr;
  delete static_cast<Table*>(table_);
}

void mayKeepHashOf(const Id& value, size_t length) {
  Table* table = activeTable();
  // try_emplace leaves an existing entry as it is, so marking a value a second time keeps any hash
  // already read for it.
  if (!table || !value || length < kRememberedLength) return;
  table->try_emplace(value.get(), Remembered{value});
}

size_t rememberedHash(const Object& value, size_t length, uint64_t changes, size_t (*read)(const Object&)) {
  Table* table = activeTable();
  if (!table || length < kRememberedLength || changes == kUntrackedChanges) return read(value);
  auto at = table->find(&value);
  if (at == table->end()) return read(value);
  Remembered& r = at->second;
  // A hash is read again when none is kept yet or the count differs. For example, one taken at 3
  // changes is read again when the value reports 4, and the entry then records 4.
  if (!r.known || r.changes != changes) {
    r.hash = read(value);
    r.changes = changes;
    r.known = true;
  }
  return r.hash;
}

bool hashRemembered(const Object& value) {
  Table* table = activeTable();
  if (!table) return false;
  size_t length = 0;
  uint64_t changes = kUntrackedChanges;
  if (auto* text = dynamic_cast<const MutableStringObject*>(&value)) {
    length = text->length();
    changes = text->changes();
  } else if (auto* data = dynamic_cast<const MutableData*>(&value)) {
    length = data->length();
    changes = data->changes();
  }
  // Only MutableStringObject and MutableData are recognised. Any other object keeps length 0 and
  // kUntrackedChanges, so it never counts as remembered.
  if (length < kRememberedLength || changes == kUntrackedChanges) return false;
  auto at = table->find(&value);
  return at != table->end() && at->second.known && at->second.changes == changes;
}

}  // namespace fd::detail
