#pragma once
// Documents whose pages link to each other through a class built from what it decodes, and
// holders whose members name them back and are hashed by their values: the shapes a program
// writes when its model objects point every which way. The classes are defined here, so one
// translation unit of a program includes this header.
//   Doc: holds an array of pages.
//   Page: decodes its title, `doc` and `next` (an array of links, or of pages and links).
//   Link: built by a registered decoder; decodes its `target` page and takes its title as label.
//   Holder / Item: a holder holds a set (or other containers) of items naming it as `owner`;
//     items are equal, and hash, by tag and name, and decode tag, owner and name in that order.
//   TitledPage / SetLink: pages equal and hashed by title, held in a set by a built link.
//   IndexPage: a page noting, as it decodes, the names of the items keying its `next`.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/foundation/serialization/Coding.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/ContainerHash.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Set.h"

namespace linked_pages {

using fd::Id;

const std::vector<const rt::Class*>& pageClasses();

class LPDoc : public rt::Object, public fd::Coding {
  RT_CLASS(LPDoc, rt::Object)
 public:
  Id pages;
  void encodeWithCoder(fd::KeyedArchiver& c) const override { c.encodeObject(pages, "pages"); }
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    pages = c.decodeObjectOfClasses(pageClasses(), "pages");
    return true;
  }
};

class LPPage : public rt::Object, public fd::Coding {
  RT_CLASS(LPPage, rt::Object)
 public:
  rt::String title;
  Id doc;
  Id next;
  void encodeWithCoder(fd::KeyedArchiver& c) const override {
    c.encodeObject(fd::box(title), "title");
    c.encodeObject(doc, "doc");
    c.encodeObject(next, "next");
  }
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    if (auto text = rt::as<fd::StringObject>(c.decodeObjectOfClasses(pageClasses(), "title"))) title = text->string();
    doc = c.decodeObjectOfClasses(pageClasses(), "doc");
    next = c.decodeObjectOfClasses(pageClasses(), "next");
    return true;
  }
};

class LPLink : public rt::Object, public fd::Coding {
  RT_CLASS(LPLink, rt::Object)
 public:
  Id target;
  rt::String label;  // the target's title as the link was read
  void encodeWithCoder(fd::KeyedArchiver& c) const override { c.encodeObject(target, "target"); }
  bool initWithCoder(fd::KeyedUnarchiver&) override { return false; }
};

// Equal, and hashed, by title.
class LPTitledPage : public LPPage {
  RT_CLASS(LPTitledPage, LPPage)
 public:
  using Object::isEqual;
  bool isEqual(const rt::Object* other) const override {
    auto* p = dynamic_cast<const LPTitledPage*>(other);
    return p && p->title == title;
  }
  size_t hash() const override { return title.hash(); }
};

// Built from what it decodes: a set of pages.
class LPSetLink : public rt::Object, public fd::Coding {
  RT_CLASS(LPSetLink, rt::Object)
 public:
  Id pages;
  size_t countRead = 0;  // how many pages the set held as the link was read
  void encodeWithCoder(fd::KeyedArchiver& c) const override { c.encodeObject(pages, "pages"); }
  bool initWithCoder(fd::KeyedUnarchiver&) override { return false; }
};

// A page indexing the items that key its `next` dictionary as it decodes: their names, and how
// many of them the dictionary did not find.
class LPIndexPage : public LPPage {
  RT_CLASS(LPIndexPage, LPPage)
 public:
  std::string namesRead;
  int notFound = 0;
  bool initWithCoder(fd::KeyedUnarchiver& c) override;
};

class LPHolder : public rt::Object, public fd::Coding {
  RT_CLASS(LPHolder, rt::Object)
 public:
  Id held;
  void encodeWithCoder(fd::KeyedArchiver& c) const override { c.encodeObject(held, "held"); }
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    held = c.decodeObjectOfClasses(pageClasses(), "held");
    return true;
  }
};

class LPItem : public rt::Object, public fd::Coding {
  RT_CLASS(LPItem, rt::Object)
 public:
  int64_t tag = 0;
  rt::String name;
  Id owner;
  void encodeWithCoder(fd::KeyedArchiver& c) const override {
    c.encodeInt64(tag, "tag");
    c.encodeObject(owner, "owner");
    c.encodeObject(fd::box(name), "name");
  }
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    tag = c.decodeInt64("tag");
    owner = c.decodeObjectOfClasses(pageClasses(), "owner");
    if (auto text = rt::as<fd::StringObject>(c.decodeObjectOfClasses(pageClasses(), "name"))) name = text->string();
    return true;
  }
  using Object::isEqual;
  bool isEqual(const rt::Object* other) const override {
    auto* i = dynamic_cast<const LPItem*>(other);
    return i && i->tag == tag && i->name == name;
  }
  size_t hash() const override { return std::hash<int64_t>()(tag) * 31 + name.hash(); }
};

