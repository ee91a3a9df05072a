#include "platform/foundation/serialization/PropertyListGraph.h"

#include <algorithm>
#include <cstdio>
#include <typeinfo>

#include "platform/foundation/serialization/PropertyListLimits.h"
#include "platform/foundation/serialization/PropertyListUID.h"
#include "platform/foundation/serialization/XMLPropertyListValues.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/time/Date.h"
#include "platform/foundation/values/DecimalNumber.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Number.h"

namespace fd {

using plist_limits::saturatingAdd;

namespace {

// Why XML cannot hold `s` (a character outside what XML 1.0 allows), or empty.
std::string xmlUnwritable(const String& s) {
  const char16_t* u = s.data();
  for (size_t i = 0; i < s.length(); ++i) {
    const char16_t c = u[i];
    if (c >= 0xd800 && c <= 0xdbff && i + 1 < s.length() && u[i + 1] >= 0xdc00 && u[i + 1] <= 0xdfff) {
      ++i;
      continue;
    }
    const bool allowed = c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c < 0xd800) || (c >= 0xe000 && c <= 0xfffd);
    if (!allowed) {
      char code[8];
      std::snprintf(code, sizeof code, "%04X", unsigned(c));
      return std::string("string holds U+") + code + " at " + std::to_string(i) + ", which XML cannot hold";
    }
  }
  return {};
}

std::string dateOutOfRange(double interval) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", interval);
  return std::string("date out of range: ") + text + " s from 2001; XML holds the years 0001 to 9999";
}

// Node numbers are found by address. Objects lie at regular strides, so every bit of the
// address is mixed into the slot's (a plain product would leave the stride's zero bits).
size_t slotFor(const Object* object, size_t mask) {
  uint64_t h = reinterpret_cast<uintptr_t>(object);
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return static_cast<size_t>(h) & mask;
}

// An object held by this one reference alone is reached once, from where it is held, so it
// needs no node number by identity: neither a second reference to it nor a way back to it (a
// container that holds itself is held by the container before it in the loop and by the way in,
// the top by its caller too) can be met. Only what is held more than once is looked up.
bool heldElsewhere(const Id& reference) { return reference.use_count() != 1; }

// The Kind of the object's class, or -1.
int8_t kindByClass(const Object& object) {
  if (dynamic_cast<const StringObject*>(&object)) return PropertyListGraph::StringKind;
  if (dynamic_cast<const DecimalNumber*>(&object)) return PropertyListGraph::DecimalNumberKind;
  if (dynamic_cast<const Number*>(&object)) return PropertyListGraph::NumberKind;
  if (dynamic_cast<const Data*>(&object)) return PropertyListGraph::DataKind;
  if (dynamic_cast<const Date*>(&object)) return PropertyListGraph::DateKind;
  if (dynamic_cast<const PropertyListUID*>(&object)) return PropertyListGraph::UIDKind;
  if (dynamic_cast<const Array*>(&object)) return PropertyListGraph::ArrayKind;
  if (dynamic_cast<const Dictionary*>(&object)) return PropertyListGraph::DictionaryKind;
  return -1;
}

constexpr uint64_t kNoSlot = UINT64_MAX;
constexpr size_t kLookAhead = 6;

}  // namespace

bool PropertyListGraph::fail(std::string why) {
  problem_ = std::move(why);
  return false;
}

bool PropertyListGraph::invalid(const std::string& what) {
  return fail("Property list invalid for format: " + std::to_string(format_) + " (" + what + ")");
}

int8_t PropertyListGraph::classify(const Object& object) {
  const std::type_info& type = typeid(object);
  for (const auto& [known, kind] : kinds_)
    if (known == &type) return kind;
  const int8_t kind = kindByClass(object);
  if (kinds_.size() < 64) kinds_.emplace_back(&type, kind);
  return kind;
}

PropertyListGraph::Kind PropertyListGraph::kindOf(const Object& object) const {
  const std::type_info& type = typeid(object);
  for (const auto& [known, kind] : kinds_)
    if (known == &type) return static_cast<Kind>(kind);
  return static_cast<Kind>(kindByClass(object));
}

