/*
 * Forwards each Object query to the weakly held target, locking it for the length of the call so
 * it cannot vanish mid-message, and answering the empty result for that query when the lock fails.
 * unproxied and isGoneProxy reduce a value to what a chain of proxies ends at.
 */
#include "platform/runtime/WeakProxy.h"

#include "platform/runtime/Class.h"

namespace rt {

RT_IMPLEMENT_PLATFORM(WeakProxy) {}

const Class* WeakProxy::getClass() const {
  auto t = target_.lock();
  return t ? t->getClass() : nullptr;
}

bool WeakProxy::isKindOfClass(const Class* c) const {
  auto t = target_.lock();
  return t && t->isKindOfClass(c);
}

bool WeakProxy::respondsToSelector(Selector s) const {
  auto t = target_.lock();
  return t && t->respondsToSelector(s);
}

bool WeakProxy::conformsToProtocol(std::string_view protocol) const {
  auto t = target_.lock();
  return t && t->conformsToProtocol(protocol);
}

// A gone proxy equals only itself; two live proxies are equal when they hold the very same target,
// compared by identity rather than by isEqual.
bool WeakProxy::isEqual(const Object* other) const {
  auto t = target_.lock();
  if (!t) return other == this;
  if (auto* p = dynamic_cast<const WeakProxy*>(other)) return t == p->target_.lock();
  return t->isEqual(other);
}

size_t WeakProxy::hash() const {
  auto t = target_.lock();
  return t ? t->hash() : 0;
}

String WeakProxy::description() const {
  auto t = target_.lock();
  return t ? t->description() : String();
}

String WeakProxy::debugDescription() const {
  auto t = target_.lock();
  return t ? t->debugDescription() : String();
}

Id WeakProxy::valueForKey(const String& key) const {
  auto t = target_.lock();
  return t ? t->valueForKey(key) : nullptr;
}

void WeakProxy::setValueForKey(const Id& value, const String& key) {
  if (auto t = target_.lock()) t->setValueForKey(value, key);
}

Value WeakProxy::performSelector(Selector s, const std::vector<Value>& args) {
  auto t = target_.lock();
  if (t) return t->performSelector(s, args);
  // Gone: answer the zero value of whatever the message would have returned.
  return Value();
}

Id unproxied(const Id& value) {
  Id v = value;
  // A proxy may stand for another proxy: follow the chain to what it ends at.
  while (v && v->isProxy()) {
    // A proxy that is not a WeakProxy has no readable target here, so the chain ends in null and
    // the value counts as gone.
    auto* proxy = dynamic_cast<const WeakProxy*>(v.get());
    v = proxy ? proxy->target() : nullptr;
  }
  return v;
}

// A plain null is not a gone proxy: it must be a non-null proxy whose chain resolves to null.
bool isGoneProxy(const Id& value) { return value && value->isProxy() && !unproxied(value); }

}  // namespace rt
