// Sets and dictionaries read from an archive find what they hold when classes read them while
// the read runs: members whose hash rests on what they decode are hashed once they have, an
// ancestor member is hashed again once it has finished, and a shared value that a class changes
// in place is hashed as it is now.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/serialization/Coding.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Set.h"
#include "tests/support/ArchiveReaders.h"
#include "tests/support/EmptyContainers.h"

namespace hashed_members {
namespace {

using fd::Id;

Ref<fd::Data> archived(const Id& root) { return testsupport::archiveExpectingSuccess(root, false); }

// ---- an owner holding tags that name it back; tags are equal, and hash, by their names

class HMOwner;

enum class Holding { Set, MutableSet, DictionaryKeys, MutableDictionaryKeys };

class HMTag : public rt::Object, public fd::Coding {
  RT_CLASS(HMTag, rt::Object)
 public:
  rt::String name;
  Ref<HMOwner> owner;
  // Sets holding its owner: made while the owner decodes, so with the owner unfinished.
  Ref<fd::Set> owners;
  void encodeWithCoder(fd::KeyedArchiver& c) const override;
  bool initWithCoder(fd::KeyedUnarchiver& c) override;
  using Object::isEqual;
  bool isEqual(const rt::Object* other) const override {
    auto* t = dynamic_cast<const HMTag*>(other);
    return t && t->name == name;
  }
  size_t hash() const override { return name.hash(); }
};

// What an owner found in its tags while it decoded: how many it held, and how many of the
// names written it found by lookup (by an equal tag, and by the member itself).
struct Seen {
  size_t count = 0;
  size_t foundByName = 0;
  size_t foundThemselves = 0;
};

const std::vector<const rt::Class*>& hashedClasses();

Seen look(const Id& tags, size_t n) {
  Seen seen;
  std::vector<Id> members;
  if (auto set = rt::as<fd::Set>(tags)) {
    seen.count = set->count();
    members = set->objects().copy();
  } else if (auto dict = rt::as<fd::Dictionary>(tags)) {
    seen.count = dict->count();
    members = dict->keys().copy();
  }
  auto contains = [&](const Id& tag) {
    if (auto set = rt::as<fd::Set>(tags)) return set->containsObject(tag);
    auto dict = rt::as<fd::Dictionary>(tags);
    return dict && dict->objectForKey(tag) != nullptr;
  };
  for (size_t i = 0; i < n; ++i) {
    auto probe = rt::make<HMTag>();
    probe->name = rt::String::format("tag %zu", i);
    seen.foundByName += contains(probe);
  }
  for (const Id& m : members) seen.foundThemselves += contains(m);
  return seen;
}

class HMOwner : public rt::Object, public fd::Coding {
  RT_CLASS(HMOwner, rt::Object)
 public:
  rt::String name;
  bool nameFirst = false;
  Id tags;
  size_t expected = 0;
  Seen seen;  // while it decoded
  void encodeWithCoder(fd::KeyedArchiver& c) const override {
    c.encodeBool(nameFirst, "nameFirst");
    c.encodeInt64(static_cast<int64_t>(expected), "expected");
    c.encodeObject(fd::box(name), "name");
    c.encodeObject(tags, "tags");
  }
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    nameFirst = c.decodeBool("nameFirst");
    expected = static_cast<size_t>(c.decodeInt64("expected"));
    auto decodeName = [&] {
      auto n = c.decodeObjectOfClass<fd::StringObject>("name");
      name = n ? n->string() : rt::String();
    };
    if (nameFirst) decodeName();
    tags = c.decodeObjectOfClasses(hashedClasses(), "tags");
    seen = look(tags, expected);
    if (!nameFirst) decodeName();
    return true;
  }
  using Object::isEqual;
  bool isEqual(const rt::Object* other) const override {
    auto* o = dynamic_cast<const HMOwner*>(other);
    return o && o->name == name;
  }
  size_t hash() const override { return name.hash(); }
};

void HMTag::encodeWithCoder(fd::KeyedArchiver& c) const {
  c.encodeObject(Id(owner), "owner");
  c.encodeObject(fd::box(name), "name");
  c.encodeObject(owners, "owners");
}

bool HMTag::initWithCoder(fd::KeyedUnarchiver& c) {
  owner = c.decodeObjectOfClass<HMOwner>("owner");
  auto n = c.decodeObjectOfClass<fd::StringObject>("name");
  name = n ? n->string() : rt::String();
  owners = rt::as<fd::Set>(c.decodeObjectOfClasses(hashedClasses(), "owners"));
  return true;
}

// Outside the loop: decodes the owner, then looks at what it got.
class HMOutside : public rt::Object, public fd::Coding {
  RT_CLASS(HMOutside, rt::Object)
 public:
  Ref<HMOwner> owner;
  Seen seen;
  size_t ownersFound = 0;  // tags whose set of owners finds the owner, once it has finished
  void encodeWithCoder(fd::KeyedArchiver& c) const override { c.encodeObject(Id(owner), "owner"); }
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    owner = c.decodeObjectOfClass<HMOwner>("owner");
    if (!owner) return true;
    seen = look(owner->tags, owner->expected);
    std::vector<Id> members;
    if (auto set = rt::as<fd::Set>(owner->tags)) members = set->objects().copy();
    if (auto dict = rt::as<fd::Dictionary>(owner->tags)) members = dict->keys().copy();
    for (const Id& m : members)
      if (auto tag = rt::as<HMTag>(m); tag && tag->owners && tag->owners->containsObject(Id(owner))) ++ownersFound;
    return true;
  }
};