Listing PropertyListGraph::contents(const Object& container, bool values) const {
  if (!copies_.empty()) {
    if (auto copy = copies_.find(&container); copy != copies_.end())
      return (values ? copy->second.second : copy->second.first).view();
  }
  if (kindOf(container) == ArrayKind) return Listing(static_cast<const Array&>(container).objects());
  const auto& dictionary = static_cast<const Dictionary&>(container);
  return values ? dictionary.values() : dictionary.keys();
}

PropertyListGraph::Slot& PropertyListGraph::slotOf(const Object* object) {
  const size_t mask = slots_.size() - 1;
  for (size_t at = slotFor(object, mask);; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.object == object || !slot.object) return slot;
  }
}

void PropertyListGraph::remember(Slot& empty, const Object* object, uint32_t node, uint32_t measure) {
  if ((used_ + 1) * 2 <= slots_.size()) {
    empty = {object, node, measure};
    ++used_;
    return;
  }
  // The table it grows from is kept for the next growth, so a document's tables are made once.
  spareSlots_.swap(slots_);
  slots_.assign(spareSlots_.size() * 2, Slot{});
  for (const Slot& slot : spareSlots_)
    if (slot.object) slotOf(slot.object) = slot;
  if (!tables_.kept()) std::pmr::vector<Slot>(spareSlots_.get_allocator()).swap(spareSlots_);
  slotOf(object) = {object, node, measure};
  ++used_;
}

inline void PropertyListGraph::lookAhead(const Id& later) {
  __builtin_prefetch(later.get());
  if (heldElsewhere(later)) __builtin_prefetch(&slots_[slotFor(later.get(), slots_.size() - 1)]);
}

bool PropertyListGraph::build(const Id& top, PropertyListFormat format) {
  top_ = top;
  format_ = format;
  numbered_ = format == PropertyListBinaryFormat;
  slots_.assign(1024, Slot{});
  if (!reach(top.get(), kNoSlot, true)) return false;
  while (!stack_.empty()) {
    Frame& f = stack_.back();
    if (f.next < f.total) {
      // Objects and their slots lie all over memory: ask for a later sibling's early, so that
      // its misses overlap with this one's work.
      if (const Id* later = f.at.ahead(kLookAhead)) lookAhead(*later);
      const size_t i = f.next;
      const Id& child = *f.at;
      f.advance();  // reach() may grow the stack over `f`
      if (!reach(child.get(), numbered_ ? nodes_[f.node].first + i : kNoSlot, heldElsewhere(child))) return false;
      continue;
    }
    close();
  }
  return true;
}

void PropertyListGraph::close() {
  Frame& f = stack_.back();
  Measure tree = f.tree;
  tree.open = false;
  if (f.measure != kNoMeasure) measures_[f.measure] = tree;
  // A thread-safe container's contents are a copy, which alone may hold its objects now, and
  // what a writer is to write of it.
  if (f.first.isCopy()) copies_.try_emplace(f.object, std::move(f.first), std::move(f.second));
  stack_.pop_back();
  fold(tree);
}