inline bool LPIndexPage::initWithCoder(fd::KeyedUnarchiver& c) {
  LPPage::initWithCoder(c);
  namesRead.clear();
  notFound = 0;
  if (auto keyed = rt::as<fd::Dictionary>(next))
    for (const Id& key : keyed->keys()) {
      if (auto item = rt::as<LPItem>(key)) namesRead += "[" + item->name.utf8() + "]";
      notFound += !keyed->objectForKey(key);
    }
  return true;
}

inline const std::vector<const rt::Class*>& pageClasses() {
  static const std::vector<const rt::Class*> classes = {
      fd::Array::classObject(), fd::Set::classObject(),     fd::Dictionary::classObject(),
      fd::StringObject::classObject(), LPDoc::classObject(), LPPage::classObject(),
      LPLink::classObject(),    LPSetLink::classObject(),   LPHolder::classObject(),
      LPItem::classObject()};
  return classes;
}

RT_IMPLEMENT(LPDoc) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}
RT_IMPLEMENT(LPPage) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}
RT_IMPLEMENT(LPTitledPage) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}
/// While one is set on a thread, the links built there note each page they read undecoded (its
/// title not read yet), with the links decoding then, the outermost first and the link itself last.
struct UndecodedPageReads {
  std::vector<const LPLink*> decoding;
  std::vector<std::vector<const LPLink*>> reads;
};

inline UndecodedPageReads*& undecodedPageReads() {
  thread_local UndecodedPageReads* log = nullptr;
  return log;
}

RT_IMPLEMENT(LPLink) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
  fd::registerDecoder(&c.cls(), [](fd::KeyedUnarchiver& coder) -> Id {
    auto link = rt::make<LPLink>();
    UndecodedPageReads* log = undecodedPageReads();
    if (log) log->decoding.push_back(link.get());
    link->target = coder.decodeObjectOfClasses(pageClasses(), "target");
    if (auto page = rt::as<LPPage>(link->target)) {
      link->label = page->title;
      if (log && page->title.isEmpty()) log->reads.push_back(log->decoding);
    }
    if (log) log->decoding.pop_back();
    return link;
  });
}
RT_IMPLEMENT(LPSetLink) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
  fd::registerDecoder(&c.cls(), [](fd::KeyedUnarchiver& coder) -> Id {
    auto link = rt::make<LPSetLink>();
    link->pages = coder.decodeObjectOfClasses(pageClasses(), "pages");
    if (auto set = rt::as<fd::Set>(link->pages)) link->countRead = set->count();
    return link;
  });
}
RT_IMPLEMENT(LPIndexPage) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}
RT_IMPLEMENT(LPHolder) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}
RT_IMPLEMENT(LPItem) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

inline rt::String pageTitle(int i) { return rt::String::format("page %d", i); }

/// `n` pages titled by pageTitle, each naming `doc` (if not null), their links still to make.
inline std::vector<Ref<LPPage>> titledPages(int n, const Ref<LPDoc>& doc) {
  std::vector<Ref<LPPage>> pages;
  pages.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    auto page = rt::make<LPPage>();
    page->title = pageTitle(i);
    if (doc) page->doc = doc;
    pages.push_back(page);
  }
  return pages;
}

/// A document of `n` pages, each linking through `k` links to pages picked at random (itself
/// or one linking back included); `withDoc` false leaves out each page's `doc`.
inline Ref<LPDoc> linkedDocument(int n, int k, bool withDoc, unsigned seed = 11) {
  std::mt19937 rng(seed);
  auto doc = rt::make<LPDoc>();
  std::vector<Ref<LPPage>> pages = titledPages(n, withDoc ? doc : nullptr);
  for (auto& page : pages) {
    std::vector<Id> links;
    for (int j = 0; j < k; ++j) {
      auto link = rt::make<LPLink>();
      link->target = pages[rng() % pages.size()];
      links.push_back(link);
    }
    page->next = fd::Array::create(std::move(links));
  }
  doc->pages = fd::Array::create(std::vector<Id>(pages.begin(), pages.end()));
  return doc;
}

