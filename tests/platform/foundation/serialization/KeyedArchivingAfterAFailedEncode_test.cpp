// An encode that raises leaves nothing of itself behind: an object it met is written whole when
// met again, or refused again for the same reason; no object is ever written as the list's nil
// marker, the depth limit holds on every encode (an object written before included), and the
// archiver goes on with other keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/serialization/Coding.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/serialization/PropertyListSerialization.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Number.h"

namespace after_failed_encode {
namespace {

using fd::Id;

// The delegate matches objects with `==`, so each case keeps the Id it made here and passes that
// same Id to both the graph and the delegate field, instead of calling `str` again.
Id str(const char* s) { return fd::box(rt::String(s)); }

// A link of a chain of a model class.
class RefusalLink : public rt::Object, public fd::Coding {
  RT_CLASS(RefusalLink, rt::Object)
 public:
  int64_t value = 0;
  Id next;
  // It writes `value` and then `next`, so a chain of n links nests n objects deep. The depth-limit
  // cases depend on this: chain(10) under a limit of 5 is refused.
  void encodeWithCoder(fd::KeyedArchiver& c) const override {
    c.encodeInt64(value, "value");
    c.encodeObject(next, "next");
  }
  bool initWithCoder(fd::KeyedUnarchiver& c) override;
};
RT_IMPLEMENT(RefusalLink) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

// Codes itself, but not securely.
class RefusalPlain : public rt::Object, public fd::Coding {
  RT_CLASS(RefusalPlain, rt::Object)
 public:
  void encodeWithCoder(fd::KeyedArchiver&) const override {}
  bool initWithCoder(fd::KeyedUnarchiver&) override { return true; }
};
RT_IMPLEMENT(RefusalPlain) { c.protocol("NSCoding"); }

class RefusalUncoded : public rt::Object {
  RT_CLASS(RefusalUncoded, rt::Object)
};
RT_IMPLEMENT(RefusalUncoded) {}

// Encodes its member, and when that raises goes on without it.
class RefusalCatcher : public rt::Object, public fd::Coding {
  RT_CLASS(RefusalCatcher, rt::Object)
 public:
  int64_t value = 0;
  Id inner;
  void encodeWithCoder(fd::KeyedArchiver& c) const override {
    // Swallowing the raise lets `value` still be written. The catcher case expects "C7(nil)"
    // because the absent "inner" key decodes as nil.
    try {
      c.encodeObject(inner, "inner");
    } catch (const rt::Exception&) {
    }
    c.encodeInt64(value, "value");
  }
  bool initWithCoder(fd::KeyedUnarchiver& c) override;
};
RT_IMPLEMENT(RefusalCatcher) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

// The classes a secure read accepts for "next", "inner" and the test's own keys. `RefusalPlain`
// and `RefusalUncoded` are left out. The vector is a function-local static, so every call returns
// the same vector.
const std::vector<const rt::Class*>& classes() {
  static const std::vector<const rt::Class*> all = {RefusalLink::classObject(), RefusalCatcher::classObject(),
                                                    fd::Array::classObject(), fd::StringObject::classObject(),
                                                    fd::Number::classObject()};
  return all;
}

// Defined after `classes()` because the secure decode of "next" needs that list.
bool RefusalLink::initWithCoder(fd::KeyedUnarchiver& c) {
  value = c.decodeInt64("value");
  next = c.decodeObjectOfClasses(classes(), "next");
  return true;
}

bool RefusalCatcher::initWithCoder(fd::KeyedUnarchiver& c) {
  value = c.decodeInt64("value");
  inner = c.decodeObjectOfClasses(classes(), "inner");
  return true;
}

// Links 0 to n - 1, the last holding nothing.
Ref<RefusalLink> chain(int n) {
  Ref<RefusalLink> head;
  // `i` runs from n - 1 down to 0, and each new link points at the previous head, so the smallest
  // value ends up first. chain(2) builds L1(nil) and then L0(L1(nil)). chain(0) returns an empty
  // Ref.
  for (int i = n; i-- > 0;) {
    auto link = rt::make<RefusalLink>();
    link->value = i;
    link->next = head;
    head = link;
  }
  return head;
}

Id arrayOf(std::vector<Id> objects) { return fd::Array::create(std::move(objects)); }

// What a graph is, written out: links as L<value>(next), a catcher as C<value>(inner), arrays in
// brackets, strings as themselves, nil as "nil".
std::string shape(const Id& object) {
  if (!object) return "nil";
  if (auto link = rt::as<RefusalLink>(object)) return "L" + std::to_string(link->value) + "(" + shape(link->next) + ")";
  if (auto catcher = rt::as<RefusalCatcher>(object))
    return "C" + std::to_string(catcher->value) + "(" + shape(catcher->inner) + ")";
  if (auto array = rt::as<fd::Array>(object)) {
    std::string out = "[";
    // A comma goes in only once something follows the "[". For example, an array of chain(1) and
    // "x" renders as "[L0(nil),x]".
    for (const Id& member : array->objects()) out += (out.size() > 1 ? "," : "") + shape(member);
    return out + "]";
  }
  if (auto text = rt::as<fd::StringObject>(object)) return text->string().utf8();
  // Any other class renders as "?" plus its class name, so an unexpected type read back fails the
  // string comparison and shows what it was.
  return "?" + object->className().utf8();
}

// Answers nil for `dropped`; raises the first time it is asked about `raising`; when asked
// about `nestingAt`, first encodes `nested` at the top level under `nestedKey`; the first time
// it is asked about `finishingAt`, finishes the archive.
class RefusalDelegate : public rt::Object, public fd::KeyedArchiverDelegate {
  RT_CLASS(RefusalDelegate, rt::Object)
 public:
  Id dropped, raising, nestingAt, nested, finishingAt;
  const char* nestedKey = "nested";
  Id willEncodeObject(fd::KeyedArchiver& archiver, const Id& object) override {
    // This runs on every visit to `nestingAt`, not only the first. The nested encode happens
    // before the finish, raise and drop checks, so it lands in the middle of the failing encode.
    if (object == nestingAt) archiver.encodeObject(nested, nestedKey);
    if (object == finishingAt) {
      // Cleared before acting, so the later "again" encode of the same object passes through and
      // is written whole.
      finishingAt = nullptr;
      archiver.finishEncoding();
    }
    if (object == raising) {
      // Cleared before raising for the same reason. Only the first encounter raises.
      raising = nullptr;
      rt::raise(rt::InvalidArchiveOperationException, "the delegate refuses it");
    }
    // Inside an array this nil is what the archiver refuses with "NSArray cannot hold nil".
    return object == dropped ? nullptr : object;
  }
};
RT_IMPLEMENT(RefusalDelegate) {}

struct Case {
  const char* name;
  bool secure = false;
  // The readers' limit is this one even when `againDepthLimit` lowers the archiver's. In the last
  // case the archiver writes "again" under 5 while the readers keep 20.
  unsigned depthLimit = fd::archive::kMaxDepth;  // the archiver's and the readers'
  // Sets up the delegate; answers what is encoded under "first", then under "again".
  std::function<std::pair<Id, Id>(RefusalDelegate&)> make;
  // A non-null value only has to appear as a substring of the raised reason.
  const char* firstRefused;  // part of the reason; null: "first" reads as `firstReads`
  std::string firstReads;
  const char* againRefused;  // likewise for "again"
  std::string againReads;
  unsigned againDepthLimit = 0;  // when not 0, the archiver's from "again" on
  // Cases are aggregate-initialised by position. The key-replacing case passes 0 for
  // `againDepthLimit` and 40 for `keysBefore`.
  int keysBefore = 0;            // integers under "k0", "k1"... first: past a few, keys are indexed
};

// Encodes `object` under `key`: the reason it was refused, or "" when it was not.
std::string encode(fd::KeyedArchiver& archiver, const Id& object, const char* key) {
  try {
    archiver.encodeObject(object, key);
    return "";
  } catch (const rt::Exception& e) {
    // An empty reason becomes "(no reason)", so a refusal is never mistaken for the "" that means
    // success.
    return e.reason().utf8().empty() ? "(no reason)" : e.reason().utf8();
  }
}

// How many objects of the archive's list are the nil marker, read as a plain property list.
size_t nilMarkers(const Ref<fd::Data>& data) {
  // The archive is parsed as a plain property list dictionary and its "$objects" array is
  // inspected directly, without unarchiving.
  auto list = rt::as<fd::Dictionary>(fd::PropertyListSerialization::propertyListWithData(data, 0, nullptr, nullptr));
  auto objects = list ? rt::as<fd::Array>(list->objectForKey("$objects")) : nullptr;
  // If the expected shape is missing, it returns SIZE_MAX, so the assertion expecting 1 fails
  // instead of passing on zero.
  if (!objects) return SIZE_MAX;
  size_t markers = 0;
  // Compared with `isEqual`, so any object in the list equal to the marker string counts, not only
  // the one at index 0.
  for (const Id& object : objects->objects()) markers += object->isEqual(str("$null"));
  return markers;
}

}  // namespace

TEST(KeyedArchivingAfterAFailedEncode, EachLaterEncodeIsWrittenWholeOrRefused) {
  const Case cases[] = {
      {"the delegate's nil in an array, the same array again", false, fd::archive::kMaxDepth,
       [](RefusalDelegate& d) {
         d.dropped = str("x");
         Id array = arrayOf({chain(2), d.dropped});
         return std::pair{array, array};
       },
       "NSArray cannot hold nil", "", "NSArray cannot hold nil", ""},
      {"the delegate's nil in an array, a link it met alone", true, fd::archive::kMaxDepth,
       [](RefusalDelegate& d) {
         d.dropped = str("x");
         Id link = chain(2);
         return std::pair{arrayOf({link, d.dropped}), link};
       },
       "NSArray cannot hold nil", "", nullptr, "L0(L1(nil))"},
      {"an object that cannot be coded, then the links before it", false, fd::archive::kMaxDepth,
       [](RefusalDelegate&) {
         Ref<RefusalLink> head = chain(3);
         auto second = rt::as<RefusalLink>(head->next);
         rt::as<RefusalLink>(second->next)->next = arrayOf({str("s"), rt::make<RefusalUncoded>()});
         return std::pair{arrayOf({head, str("t")}), Id(second)};
       },
       "unrecognized selector", "", "unrecognized selector", ""},
      {"an object that cannot be coded, then a string and a link it met", false, fd::archive::kMaxDepth,
       [](RefusalDelegate&) {
         Id shared = str("shared"), link = chain(2);
         return std::pair{arrayOf({shared, link, rt::make<RefusalUncoded>()}), arrayOf({link, shared})};
       },
       "unrecognized selector", "", nullptr, "[L0(L1(nil)),shared]"},
      {"secure coding refused, then a link it met", true, fd::archive::kMaxDepth,
       [](RefusalDelegate&) {
         Id link = chain(2);
         return std::pair{arrayOf({link, rt::make<RefusalPlain>()}), link};
       },
       "does not support it", "", nullptr, "L0(L1(nil))"},
      {"past the depth limit, the same chain alone", false, 5,
       [](RefusalDelegate&) {
         Id links = chain(10);
         return std::pair{arrayOf({links}), links};
       },
       "nested too deeply", "", "nested too deeply", ""},
      {"past the depth limit, a chain within it", true, 5,
       [](RefusalDelegate&) {
         Id links = chain(4);
         return std::pair{arrayOf({arrayOf({links})}), links};
       },
       "nested too deeply", "", nullptr, "L0(L1(L2(L3(nil))))"},
      {"the delegate raises for a member, then the array again", true, fd::archive::kMaxDepth,
       [](RefusalDelegate& d) {
         d.raising = str("x");
         Id array = arrayOf({chain(1), d.raising});
         return std::pair{array, array};
       },
       "the delegate refuses it", "", nullptr, "[L0(nil),x]"},
      {"a class goes on without the member it could not encode", true, fd::archive::kMaxDepth,
       [](RefusalDelegate& d) {
         auto catcher = rt::make<RefusalCatcher>();
         catcher->value = 7;
         catcher->inner = chain(2);
         d.raising = catcher->inner;
         return std::pair{Id(catcher), catcher->inner};
       },
       nullptr, "C7(nil)", nullptr, "L0(L1(nil))"},
      {"a top-level encode inside the failed one goes with it", false, fd::archive::kMaxDepth,
       [](RefusalDelegate& d) {
         d.nested = chain(2);
         d.nestingAt = arrayOf({chain(1), rt::make<RefusalUncoded>()});
         return std::pair{d.nestingAt, d.nested};
       },
       "unrecognized selector", "", nullptr, "L0(L1(nil))"},
      {"a top-level encode inside the failed one replacing a key goes with it", true, fd::archive::kMaxDepth,
       [](RefusalDelegate& d) {
         d.nested = chain(1);
         d.nestedKey = "before";
         d.nestingAt = arrayOf({d.nested, rt::make<RefusalPlain>()});
         return std::pair{d.nestingAt, d.nested};
       },
       "does not support it", "", nullptr, "L0(nil)", 0, 40},
      {"the delegate finishes the archive while a member is encoded", false, fd::archive::kMaxDepth,
       [](RefusalDelegate& d) {
         d.finishingAt = str("f");
         Id array = arrayOf({chain(1), d.finishingAt});
         return std::pair{array, array};
       },
       "cannot be finished while an object is being encoded", "", nullptr, "[L0(nil),f]"},
      {"a chain written whole, then again under a lower limit", false, 20,
       [](RefusalDelegate&) {
         Id links = chain(10);
         return std::pair{links, links};
       },
       nullptr, "L0(L1(L2(L3(L4(L5(L6(L7(L8(L9(nil))))))))))", "nested too deeply", "", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto delegate = rt::make<RefusalDelegate>();
    const auto [first, again] = c.make(*delegate);
    // A fresh archiver and delegate for each case, so no state from one case's failed encode
    // reaches another.
    auto archiver = rt::make<fd::KeyedArchiver>(c.secure);
    // Set before any encode, so the depth limit also holds for "first".
    archiver->setMaximumDepth(c.depthLimit);
    archiver->setDelegate(delegate);
    for (int i = 0; i < c.keysBefore; ++i) archiver->encodeInteger(i, rt::String("k" + std::to_string(i)));
    archiver->encodeObject(str("before"), "before");
    const std::string firstWhy = encode(*archiver, first, "first");
    // Encoding "flag" and "after" around the failures shows the archiver keeps accepting other
    // keys.
    archiver->encodeBool(true, "flag");
    // Lowered only after "first", so a chain written whole earlier is checked again against the
    // new limit.
    if (c.againDepthLimit) archiver->setMaximumDepth(c.againDepthLimit);
    const std::string againWhy = encode(*archiver, again, "again");
    archiver->encodeObject(str("after"), "after");
    const Ref<fd::Data> data = archiver->encodedData();
    ASSERT_TRUE(data);
    // Each reason is checked against its case. A refused key needs its text in the reason, and an
    // accepted one needs "".
    for (const auto& [why, refused] : {std::pair{firstWhy, c.firstRefused}, std::pair{againWhy, c.againRefused}}) {
      if (refused) EXPECT_NE(why.find(refused), std::string::npos) << why;
      else EXPECT_EQ(why, "");
    }
    EXPECT_EQ(nilMarkers(data), 1u);  // UID 0's alone

    // Both read paths are checked: a plain reader, and a secure one restricted to `classes()`.
    for (const bool secure : {false, true}) {
      SCOPED_TRACE(secure ? "read securely" : "read plainly");
      Ref<fd::Error> error;
      auto u = secure ? fd::KeyedUnarchiver::createForReadingFromData(data, &error)
                      : rt::make<fd::KeyedUnarchiver>(data, &error);
      ASSERT_TRUE(u) << (error ? error->description().utf8() : "");
      // A reader's limit of at least the archiver's lets every accepted object read back.
      u->setMaximumDepth(c.depthLimit);
      auto read = [&](const char* key) {
        return secure ? u->decodeObjectOfClasses(classes(), key) : u->decodeObjectForKey(key);
      };
      EXPECT_EQ(shape(read("before")), "before");
      EXPECT_EQ(shape(read("after")), "after");
      EXPECT_TRUE(u->decodeBool("flag"));
      for (int i = 0; i < c.keysBefore; ++i) EXPECT_EQ(u->decodeInteger(rt::String("k" + std::to_string(i))), i);
      // No case leaves the delegate's nested top-level encode in the archive. That encode always
      // falls inside a refused one and is undone with it.
      EXPECT_FALSE(u->containsValueForKey("nested"));
      for (const auto& [key, refused, reads] :
           {std::tuple{"first", c.firstRefused, c.firstReads}, std::tuple{"again", c.againRefused, c.againReads}}) {
        // A refused key is absent altogether, not present with nil, while an accepted key must be
        // present.
        EXPECT_EQ(u->containsValueForKey(key), !refused) << key;
        if (!refused) {
          EXPECT_EQ(shape(read(key)), reads) << key;
        }
      }
      // Checked after all reads, so it also catches a decode that quietly recorded an error while
      // still returning an object.
      EXPECT_FALSE(u->error()) << u->error()->description().utf8();
    }
  }
}

}  // namespace after_failed_encode