RT_IMPLEMENT(HMTag) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}
RT_IMPLEMENT(HMOwner) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}
RT_IMPLEMENT(HMOutside) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

const std::vector<const rt::Class*>& hashedClasses() {
  static const std::vector<const rt::Class*> classes = {fd::Set::classObject(),        fd::Dictionary::classObject(),
                                                        fd::StringObject::classObject(), HMTag::classObject(),
                                                        HMOwner::classObject(),        HMOutside::classObject()};
  return classes;
}

Ref<HMOwner> ownerWithTags(Holding holding, size_t n, bool nameFirst) {
  auto owner = rt::make<HMOwner>();
  owner->name = "the owner";
  owner->nameFirst = nameFirst;
  owner->expected = n;
  std::vector<Id> tags;
  for (size_t i = 0; i < n; ++i) {
    auto tag = rt::make<HMTag>();
    tag->name = rt::String::format("tag %zu", i);
    tag->owner = owner;
    tag->owners = fd::Set::create({owner});
    tags.push_back(tag);
  }
  std::vector<fd::Dictionary::Entry> entries;
  for (size_t i = 0; i < n; ++i) entries.emplace_back(tags[i], fd::box(rt::String::format("value %zu", i)));
  switch (holding) {
    case Holding::Set: owner->tags = fd::Set::create(tags); break;
    case Holding::MutableSet: owner->tags = fd::MutableSet::create(tags); break;
    case Holding::DictionaryKeys: owner->tags = fd::Dictionary::create(std::move(entries)); break;
    case Holding::MutableDictionaryKeys: owner->tags = fd::MutableDictionary::create(std::move(entries)); break;
  }
  return owner;
}

void breakOwner(const Ref<HMOwner>& owner) {
  if (!owner) return;
  std::vector<Id> members;
  if (auto set = rt::as<fd::Set>(owner->tags)) members = set->objects().copy();
  if (auto dict = rt::as<fd::Dictionary>(owner->tags)) members = dict->keys().copy();
  for (const Id& m : members)
    if (auto tag = rt::as<HMTag>(m)) tag->owner = nullptr, tag->owners = nullptr;
  testsupport::emptyMutableContainers(owner->tags);
  owner->tags = nullptr;
}

}  // namespace

// An owner holding a set, a mutable set, or a dictionary keyed by its tags, each tag naming the
// owner back: the owner's decoding, and a class outside the loop decoding the owner, see every
// tag and find each by an equal tag; once the owner has finished, each tag's set holding the
// owner (made while the owner was unfinished, its name coded before or after its tags) finds
// it. Read plainly and securely, rooted at the owner and at the class outside.
TEST(KeyedArchivingHashedMembers, ASetAClassDecodesFindsMembersThatNameItsHolderBack) {
  const struct {
    Holding holding;
    const char* name;
  } holdings[] = {{Holding::Set, "set"},
                  {Holding::MutableSet, "mutable set"},
                  {Holding::DictionaryKeys, "dictionary keys"},
                  {Holding::MutableDictionaryKeys, "mutable dictionary keys"}};
  for (const auto& h : holdings) {
    for (size_t n : {size_t(5), size_t(1000)}) {
      for (bool nameFirst : {true, false}) {
        for (bool outside : {false, true}) {
          SCOPED_TRACE(std::string(h.name) + ", " + std::to_string(n) + " tags, name " +
                       (nameFirst ? "first" : "last") + (outside ? ", rooted outside the loop" : ""));
          Ref<HMOwner> owner = ownerWithTags(h.holding, n, nameFirst);
          auto holder = rt::make<HMOutside>();
          holder->owner = owner;
          const Ref<fd::Data> data = archived(outside ? Id(holder) : Id(owner));
          ASSERT_TRUE(data);
          for (const testsupport::ArchiveReader& reader : testsupport::bothReaders(hashedClasses())) {
            SCOPED_TRACE(reader.name);
            testsupport::ReadOutcome back = testsupport::readArchive(data, reader.classes);
            ASSERT_TRUE(back.object) << back.refusal;
            auto readOutside = rt::as<HMOutside>(back.object);
            Ref<HMOwner> read = outside ? readOutside->owner : rt::as<HMOwner>(back.object);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->seen.count, n);
            EXPECT_EQ(read->seen.foundByName, n);
            EXPECT_EQ(read->seen.foundThemselves, n);
            if (outside) {
              EXPECT_EQ(readOutside->seen.count, n);
              EXPECT_EQ(readOutside->seen.foundByName, n);
              EXPECT_EQ(readOutside->ownersFound, n);
            }
            const Seen after = look(read->tags, n);
            EXPECT_EQ(after.count, n);
            EXPECT_EQ(after.foundByName, n);
            breakOwner(read);
          }
          breakOwner(owner);
        }
      }
    }
  }
}

