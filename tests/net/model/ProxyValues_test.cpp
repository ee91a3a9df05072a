#include <gtest/gtest.h>

#include "net/model/DRModelValues.h"
#include "platform/runtime/WeakProxy.h"
#include "tests/net/model/ModelFixtures.h"

namespace proxytest {

using drtest::DRTAuthor;
using fd::String;

/// A model whose untyped property may hold a proxy; archivable, hashed and compared by the
/// model mapping.
class DRTHolder : public rt::Object, public fd::Coding {
  RT_CLASS(DRTHolder, rt::Object)
 public:
  String title;
  rt::Id held;
  size_t hash() const override { return net::modelHash(*this); }
  bool isEqual(const rt::Object* other) const override {
    return other && net::modelIsEqual(*this, std::const_pointer_cast<rt::Object>(other->self()));
  }
  void encodeWithCoder(fd::KeyedArchiver& coder) const override { net::modelEncodeWithCoder(*this, &coder); }
  bool initWithCoder(fd::KeyedUnarchiver& coder) override {
    net::modelInitWithCoder(*this, &coder);
    return true;
  }
};

RT_IMPLEMENT(DRTHolder) {
  c.property("title", &DRTHolder::title);
  c.property("held", &DRTHolder::held);
  c.protocol("NSCoding");
}

}  // namespace proxytest

namespace net {
namespace {

using drtest::DRTAll;
using drtest::DRTAuthor;
using proxytest::DRTHolder;

Ref<DRTAuthor> author(const char* name, int64_t books) {
  auto a = rt::make<DRTAuthor>();
  a->name = name;
  a->books = books;
  return a;
}

Ref<rt::WeakProxy> goneProxy() { return rt::WeakProxy::proxyWithTarget(author("gone", 3)); }

std::string text(const rt::Id& o) { return o ? o->description().utf8() : "(nil)"; }

// A property holding a proxy whose target is gone reads as an absent value everywhere the
// mapping reads it: left out of JSON and archives, nil in a copy, equal to (and hashed as) nil.
TEST(DRModelProxies, AGoneTargetIsAnAbsentValue) {
  auto m = rt::make<DRTHolder>();
  m->title = "kept";
  m->held = goneProxy();
  ASSERT_TRUE(m->held->isProxy());

  auto json = rt::as<fd::Dictionary>(modelToJSONObject(m));
  ASSERT_TRUE(json) << text(json);
  EXPECT_EQ(json->count(), 1u) << text(json);
  EXPECT_EQ(text(json->objectForKey("title")), "kept");
  auto jsonText = modelToJSONString(m);
  ASSERT_TRUE(jsonText);
  EXPECT_EQ(jsonText->string(), String(R"({"title":"kept"})"));
  // Inside a container the gone value is dropped from a list and null in a dictionary.
  auto nested = modelToJSONObject(fd::Dictionary::withStrings(
      {{"list", fd::Array::create({goneProxy(), fd::box(String("x"))})}, {"value", goneProxy()}}));
  EXPECT_EQ(text(nested), text(fd::Dictionary::withStrings(
                              {{"list", fd::Array::create({fd::box(String("x"))})}, {"value", fd::Null::null()}})));

  auto copy = rt::as<DRTHolder>(modelCopy(*m));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->title, "kept");
  EXPECT_FALSE(copy->held);

  auto plain = rt::make<DRTHolder>();
  plain->title = "kept";
  EXPECT_EQ(modelHash(*m), modelHash(*plain));
  EXPECT_TRUE(modelIsEqual(*m, plain));
  EXPECT_TRUE(modelIsEqual(*plain, m));
  plain->held = fd::box(String("something"));
  EXPECT_FALSE(modelIsEqual(*m, plain));

  auto data = fd::KeyedArchiver::archivedDataWithRootObject(m);
  ASSERT_TRUE(data);
  auto back = rt::as<DRTHolder>(fd::KeyedUnarchiver::unarchiveObjectWithData(data));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->title, "kept");
  EXPECT_FALSE(back->held);

  // A proxy itself, as the model: nothing to copy, write or fill.
  auto proxy = goneProxy();
  EXPECT_FALSE(modelCopy(*proxy));
  EXPECT_FALSE(modelToJSONObject(proxy));
  EXPECT_FALSE(modelSetWithDictionary(*proxy, fd::Dictionary::withStrings({{"name", fd::box(String("n"))}})));
  EXPECT_FALSE(modelIsEqual(*m, proxy));

  // Filled from a dictionary that holds one: the properties keep what they had.
  auto all = rt::make<DRTAll>();
  all->text = "before";
  all->i32 = 7;
  all->kind = DRTAuthor::classObject();
  auto author = rt::make<DRTAuthor>();
  all->author = author;
  ASSERT_TRUE(modelSetWithDictionary(*all, fd::Dictionary::withStrings({{"text", goneProxy()},
                                                                        {"i32", goneProxy()},
                                                                        {"kind", goneProxy()},
                                                                        {"author", goneProxy()},
                                                                        {"anything", goneProxy()}})));
  EXPECT_EQ(all->text, "before");
  EXPECT_EQ(all->i32, 7);
  EXPECT_EQ(all->kind, DRTAuthor::classObject());
  EXPECT_EQ(all->author, author);
  EXPECT_FALSE(all->anything);
}

// While its target lives, a proxy stands for it: the mapping reads and writes the target,
// never the proxy's own storage as if it were the target's.
TEST(DRModelProxies, ALiveTargetIsReadThroughTheProxy) {
  auto target = author("alive", 2);
  auto m = rt::make<DRTHolder>();
  m->title = "t";
  m->held = rt::WeakProxy::proxyWithTarget(target);
  EXPECT_EQ(text(modelToJSONObject(m)),
            text(fd::Dictionary::withStrings(
                {{"title", fd::box(String("t"))},
                 {"held", fd::Dictionary::withStrings({{"name", fd::box(String("alive"))},
                                                       {"books", fd::Number::numberWithLongLong(2)}})}})));
  // Shared by a shallow copy, as any value; compared as its target.
  auto copy = rt::as<DRTHolder>(modelCopy(*m));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->held, m->held);
  auto direct = rt::make<DRTHolder>();
  direct->title = "t";
  direct->held = target;
  EXPECT_TRUE(modelIsEqual(*m, direct));
  EXPECT_EQ(modelHash(*m), modelHash(*direct));

  auto proxy = rt::WeakProxy::proxyWithTarget(target);
  auto copied = rt::as<DRTAuthor>(modelCopy(*proxy));
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->name, "alive");
  EXPECT_TRUE(modelIsEqual(*target, proxy));
  ASSERT_TRUE(modelSetWithDictionary(*proxy, fd::Dictionary::withStrings({{"name", fd::box(String("renamed"))}})));
  EXPECT_EQ(target->name, "renamed");

  // A proxy in the input is taken as its target.
  auto all = rt::make<DRTAll>();
  auto word = fd::box(String("word"));
  ASSERT_TRUE(modelSetWithDictionary(
      *all, fd::Dictionary::withStrings({{"author", proxy}, {"text", rt::WeakProxy::proxyWithTarget(word)}})));
  EXPECT_EQ(all->author, target);
  EXPECT_EQ(all->text, "word");
}

}  // namespace
}  // namespace net
