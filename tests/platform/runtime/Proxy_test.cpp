/*
 * Tests a weak proxy that passes messages, class and protocol queries, equality, hashing and
 * key-value coding on to a target it does not keep alive, and that, once the target is released,
 * answers as a message to nothing would: zero, null, false or empty. Each proxy test makes its own
 * Widget and calls reset on it partway through, so one test covers both the living and the gone
 * target. The later tests cover unproxied and isGoneProxy through a proxy of a proxy, method
 * signatures parsed from type encodings and invocations built from them, and type IDs registered
 * by name.
 */
#include <gtest/gtest.h>

#include "platform/runtime/Exception.h"
#include "platform/runtime/Invocation.h"
#include "platform/runtime/WeakProxy.h"
#include "tests/platform/runtime/RuntimeFixtures.h"

using namespace rttest;

TEST(WeakProxy, ForwardsWhileTheTargetLivesAndAnswersZeroAfter) {
  auto w = rt::make<Widget>();
  auto proxy = rt::WeakProxy::proxyWithTarget(w);
  EXPECT_TRUE(proxy->respondsToSelector("bump:"));
  EXPECT_TRUE(proxy->isKindOfClass(Widget::classObject()));
  EXPECT_EQ(proxy->getClass(), Widget::classObject());
  EXPECT_TRUE(proxy->conformsToProtocol("WidgetProtocol"));
  EXPECT_TRUE(proxy->isEqual(w.get()));
  EXPECT_EQ(proxy->hash(), w->hash());
  // The argument goes in boxed as an int64_t Value; a count of 3 after a single call shows the
  // message reached the widget itself.
  proxy->performSelector(rt::sel("bump:"), {rt::Value::of<int64_t>(3)});
  EXPECT_EQ(w->count, 3);
  int64_t version = 0;
  ASSERT_TRUE(proxy->performSelector(rt::sel("version")).get(version));
  EXPECT_EQ(version, 7);

  w.reset();  // the proxy never kept it alive
  EXPECT_EQ(proxy->target(), nullptr);
  EXPECT_FALSE(proxy->respondsToSelector("bump:"));
  EXPECT_FALSE(proxy->isKindOfClass(Widget::classObject()));
  // Starting from 99 means a 0 afterwards proves get wrote a zero, rather than leaving the
  // variable as it was.
  rt::Value gone = proxy->performSelector(rt::sel("version"));
  version = 99;
  ASSERT_TRUE(gone.get(version));
  EXPECT_EQ(version, 0);
  // The same empty result also reads as zero into a struct and as null into an object reference,
  // and each overwrites a non-zero starting value.
  rttest::Pair pair{1, 2};
  ASSERT_TRUE(gone.get(pair));
  EXPECT_EQ(pair.a, 0);
  rt::Id object = rt::make<rt::Object>();
  ASSERT_TRUE(gone.get(object));
  EXPECT_EQ(object, nullptr);
}

TEST(WeakProxy, OnlyAProxyAnswersYesToIsProxy) {
  auto w = rt::make<Widget>();
  auto proxy = rt::WeakProxy::proxyWithTarget(w);
  // Asked through an Object reference, so isProxy is answered by way of the base class, and it
  // stays true after the target is gone.
  const rt::Object& asObject = *proxy;
  EXPECT_TRUE(asObject.isProxy());
  EXPECT_FALSE(w->isProxy());
  EXPECT_FALSE(rt::make<rt::Object>()->isProxy());
  w.reset();
  EXPECT_TRUE(asObject.isProxy());
}

TEST(WeakProxy, KeyValueCodingReachesTheTarget) {
  auto w = rt::make<Widget>();
  auto proxy = rt::WeakProxy::proxyWithTarget(w);
  auto payload = rt::make<rt::Object>();
  proxy->setValueForKey(payload, "payload");
  EXPECT_EQ(w->payload, payload);
  EXPECT_EQ(proxy->valueForKey("payload"), payload);
  w.reset();
  EXPECT_EQ(proxy->valueForKey("payload"), nullptr);
  proxy->setValueForKey(payload, "payload");  // nothing to set, nothing raised
}