bool PropertyListGraph::reach(const Object* object, uint64_t slot, bool shared) {
  const size_t depth = stack_.size();
  if (!object) return invalid("property lists cannot contain objects of type 'nil'");
  Slot* found = shared ? &slotOf(object) : nullptr;
  if (found && found->object) {
    const Measure& tree = measures_[found->measure];
    if (tree.open) return invalid("an array or dictionary holds itself");
    if (depth + tree.height > plist_limits::kMaxDepth) return fail("Too many nested arrays or dictionaries");
    if (slot != kNoSlot) children_[slot] = found->node;
    fold(tree);
    return true;
  }
  if (depth > plist_limits::kMaxDepth) return fail("Too many nested arrays or dictionaries");

  const int8_t kind = classify(*object);
  uint64_t payload = 0;
  switch (kind) {
    case StringKind: {
      const String& s = static_cast<const StringObject*>(object)->string();
      payload = s.length();
      if (format_ == PropertyListXMLFormat) {
        if (std::string why = xmlUnwritable(s); !why.empty()) return invalid(why);
      }
      break;
    }
    case DataKind: payload = static_cast<const Data*>(object)->length(); break;
    case DateKind: {
      const double interval = static_cast<const Date*>(object)->timeIntervalSinceReferenceDate();
      if (format_ == PropertyListXMLFormat && !xml_plist::dateFits(interval)) return invalid(dateOutOfRange(interval));
      break;
    }
    case NumberKind:
    case DecimalNumberKind:
    case UIDKind: break;
    // Apart, so that the leaves, nearly every object reached, make no listings.
    case ArrayKind:
    case DictionaryKind: return open(object, slot, found, kind);
    default: return invalid("property lists cannot contain objects of type '" + object->className().utf8() + "'");
  }
  const Measure measure{1, payload, 0, false};
  if (!enter(object, slot, found, kind, 0, measure)) return false;
  fold(measure);
  return true;
}

bool PropertyListGraph::open(const Object* object, uint64_t slot, Slot* found, int8_t kind) {
  auto push = [&](Listing first, Listing second) {
    const size_t refs = first.size() + second.size();
    const Measure measure{1, 0, 0, true};
    if (!enter(object, slot, found, kind, refs, measure)) return false;
    const uint32_t n = numbered_ ? static_cast<uint32_t>(nodes_.size() - 1) : 0;
    const uint32_t m = found ? static_cast<uint32_t>(measures_.size() - 1) : kNoMeasure;
    const Frame& opened = stack_.emplace_back(object, n, m, std::move(first), std::move(second));
    for (size_t i = 0; i < kLookAhead; ++i)
      if (const Id* early = opened.at.ahead(i)) lookAhead(*early);
    return true;
  };
  if (kind == ArrayKind) return push(Listing(static_cast<const Array*>(object)->objects()), Listing());
  Dictionary::KeysAndValues entries = static_cast<const Dictionary*>(object)->keysAndValues();
  for (const Id& key : entries.keys) {
    if (!key || classify(*key) != StringKind)
      return invalid("property lists cannot contain objects of type 'non-string key'");
    const String& s = static_cast<const StringObject*>(key.get())->string();
    if (std::find(s.data(), s.data() + s.length(), u'\0') != s.data() + s.length())
      return invalid("dictionary key holds a zero character");
  }
  return push(std::move(entries.keys), std::move(entries.values));
}

bool PropertyListGraph::enter(const Object* object, uint64_t slot, Slot* found, int8_t kind, size_t refs,
                              const Measure& measure) {
  uint32_t n = 0;
  if (numbered_) {
    if (nodes_.size() >= UINT32_MAX) return fail("Property list holds too many objects");
    n = static_cast<uint32_t>(nodes_.size());
    if (slot != kNoSlot) children_[slot] = n;
    nodes_.push_back({object, children_.size(), static_cast<uint32_t>(refs), static_cast<Kind>(kind)});
    // Each child adds a node at most: room for them all at once, so that a long container's
    // nodes are not copied over and over as they come.
    if (nodes_.capacity() - nodes_.size() < refs) nodes_.reserve(std::max(nodes_.capacity() * 2, nodes_.size() + refs));
    children_.resize(children_.size() + refs);
  }
  // Only what is held more than once is looked up again, with what its tree holds.
  if (found) {
    const auto m = static_cast<uint32_t>(measures_.size());
    measures_.push_back(measure);
    remember(*found, object, n, m);  // nothing was added since `found` was looked up
  }
  graphSize_ = saturatingAdd(graphSize_, saturatingAdd(1 + refs, measure.bytes));
  return true;
}

void PropertyListGraph::fold(const Measure& child) {
  if (stack_.empty()) return;
  Measure& parent = stack_.back().tree;
  parent.height = std::max(parent.height, child.height + 1);
  parent.nodes = saturatingAdd(parent.nodes, child.nodes);
  parent.bytes = saturatingAdd(parent.bytes, child.bytes);
}

}  // namespace fd
