// Objects behind weak proxies in the mapping: a live proxy is read as its target, one whose
// target is gone as an absent value, going out (key values, JSON, archives, copies) and
// coming in (key values, key paths, arrays).
#include <gtest/gtest.h>

#include "base/foundation/Object+DUDer.h"
#include "platform/foundation/serialization/JSONSerialization.h"
#include "platform/runtime/WeakProxy.h"
#include "tests/net/mapping/MappingModels.h"

// A namespace of its own: test programs compile several files as one.
namespace key_value_proxies_test {

using namespace net;
using fd::String;
using kmtest::TMBook;
using kmtest::TMChapter;
using kmtest::TMHolder;
using kmtest::TMUser;

namespace {

rt::Id json(std::string_view text) { return fd::JSONSerialization::JSONObjectWithBytes(text, 0, nullptr); }

std::string text(const rt::Id& o) { return o ? o->description().utf8() : "(nil)"; }
std::string text(const std::optional<String>& s) { return s ? s->utf8() : "(none)"; }

Ref<rt::WeakProxy> proxyOf(const rt::Id& target) { return rt::WeakProxy::proxyWithTarget(target); }

Ref<rt::WeakProxy> goneProxy() {
  auto proxy = proxyOf(rt::make<TMChapter>());
  EXPECT_FALSE(proxy->target());
  return proxy;
}

Ref<TMHolder> holder(const char* title, const rt::Id& held) {
  auto h = rt::make<TMHolder>();
  h->title = title;
  h->held = held;
  return h;
}

Ref<TMHolder> archivedAndBack(const Ref<TMHolder>& h) {
  auto data = fd::KeyedArchiver::archivedDataWithRootObject(h);
  return data ? rt::as<TMHolder>(fd::KeyedUnarchiver::unarchiveObjectWithData(data)) : nullptr;
}

}  // namespace

// While its target lives, a proxy is read as the target wherever the mapping reads a value:
// as the receiver, as a property's value, inside an array, and in key values coming in.
TEST(KMProxies, ALiveTargetIsReadThroughTheProxy) {
  auto chapter = rt::make<TMChapter>();
  chapter->title = "One";
  chapter->pages = 12;
  const struct {
    const char* name;
    rt::Id target;
  } cases[] = {
      {"JSON text", fd::box(String(R"({"title":"One","pages":12})"))},
      {"JSON bytes", fd::Data::create(std::string_view(R"([1,"two"])"))},
      {"number", fd::Number::numberWithInt(7)},
      {"model", chapter},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto proxy = proxyOf(c.target);
    rt::Id direct = km_JSONObject(*c.target);
    ASSERT_TRUE(direct);
    EXPECT_EQ(text(km_JSONObject(*proxy)), text(direct));
    EXPECT_EQ(text(km_JSONString(*proxy)), text(km_JSONString(*c.target)));
    EXPECT_EQ(text(km_keyValues(*proxy)), text(km_keyValues(*c.target)));
    // Held by a model, it goes out as the target held directly would.
    auto viaProxy = holder("t", proxy), plain = holder("t", c.target);
    EXPECT_EQ(text(km_keyValues(*viaProxy)), text(km_keyValues(*plain)));
    EXPECT_EQ(text(km_JSONString(*viaProxy)), text(km_JSONString(*plain)));
  }

  auto x = fd::box(String("x"));
  auto tagged = rt::make<TMUser>();
  tagged->plainTags = fd::Array::create({proxyOf(x), fd::box(String("y"))});
  auto kv = rt::as<fd::Dictionary>(km_keyValues(*tagged));
  ASSERT_TRUE(kv);
  EXPECT_EQ(text(kv->objectForKey("plainTags")), text(json(R"(["x","y"])")));

  // Archived (and so deep-copied) as the target.
  auto word = fd::box(String("word"));
  auto back = archivedAndBack(holder("t", proxyOf(word)));
  ASSERT_TRUE(back);
  EXPECT_EQ(text(back->held), "word");
  auto copy = rt::as<TMHolder>(base::deepCopy(holder("t", proxyOf(word))));
  ASSERT_TRUE(copy);
  EXPECT_EQ(text(copy->held), "word");

  // Coming in: as the key values, a container on a key path, an element and a value (the
  // targets live until the end of each statement).
  auto book = km_objectWithKeyValues<TMBook>(proxyOf(fd::Dictionary::withStrings({
      {"id", proxyOf(fd::box(String("b1")))},
      {"meta", proxyOf(json(R"({"subtitle":"sub"})"))},
      {"images", fd::Array::create({proxyOf(json(R"({"url":"http://example.com/c.png"})"))})},
      {"chapters", proxyOf(fd::Array::create({proxyOf(json(R"({"title":"first"})"))}))},
  })));
  ASSERT_TRUE(book) << text(km_error(TMBook::classObject()));
  EXPECT_EQ(book->identifier, "b1");
  EXPECT_EQ(book->subtitle, "sub");
  EXPECT_EQ(book->cover, "http://example.com/c.png");
  ASSERT_TRUE(book->chapters);
  ASSERT_EQ(book->chapters->count(), 1u);
  EXPECT_EQ(rt::as<TMChapter>(book->chapters->objectAtIndex(0))->title, "first");

  auto user = rt::make<TMUser>();
  km_setKeyValues(*proxyOf(user), fd::Dictionary::withStrings({
                                      {"name", proxyOf(fd::box(String("Ada")))},
                                      {"age", proxyOf(fd::box(String("36")))},
                                      {"homepage", proxyOf(fd::box(String("http://example.com/ada")))},
                                      {"tags", proxyOf(fd::Array::create({fd::box(String("a"))}))},
                                  }));
  EXPECT_EQ(km_error(TMUser::classObject()), nullptr);
  EXPECT_EQ(user->name, "Ada");
  EXPECT_EQ(user->age, 36);
  EXPECT_EQ(text(user->homepage), "http://example.com/ada");
  EXPECT_EQ(text(user->tags), text(json(R"(["a"])")));
}

// Once its target is gone, a proxy is an absent value: left out of key values, JSON and
// archives, nil in copies, skipped in arrays, and passed over on the way in.
TEST(KMProxies, AGoneTargetIsAnAbsentValue) {
  auto m = holder("kept", goneProxy());
  EXPECT_EQ(text(km_keyValues(*m)), text(json(R"({"title":"kept"})")));
  EXPECT_EQ(text(km_JSONString(*m)), R"({"title":"kept"})");

  auto back = archivedAndBack(m);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->title, "kept");
  EXPECT_FALSE(back->held);
  auto copy = rt::as<TMHolder>(base::deepCopy(m));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->title, "kept");
  EXPECT_FALSE(copy->held);

  auto tagged = rt::make<TMUser>();
  tagged->plainTags = fd::Array::create({goneProxy(), fd::box(String("x"))});
  auto kv = rt::as<fd::Dictionary>(km_keyValues(*tagged));
  ASSERT_TRUE(kv);
  EXPECT_EQ(text(kv->objectForKey("plainTags")), text(json(R"(["x"])")));

  // The proxy itself, as the receiver: nothing to write or fill.
  auto gone = goneProxy();
  EXPECT_FALSE(km_keyValues(*gone));
  EXPECT_FALSE(km_JSONObject(*gone));
  EXPECT_FALSE(km_JSONData(*gone));
  EXPECT_FALSE(km_JSONString(*gone));
  EXPECT_EQ(&km_setKeyValues(*gone, json(R"({"title":"x"})")), gone.get());
  auto archiver = rt::make<fd::KeyedArchiver>();
  km_encode(*gone, *archiver);
  EXPECT_TRUE(archiver->encodedData());

  // Coming in: the properties keep what they had, and a key path goes on to its next
  // alternative as past a missing key.
  auto user = rt::make<TMUser>();
  user->name = "before";
  user->age = 7;
  auto anything = fd::box(String("kept"));
  user->anything = anything;
  km_setKeyValues(*user, fd::Dictionary::withStrings(
                             {{"name", goneProxy()}, {"age", goneProxy()}, {"anything", goneProxy()}}));
  EXPECT_EQ(user->name, "before");
  EXPECT_EQ(user->age, 7);
  EXPECT_EQ(user->anything, anything);
  auto book = km_objectWithKeyValues<TMBook>(
      fd::Dictionary::withStrings({{"sub_title", goneProxy()}, {"meta", json(R"({"subtitle":"sub"})")}}));
  ASSERT_TRUE(book);
  EXPECT_EQ(book->subtitle, "sub");
  auto chapters = km_objectArrayWithKeyValuesArray(TMChapter::classObject(),
                                                   fd::Array::create({goneProxy(), json(R"({"title":"only"})")}));
  ASSERT_TRUE(chapters);
  ASSERT_EQ(chapters->count(), 1u);
  EXPECT_EQ(rt::as<TMChapter>(chapters->objectAtIndex(0))->title, "only");
}

}  // namespace key_value_proxies_test