/// A document of `n` pages, each naming the document and linking through `k` links; each link
/// targets, half the time, a link made before it (any of those made so far), otherwise a page
/// picked at random. `targets` is filled with each link's target, the links numbered page by
/// page: a page's index, or -1 - a link's number.
inline Ref<LPDoc> documentLinkingThroughLinks(int n, int k, std::vector<int>* targets = nullptr, unsigned seed = 13) {
  std::mt19937 rng(seed);
  auto doc = rt::make<LPDoc>();
  std::vector<Ref<LPPage>> pages = titledPages(n, doc);
  std::vector<Ref<LPLink>> made;
  made.reserve(static_cast<size_t>(n) * static_cast<size_t>(k));
  for (auto& page : pages) {
    std::vector<Id> links;
    for (int j = 0; j < k; ++j) {
      auto link = rt::make<LPLink>();
      int to = 0;
      if (!made.empty() && rng() % 2 == 0) {
        const size_t earlier = rng() % made.size();
        link->target = made[earlier];
        to = -1 - static_cast<int>(earlier);
      } else {
        const size_t page = rng() % pages.size();
        link->target = pages[page];
        to = static_cast<int>(page);
      }
      if (targets) targets->push_back(to);
      made.push_back(link);
      links.push_back(link);
    }
    page->next = fd::Array::create(std::move(links));
  }
  doc->pages = fd::Array::create(std::vector<Id>(pages.begin(), pages.end()));
  return doc;
}

/// A ring of `n` pages, each `next` an array of one: the next page, or every ninth hop a link
/// to it. The first page is answered.
inline Ref<LPPage> pageRing(int n) {
  std::vector<Ref<LPPage>> pages;
  for (int i = 0; i < n; ++i) {
    auto page = rt::make<LPPage>();
    page->title = pageTitle(i);
    pages.push_back(page);
  }
  for (int i = 0; i < n; ++i) {
    Id to = pages[static_cast<size_t>((i + 1) % n)];
    if (i % 9 == 8) {
      auto link = rt::make<LPLink>();
      link->target = to;
      to = link;
    }
    pages[static_cast<size_t>(i)]->next = fd::Array::create({to});
  }
  return pages.front();
}

/// `n` items naming `holder`, tags 0.. and names "item i".
inline std::vector<Id> ownedItems(const Id& holder, int n) {
  std::vector<Id> items;
  items.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    auto item = rt::make<LPItem>();
    item->tag = i;
    item->name = rt::String::format("item %d", i);
    item->owner = holder;
    items.push_back(item);
  }
  return items;
}

/// A holder holding a set of `n` items that name it.
inline Ref<LPHolder> holderOfItemSet(int n) {
  auto holder = rt::make<LPHolder>();
  holder->held = fd::Set::create(ownedItems(holder, n));
  return holder;
}

/// A document whose built link holds a set of `n` pages hashed by title, each naming the document.
inline Ref<LPDoc> linkToPageSet(int n) {
  auto doc = rt::make<LPDoc>();
  std::vector<Id> pages;
  for (int i = 0; i < n; ++i) {
    auto page = rt::make<LPTitledPage>();
    page->title = pageTitle(i);
    page->doc = doc;
    pages.push_back(page);
  }
  auto link = rt::make<LPSetLink>();
  link->pages = fd::Set::create(std::move(pages));
  doc->pages = link;
  return doc;
}

/// A holder holding `k` mutable sets, each holding one shared array of `n` items naming the
/// holder, and a string of its own.
inline Ref<LPHolder> setsSharingItems(int k, int n) {
  auto holder = rt::make<LPHolder>();
  Id shared = fd::Array::create(ownedItems(holder, n));
  std::vector<Id> sets;
  for (int i = 0; i < k; ++i) sets.push_back(fd::MutableSet::create({shared, Id(fd::box(rt::String::format("set %d", i)))}));
  holder->held = fd::Array::create(std::move(sets));
  return holder;
}

/// A holder holding a dictionary whose `n` keys are arrays listing the next, A_k = [Item_k,
/// A_(k+1)] (the last [Item_n]), each mapping to a string; inserted, and so written, longest
/// first (A_0, A_1, ...) or, `shortestFirst`, the other way round.
inline Ref<LPHolder> chainedArrayKeys(int n, bool shortestFirst = false) {
  auto holder = rt::make<LPHolder>();
  std::vector<Id> items = ownedItems(holder, n);
  std::vector<Id> arrays(static_cast<size_t>(n));
  for (int i = n - 1; i >= 0; --i) {
    std::vector<Id> parts{items[static_cast<size_t>(i)]};
    if (i + 1 < n) parts.push_back(arrays[static_cast<size_t>(i + 1)]);
    arrays[static_cast<size_t>(i)] = fd::Array::create(std::move(parts));
  }
  std::vector<fd::Dictionary::Entry> entries;
  for (int i = 0; i < n; ++i) entries.emplace_back(arrays[static_cast<size_t>(i)], fd::box(rt::String::format("value %d", i)));
  if (shortestFirst) std::reverse(entries.begin(), entries.end());
  fd::detail::HashScope hashes;  // each key's hash reads the rest of the chain: once for all
  holder->held = fd::Dictionary::create(std::move(entries));
  return holder;
}

