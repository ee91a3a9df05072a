#include "platform/foundation/serialization/PropertyListGraph.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "platform/foundation/serialization/PropertyListLimits.h"
#include "platform/foundation/serialization/PropertyListUID.h"
#include "platform/foundation/serialization/XMLPropertyListValues.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/time/Date.h"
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

}  // namespace

bool PropertyListGraph::fail(std::string why) {
  problem_ = std::move(why);
  return false;
}

bool PropertyListGraph::invalid(const std::string& what) {
  return fail("Property list invalid for format: " + std::to_string(format_) + " (" + what + ")");
}

bool PropertyListGraph::build(const Id& top, PropertyListFormat format) {
  format_ = format;
  if (!reach(top)) return false;
  while (!stack_.empty()) {
    Frame& f = stack_.back();
    if (f.next < f.pending.size()) {
      const Id child = f.pending[f.next++];  // reach() may grow the stack under `f`
      if (!reach(child)) return false;
      continue;
    }
    const uint32_t node = f.node, height = f.height;
    const uint64_t nodes = f.nodes, bytes = f.bytes;
    stack_.pop_back();
    open_[node] = 0;
    height_[node] = height;
    treeNodes_[node] = nodes;
    treeBytes_[node] = bytes;
    fold(height, nodes, bytes);
  }
  return true;
}

bool PropertyListGraph::reach(const Id& object) {
  const size_t depth = stack_.size();
  if (!object) return invalid("property lists cannot contain objects of type 'nil'");
  if (auto found = numbers_.find(object.get()); found != numbers_.end()) {
    const uint32_t n = found->second;
    if (open_[n]) return invalid("an array or dictionary holds itself");
    if (depth + height_[n] > plist_limits::kMaxDepth) return fail("Too many nested arrays or dictionaries");
    nodes_[stack_.back().node].children.push_back(n);
    fold(height_[n], treeNodes_[n], treeBytes_[n]);
    return true;
  }
  if (depth > plist_limits::kMaxDepth) return fail("Too many nested arrays or dictionaries");

  Kind kind;
  uint64_t payload = 0;
  std::vector<Id> pending;
  if (auto s = dynamic_cast<const StringObject*>(object.get())) {
    kind = StringKind;
    payload = s->string().length();
    if (format_ == PropertyListXMLFormat) {
      if (std::string why = xmlUnwritable(s->string()); !why.empty()) return invalid(why);
    }
  } else if (dynamic_cast<const Number*>(object.get())) {
    kind = NumberKind;
  } else if (auto d = dynamic_cast<const Data*>(object.get())) {
    kind = DataKind;
    payload = d->length();
  } else if (auto date = dynamic_cast<const Date*>(object.get())) {
    kind = DateKind;
    const double interval = date->timeIntervalSinceReferenceDate();
    if (format_ == PropertyListXMLFormat && !xml_plist::dateFits(interval))
      return invalid(dateOutOfRange(interval));
  } else if (dynamic_cast<const PropertyListUID*>(object.get())) {
    kind = UIDKind;
  } else if (auto a = dynamic_cast<const Array*>(object.get())) {
    kind = ArrayKind;
    auto items = a->objects();
    pending.assign(items.begin(), items.end());
  } else if (auto dict = dynamic_cast<const Dictionary*>(object.get())) {
    kind = DictionaryKind;
    const Dictionary::KeysAndValues entries = dict->keysAndValues();
    pending.reserve(entries.size() * 2);
    for (const Id& key : entries.keys) {
      auto text = dynamic_cast<const StringObject*>(key.get());
      if (!text) return invalid("property lists cannot contain objects of type 'non-string key'");
      const String& s = text->string();
      if (std::find(s.data(), s.data() + s.length(), u'\0') != s.data() + s.length())
        return invalid("dictionary key holds a zero character");
      pending.push_back(key);
    }
    pending.insert(pending.end(), entries.values.begin(), entries.values.end());
  } else {
    return invalid("property lists cannot contain objects of type '" + object->className().utf8() + "'");
  }

  const auto n = static_cast<uint32_t>(nodes_.size());
  if (!stack_.empty()) nodes_[stack_.back().node].children.push_back(n);
  nodes_.push_back({object, kind, {}});
  numbers_[object.get()] = n;
  open_.push_back(kind == ArrayKind || kind == DictionaryKind);
  height_.push_back(0);
  treeNodes_.push_back(1);
  treeBytes_.push_back(payload);
  graphSize_ = saturatingAdd(graphSize_, saturatingAdd(1 + pending.size(), payload));
  if (!open_[n]) {
    fold(0, 1, payload);
    return true;
  }
  nodes_[n].children.reserve(pending.size());
  stack_.push_back({n, std::move(pending)});
  return true;
}

void PropertyListGraph::fold(uint32_t height, uint64_t nodes, uint64_t bytes) {
  if (stack_.empty()) return;
  Frame& parent = stack_.back();
  parent.height = std::max(parent.height, height + 1);
  parent.nodes = saturatingAdd(parent.nodes, nodes);
  parent.bytes = saturatingAdd(parent.bytes, bytes);
}

}  // namespace fd