namespace {

// ---- a class that rewrites a shared mutable value in place, at the same length, while it decodes

enum class Rewrite { StringInPlace, DataByRange, DataThroughItsBytes };

// Holds a shared mutable string or data; its decoding turns it to upper case in place, then
// makes a set of it and looks in that set for it and for an equal immutable copy.
class HMUpper : public rt::Object, public fd::Coding {
  RT_CLASS(HMUpper, rt::Object)
 public:
  Id value;
  int64_t rewrite = 0;
  bool ownSetFindsIt = false;
  bool ownSetFindsACopy = false;
  void encodeWithCoder(fd::KeyedArchiver& c) const override {
    c.encodeInt64(rewrite, "rewrite");
    c.encodeObject(value, "value");
  }
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    rewrite = c.decodeInt64("rewrite");
    value = c.decodeObjectForKey("value");
    Id copy;
    if (auto text = rt::as<fd::MutableStringObject>(value)) {
      const rt::String upper(std::string(text->length(), 'V'));
      text->replaceCharactersInRange(rt::Range{0, text->length()}, upper);
      copy = fd::box(upper);
    } else if (auto data = rt::as<fd::MutableData>(value)) {
      const std::string upper(data->length(), 'V');
      if (static_cast<Rewrite>(rewrite) == Rewrite::DataThroughItsBytes) {
        uint8_t* bytes = data->mutableBytes();
        for (size_t i = 0; i < upper.size(); ++i) bytes[i] = static_cast<uint8_t>(upper[i]);
      } else {
        data->replaceBytesInRange(rt::Range{0, data->length()}, upper.data());
      }
      copy = fd::Data::create(upper.data(), upper.size());
    }
    auto own = fd::Set::create({value});
    ownSetFindsIt = own->containsObject(value);
    ownSetFindsACopy = copy && own->containsObject(copy);
    return true;
  }
};

RT_IMPLEMENT(HMUpper) { c.protocol("NSCoding"); }

}  // namespace

// A shared mutable string or data of 200 units (whose hash a read keeps) and of 100 (whose it
// does not), held by a set read before a class rewrites it in place at the same length: the
// class's own set made right after, and the set and mutable set read after it, find the value
// and an equal copy. The set read before holds it as it was, as any set holding a value that
// changes does.
TEST(KeyedArchivingHashedMembers, AValueAClassRewritesInPlaceIsHashedAsItIsNow) {
  const struct {
    const char* name;
    Rewrite rewrite;
    size_t length;
  } cases[] = {
      {"mutable string of 200", Rewrite::StringInPlace, 200},
      {"mutable string of 100", Rewrite::StringInPlace, 100},
      {"mutable data of 200 by range", Rewrite::DataByRange, 200},
      {"mutable data of 200 through its bytes", Rewrite::DataThroughItsBytes, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string lower(c.length, 'v');
    Id value = c.rewrite == Rewrite::StringInPlace ? Id(fd::MutableStringObject::create(rt::String(lower)))
                                                   : Id(fd::MutableData::create(lower.data(), lower.size()));
    auto upper = rt::make<HMUpper>();
    upper->value = value;
    upper->rewrite = static_cast<int64_t>(c.rewrite);
    const Id root = fd::Array::create(
        {fd::Set::create({value}), upper, fd::Set::create({value}), fd::MutableSet::create({value})});
    const Ref<fd::Data> data = archived(root);
    ASSERT_TRUE(data);
    auto read = rt::as<fd::Array>(testsupport::readArchive(data, {}).object);
    ASSERT_TRUE(read);
    auto readUpper = rt::as<HMUpper>(read->objectAtIndex(1));
    ASSERT_TRUE(readUpper);
    EXPECT_TRUE(readUpper->ownSetFindsIt);
    EXPECT_TRUE(readUpper->ownSetFindsACopy);
    const Id shared = readUpper->value;
    const Id copy = c.rewrite == Rewrite::StringInPlace ? Id(fd::box(rt::String(std::string(c.length, 'V'))))
                                                        : Id(fd::Data::create(std::string(c.length, 'V').data(), c.length));
    for (size_t i : {size_t(2), size_t(3)}) {
      SCOPED_TRACE(i == 2 ? "set read after" : "mutable set read after");
      auto set = rt::as<fd::Set>(read->objectAtIndex(i));
      ASSERT_TRUE(set);
      EXPECT_EQ(set->anyObject(), shared);
      EXPECT_TRUE(set->containsObject(shared));
      EXPECT_TRUE(set->containsObject(copy));
    }
  }
}

}  // namespace hashed_members
