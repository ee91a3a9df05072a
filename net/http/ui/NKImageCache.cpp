/*
 * Keeps decoded pictures in memory, keyed by the absolute URL string of their requests, charging
 * each its pixel count times its frame count. One process-wide instance empties itself on every
 * memory warning.
 */
#include "net/http/ui/NKImageCache.h"

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/net/URLRequest.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/threads/OperationQueue.h"
#include "platform/graphics/Image.h"
#include "platform/ui/host/Application.h"

namespace net {

namespace {
// Requests without a URL get no key, so they are neither looked up nor stored.
rt::Id keyFor(const Ref<fd::URLRequest>& request) {
  return request && request->URL() ? fd::StringObject::create(request->URL()->absoluteString()) : nullptr;
}
}  // namespace

RT_IMPLEMENT(NKImageCache) { c.protocol("NKImageCache"); }

Ref<NKImageCache> NKImageCache::defaultCache() {
  static Ref<NKImageCache>& cache = *new Ref<NKImageCache>([] {
    auto c = rt::make<NKImageCache>();
    Weak<NKImageCache> weak = c;
    // The observer holds the cache weakly and runs on the main queue.
    fd::NotificationCenter::defaultCenter()->addObserverForName(
        fd::String(ui::UIApplicationDidReceiveMemoryWarningNotification), nullptr, fd::OperationQueue::mainQueue(),
        [weak](const Ref<fd::Notification>&) {
          if (auto cache = weak.lock()) cache->removeAllObjects();
        });
    return c;
  }());
  return cache;
}

Ref<gfx::Image> NKImageCache::cachedImageForRequest(const Ref<fd::URLRequest>& request) {
  if (!request) return nullptr;
  switch (request->cachePolicy()) {
    case fd::URLRequestCachePolicy::ReloadIgnoringLocalCacheData:
    case fd::URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData:
      return nullptr;
    default:
      break;
  }
  auto key = keyFor(request);
  return key ? rt::as<gfx::Image>(objectForKey(key)) : nullptr;
}

void NKImageCache::cacheImage(const Ref<gfx::Image>& image, const Ref<fd::URLRequest>& request) {
  auto key = keyFor(request);
  if (!image || !key) return;
  const gfx::Size pixels = image->pixelSize();
  const double frames = image->images().empty() ? 1 : double(image->images().size());
  // A 100 by 50 picture with 3 frames costs 15000; an image with no frame list counts as one
  // frame.
  setObject(image, key, uint64_t(std::max(0.0, pixels.width * pixels.height * frames)));
}

}  // namespace net
