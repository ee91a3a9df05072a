/*
 * Keeps one image operation per target, guarded by an atomic sentinel counter: cancelWithNewURL
 * cancels the current operation, records the URL and hands out the new sentinel, and
 * setOperationWithSentinel later starts a request with it. An operation is installed only if
 * nothing bumped the sentinel meanwhile. Otherwise the caller hears Cancelled, or the fresh
 * operation is cancelled.
 */
#include "image/web2/DRWebImageSetter.h"

#include "image/web2/DRWebImageManager.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Dictionary.h"

namespace image {

RT_IMPLEMENT(DRWebImageSetter) {}

DRWebImageSetter::~DRWebImageSetter() {
  sentinel_.fetch_add(1);
  if (operation_) operation_->cancel();
}

Ref<fd::URL> DRWebImageSetter::imageURL() const {
  std::lock_guard lock(lock_);
  return imageURL_;
}

Ref<DRWebImageOperation> DRWebImageSetter::operation() const {
  std::lock_guard lock(lock_);
  return operation_;
}

int32_t DRWebImageSetter::cancelWithNewURL(const Ref<fd::URL>& url) {
  Ref<DRWebImageOperation> old;
  int32_t value;
  {
    std::lock_guard lock(lock_);
    old = std::move(operation_);
    if (old) old->cancel();
    imageURL_ = url;
    // fetch_add returns the old value, so from 4 both the counter and the returned value become 5.
    value = sentinel_.fetch_add(1) + 1;
  }
  return value;
}

void DRWebImageSetter::setOperationWithSentinel(int32_t sentinel, const Ref<fd::URL>& url, DRWebImageOptions options,
                                                const Ref<DRWebImageManager>& manager, DRWebImageProgressBlock progress,
                                                DRWebImageTransformBlock transform,
                                                DRWebImageCompletionBlock completion) {
  // A stale sentinel means another URL or a cancel came first, so no request is made.
  if (sentinel != sentinel_.load()) {
    if (completion) completion(nullptr, url, DRWebImageFrom::None, DRWebImageStage::Cancelled, nullptr);
    return;
  }
  auto operation = manager ? manager->requestImageWithURL(url, options, std::move(progress), std::move(transform), completion)
                           : nullptr;
  if (!operation && completion) {
    auto info = fd::MutableDictionary::create();
    info->setObjectForKey(fd::StringObject::create("DRWebImageOperation create failed."),
                          fd::String(fd::NSLocalizedDescriptionKey));
    completion(nullptr, url, DRWebImageFrom::None, DRWebImageStage::Finished,
               fd::Error::create(fd::String(DRWebImageErrorDomain), -1, info));
  }
  Ref<DRWebImageOperation> dropped;
  {
    std::lock_guard lock(lock_);
    // Checked again under the lock because the request above ran outside it. Installing bumps the
    // sentinel once more, so the same sentinel cannot install a second operation.
    if (sentinel == sentinel_.load()) {
      dropped = std::move(operation_);
      if (dropped) dropped->cancel();
      operation_ = operation;
      sentinel_.fetch_add(1);
    } else if (operation) {
      operation->cancel();
    }
  }
}

Ref<dispatch::Queue> DRWebImageSetter::setterQueue() {
  // Allocated and never freed, so the queue outlives static destruction at exit.
  static Ref<dispatch::Queue>& queue = *new Ref<dispatch::Queue>(
      dispatch::Queue::createSerial("com.kestrum.durar.webimage.setter"));
  return queue;
}

}  // namespace image