// Once the target is gone, class, hash and descriptions are what a message to nothing answers.
TEST(WeakProxy, AGoneTargetLeavesNoClassNoHashAndNoDescription) {
  auto w = rt::make<Widget>();
  auto proxy = rt::WeakProxy::proxyWithTarget(w);
  EXPECT_EQ(proxy->description(), w->description());
  w.reset();
  EXPECT_EQ(proxy->getClass(), nullptr);
  // Once the target is gone, the proxy does not even report its own class.
  EXPECT_FALSE(proxy->isMemberOfClass(rt::WeakProxy::classObject()));
  EXPECT_FALSE(proxy->isKindOfClass(rt::Object::classObject()));
  EXPECT_FALSE(proxy->conformsToProtocol("WidgetProtocol"));
  EXPECT_EQ(proxy->hash(), 0u);
  EXPECT_TRUE(proxy->description().isEmpty());
  EXPECT_TRUE(proxy->debugDescription().isEmpty());
  EXPECT_TRUE(proxy->className().isEmpty());
  // As with a selector the target lacks (fly below), no invocation can be made for a proxy whose
  // target is gone.
  EXPECT_FALSE(rt::Invocation::forTarget(proxy, rt::sel("version")));
}

// What a value stands for: the target while it lives (through proxies of proxies), nothing
// once it is gone, and any other value itself.
TEST(WeakProxy, UnproxiedIsWhatAValueStandsFor) {
  auto w = rt::make<Widget>();
  auto proxy = rt::WeakProxy::proxyWithTarget(w);
  // Through a proxy of a proxy, unproxied follows both layers down to the widget.
  auto outer = rt::WeakProxy::proxyWithTarget(proxy);
  EXPECT_EQ(rt::unproxied(proxy), w);
  EXPECT_EQ(rt::unproxied(outer), w);
  EXPECT_EQ(rt::unproxied(w), w);
  EXPECT_EQ(rt::unproxied(nullptr), nullptr);
  // Only a proxy whose target has gone answers true, even when it is reached through the outer
  // proxy; a living proxy, a plain object and null all answer false.
  EXPECT_FALSE(rt::isGoneProxy(proxy));
  EXPECT_FALSE(rt::isGoneProxy(w));
  EXPECT_FALSE(rt::isGoneProxy(nullptr));
  w.reset();
  EXPECT_EQ(rt::unproxied(proxy), nullptr);
  EXPECT_EQ(rt::unproxied(outer), nullptr);
  EXPECT_TRUE(rt::isGoneProxy(proxy));
  EXPECT_TRUE(rt::isGoneProxy(outer));
}

TEST(Invocation, SignaturesAndCalls) {
  // In this type encoding, v is a void return, then comes each argument with its offset: self (@)
  // at 0, the selector (:) at 8 and an int64 (q) at 16, 24 bytes in all. That makes three
  // arguments, with the visible one at index 2.
  auto sig = rt::MethodSignature::fromEncoding("v24@0:8q16");
  ASSERT_TRUE(sig);
  EXPECT_EQ(sig->returnType(), "v");
  EXPECT_EQ(sig->numberOfArguments(), 3u);
  EXPECT_EQ(sig->argumentTypeAtIndex(2), "q");
  EXPECT_EQ(sig->methodReturnLength(), 0u);
  // A returned struct of four doubles is 32 bytes long; the offsets may be left out.
  EXPECT_EQ(rt::MethodSignature::fromEncoding("{CGRect={CGPoint=dd}{CGSize=dd}}@:")->methodReturnLength(), 32u);
  EXPECT_FALSE(rt::MethodSignature::fromEncoding("v"));
  EXPECT_FALSE(rt::MethodSignature::fromEncoding("{broken"));

  auto w = rt::make<Widget>();
  auto inv = rt::Invocation::forTarget(w, rt::sel("bump:"));
  ASSERT_TRUE(inv);
  // Index 2 is the first argument after self and the selector; index 3 is past the three arguments
  // the signature has, so it throws.
  inv->setArgument(rt::Value::of<int64_t>(4), 2);
  EXPECT_THROW(inv->setArgument(rt::Value::of<int64_t>(4), 3), rt::Exception);
  // Each invoke runs the call again with the same argument, so the count goes 4 + 4 = 8.
  inv->invoke();
  inv->invoke();
  EXPECT_EQ(w->count, 8);
  auto version = rt::Invocation::forTarget(w, rt::sel("version"));
  version->invoke();
  EXPECT_EQ(version->returnValue().intValue(), 7);
  EXPECT_FALSE(rt::Invocation::forTarget(w, rt::sel("fly")));
}

TEST(TypeIDs, StableAndUnknown) {
  // Registering a name twice gives the same ID, a second name gives a different one, and looking
  // up a name never registered gives kUnknownTypeID.
  uint64_t color = rt::registerTypeID("TestColorType");
  EXPECT_EQ(rt::registerTypeID("TestColorType"), color);
  EXPECT_NE(rt::registerTypeID("TestFontType"), color);
  EXPECT_EQ(rt::typeIDNamed("TestColorType"), color);
  EXPECT_EQ(rt::typeIDNamed("NeverRegistered"), rt::kUnknownTypeID);
}
