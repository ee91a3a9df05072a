/*
 * Keeps the ascent, descent and width an inline run reports to the typesetter, with user info, and
 * bridges it to a typesetter run delegate. CTRunDelegate wraps a private copy in an owning
 * delegate subclass whose callbacks read that copy through the context pointer.
 * delegateOfCTRunDelegate recovers the copy from such a delegate, which the archiver uses to put
 * an archivable value in its place. Changes made to this object afterwards do not reach delegates
 * already made.
 */
#include "text/model/DRTextRunDelegate.h"

#include "platform/foundation/values/Dictionary.h"
#include "text/model/DRTextCoding.h"

namespace text {

namespace {

// The typesetter's delegate owning the copy its callbacks read, so that the copy can be found
// again (archiving) and goes with the delegate.
class DRTextOwnedRunDelegate : public typeset::RunDelegate {
  RT_CLASS_NAMED(DRTextOwnedRunDelegate, typeset::RunDelegate, "_DRTextOwnedRunDelegate")
 public:
  bool init(Ref<DRTextRunDelegate> owned) {
    typeset::RunDelegateCallbacks callbacks;
    // Captureless lambdas convert to plain function pointers; the context is the owned copy's raw
    // pointer, kept alive by owned_ while this delegate lives.
    callbacks.getAscent = [](void* ref) { return static_cast<DRTextRunDelegate*>(ref)->ascent(); };
    callbacks.getDescent = [](void* ref) { return static_cast<DRTextRunDelegate*>(ref)->descent(); };
    callbacks.getWidth = [](void* ref) { return static_cast<DRTextRunDelegate*>(ref)->width(); };
    if (!typeset::RunDelegate::init(std::move(callbacks), owned.get())) return false;
    owned_ = std::move(owned);
    return true;
  }
  const Ref<DRTextRunDelegate>& owned() const { return owned_; }

 private:
  Ref<DRTextRunDelegate> owned_;
};

RT_IMPLEMENT(DRTextOwnedRunDelegate) {}

}  // namespace

RT_IMPLEMENT(DRTextRunDelegate) {
  c.property("userInfo", &DRTextRunDelegate::userInfo, &DRTextRunDelegate::setUserInfo);
  c.property("ascent", &DRTextRunDelegate::ascent, &DRTextRunDelegate::setAscent);
  c.property("descent", &DRTextRunDelegate::descent, &DRTextRunDelegate::setDescent);
  c.property("width", &DRTextRunDelegate::width, &DRTextRunDelegate::setWidth);
  c.protocol("NSCopying");
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

Ref<typeset::RunDelegate> DRTextRunDelegate::CTRunDelegate() const {
  // The delegate reads a copy, so later setters on this object leave delegates already handed out
  // unchanged.
  return rt::make<DRTextOwnedRunDelegate>(rt::as<DRTextRunDelegate>(copy()));
}

Ref<DRTextRunDelegate> DRTextRunDelegate::delegateOfCTRunDelegate(const rt::Id& runDelegate) {
  // Only delegates made by CTRunDelegate carry a copy; any other delegate gives null.
  auto owned = rt::as<DRTextOwnedRunDelegate>(runDelegate);
  return owned ? owned->owned() : nullptr;
}

rt::Id DRTextRunDelegate::copy() const {
  auto c = rt::as<DRTextRunDelegate>(getClass()->createInstance());
  c->setAscent(ascent_);
  c->setDescent(descent_);
  c->setWidth(width_);
  c->setUserInfo(userInfo_);
  return c;
}

void DRTextRunDelegate::encodeWithCoder(fd::KeyedArchiver& coder) const {
  coding::encodeDouble(coder, ascent_, "ascent");
  coding::encodeDouble(coder, descent_, "descent");
  coding::encodeDouble(coder, width_, "width");
  coder.encodeObject(userInfo_, "userInfo");
}

bool DRTextRunDelegate::initWithCoder(fd::KeyedUnarchiver& coder) {
  // Missing keys leave the current values, so a fresh object keeps its defaults for any metric the
  // archive lacks.
  coding::decodeDouble(coder, "ascent", ascent_);
  coding::decodeDouble(coder, "descent", descent_);
  coding::decodeDouble(coder, "width", width_);
  userInfo_ = rt::as<fd::Dictionary>(coder.decodeObjectOfClasses(coding::plainValueClasses(), "userInfo"));
  return true;
}

}  // namespace text