inline Ref<LPItem> namedItem(int64_t tag, const char* name, const Id& owner) {
  auto item = rt::make<LPItem>();
  item->tag = tag;
  item->name = name;
  item->owner = owner;
  return item;
}

/// An item (tag 7, "seven") whose owner is a dictionary holding an array of a mutable dictionary
/// keyed by the item and, after it, a mutable array holding a built link to that dictionary.
inline Ref<LPItem> itemKeyingADictionaryItsOwnHolds() {
  auto item = namedItem(7, "seven", nullptr);
  auto keyed = fd::MutableDictionary::create();
  keyed->setObjectForKey(fd::box(rt::String("value")), item);
  auto link = rt::make<LPLink>();
  link->target = keyed;
  Id array = fd::Array::create({Id(keyed), Id(fd::MutableArray::create({Id(link)}))});
  item->owner = fd::Dictionary::create(std::vector<fd::Dictionary::Entry>{{Id(fd::box(rt::String("held"))), array}});
  return item;
}

/// A holder of a built link whose target is an array of an item ("one"), a dictionary keyed by
/// an item ("seven") naming that link, and another item ("two"); "one" and "two" name a second
/// built link, whose target is an index page whose `next` is that dictionary. Read from the
/// holder, "seven" waits for the first link, "one" decodes the second link, and the page, read
/// by it, reads the dictionary.
inline Ref<LPHolder> itemWaitingForALinkThatReturned() {
  auto first = rt::make<LPLink>(), second = rt::make<LPLink>();
  Id keyed = fd::Dictionary::create(
      std::vector<fd::Dictionary::Entry>{{Id(namedItem(7, "seven", first)), Id(fd::box(rt::String("value")))}});
  first->target = fd::Array::create({Id(namedItem(1, "one", second)), keyed, Id(namedItem(2, "two", second))});
  auto page = rt::make<LPIndexPage>();
  page->title = "index";
  page->next = keyed;
  second->target = page;
  auto holder = rt::make<LPHolder>();
  holder->held = first;
  return holder;
}

/// Archives `root` plainly.
inline Ref<fd::Data> archivedPages(const Id& root) {
  return fd::KeyedArchiver::archivedDataWithRootObject(root, false, nullptr);
}

/// Breaks the loops among pages, links, items and holders reachable from `root`.
inline void breakPageLoops(const Id& root) {
  std::vector<Id> pending{root};
  std::vector<Id> seen;
  std::unordered_set<const rt::Object*> met;
  while (!pending.empty()) {
    Id o = std::move(pending.back());
    pending.pop_back();
    if (!o || !met.insert(o.get()).second) continue;
    seen.push_back(o);
    // Each listing read once: two calls may be two copies (a thread-safe container's).
    auto add = [&](const auto& listed) {
      for (const Id& member : listed) pending.push_back(member);
    };
    if (auto p = rt::as<LPPage>(o)) pending.insert(pending.end(), {p->doc, p->next});
    else if (auto d = rt::as<LPDoc>(o)) pending.push_back(d->pages);
    else if (auto l = rt::as<LPLink>(o)) pending.push_back(l->target);
    else if (auto s = rt::as<LPSetLink>(o)) pending.push_back(s->pages);
    else if (auto h = rt::as<LPHolder>(o)) pending.push_back(h->held);
    else if (auto i = rt::as<LPItem>(o)) pending.push_back(i->owner);
    else if (auto a = rt::as<fd::Array>(o)) add(a->objects());
    else if (auto set = rt::as<fd::Set>(o)) add(set->objects());
    else if (auto dict = rt::as<fd::Dictionary>(o)) {
      add(dict->keys());
    }
  }
  for (const Id& o : seen) {
    if (auto p = rt::as<LPPage>(o)) p->doc = nullptr, p->next = nullptr;
    else if (auto d = rt::as<LPDoc>(o)) d->pages = nullptr;
    else if (auto l = rt::as<LPLink>(o)) l->target = nullptr;
    else if (auto s = rt::as<LPSetLink>(o)) s->pages = nullptr;
    else if (auto h = rt::as<LPHolder>(o)) h->held = nullptr;
    else if (auto i = rt::as<LPItem>(o)) i->owner = nullptr;
  }
}

}  // namespace linked_pages
