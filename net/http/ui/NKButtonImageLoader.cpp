/*
 * Loads remote pictures into a button's image or background image for one control state. There is
 * one loader per button, attached as an associated object that the button retains, while the
 * loader holds the button only weakly. Each kind of picture has four request slots chosen by
 * slotFor. A load cancels what its slot held, answers from the shared cache when it can, and
 * otherwise shows the placeholder and queues an operation. The operation's blocks fill the cache,
 * then act only if that operation still owns its slot, so a replaced request never overwrites a
 * newer picture.
 */
#include "net/http/ui/NKButtonImageLoader.h"

#include <mutex>

#include "net/http/NKHTTPRequestOperation.h"
#include "net/http/NKImageResponseSerializer.h"
#include "net/http/ui/NKImageCache.h"
#include "net/http/ui/NKImageViewImageLoader.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/net/URLRequest.h"
#include "platform/foundation/net/URLResponse.h"
#include "platform/foundation/threads/OperationQueue.h"
#include "platform/graphics/Image.h"
#include "platform/ui/controls/Button.h"

namespace net {

namespace {
// Only the address is used, as the association key; the value is never read.
const char kLoaderKey = 0;

struct CacheSlot {
  std::mutex mutex;
  Ref<NKImageCacheProtocol> cache;
};
// Allocated once and never destroyed, so it stays usable from any thread and from static
// destructors at exit.
CacheSlot& cacheSlot() {
  static CacheSlot& slot = *new CacheSlot();
  return slot;
}

Ref<fd::MutableURLRequest> imageRequest(const Ref<fd::URL>& url) {
  auto request = fd::MutableURLRequest::requestWithURL(url);
  request->addValueForHTTPHeaderField("image/*", "Accept");
  return request;
}
}  // namespace

RT_IMPLEMENT(NKButtonImageLoader) {}

// Returns the button's existing loader or creates and attaches one, so repeated calls for one
// button share the same slots; a null button yields null.
Ref<NKButtonImageLoader> NKButtonImageLoader::loaderFor(const Ref<ui::Button>& button) {
  if (!button) return nullptr;
  auto loader = rt::as<NKButtonImageLoader>(button->associatedObject(&kLoaderKey));
  if (!loader) {
    loader = rt::make<NKButtonImageLoader>();
    loader->button_ = button;
    button->setAssociatedObject(&kLoaderKey, loader, rt::AssociationPolicy::RetainNonatomic);
  }
  return loader;
}

Ref<NKImageCacheProtocol> NKButtonImageLoader::sharedImageCache() {
  std::lock_guard g(cacheSlot().mutex);
  // Unless set, falls back to the image view loader's cache, which in turn falls back to the
  // default cache, so by default views and buttons share pictures.
  return cacheSlot().cache ? cacheSlot().cache : NKImageViewImageLoader::sharedImageCache();
}

void NKButtonImageLoader::setSharedImageCache(Ref<NKImageCacheProtocol> cache) {
  std::lock_guard g(cacheSlot().mutex);
  cacheSlot().cache = std::move(cache);
}

Ref<fd::OperationQueue> NKButtonImageLoader::sharedImageRequestOperationQueue() {
  static Ref<fd::OperationQueue>& queue = *new Ref<fd::OperationQueue>(fd::OperationQueue::create());
  return queue;
}

Ref<NKHTTPResponseSerializer> NKButtonImageLoader::imageResponseSerializer() const {
  // A serializer set on this loader wins; otherwise one shared image serializer is made on first
  // use.
  if (serializer_) return serializer_;
  static Ref<NKHTTPResponseSerializer>& shared = *new Ref<NKHTTPResponseSerializer>(
      NKImageResponseSerializer::serializer());
  return shared;
}

// Only the single states 1, 2 and 4 get their own slot; a combined state such as 5 (1|4) falls to
// slot 0, so it shares, and cancels, the requests of state 0.
size_t NKButtonImageLoader::slotFor(uint64_t state) {
  switch (state) {
    case 1: return 1;  // highlighted
    case 2: return 2;  // disabled
    case 4: return 3;  // selected
    default: return 0;  // normal, and every combined state
  }
}

Ref<NKHTTPRequestOperation> NKButtonImageLoader::imageRequestOperationForState(uint64_t state) const {
  return images_[slotFor(state)];
}

Ref<NKHTTPRequestOperation> NKButtonImageLoader::backgroundImageRequestOperationForState(uint64_t state) const {
  return backgrounds_[slotFor(state)];
}

void NKButtonImageLoader::cancelImageRequestOperationForState(uint64_t state) {
  auto& slot = images_[slotFor(state)];
  if (slot) slot->cancel();
  slot = nullptr;
}

void NKButtonImageLoader::cancelBackgroundImageRequestOperationForState(uint64_t state) {
  auto& slot = backgrounds_[slotFor(state)];
  if (slot) slot->cancel();
  slot = nullptr;
}

void NKButtonImageLoader::put(bool background, uint64_t state, const Ref<gfx::Image>& image) {
  // Does nothing once the button is gone.
  auto button = button_.lock();
  if (!button) return;
  if (background) {
    button->setBackgroundImage(image, state);
  } else {
    button->setImage(image, state);
  }
}

void NKButtonImageLoader::load(bool background, uint64_t state, const Ref<fd::URLRequest>& request,
                               const Ref<gfx::Image>& placeholder, SuccessBlock success, FailureBlock failure) {
  auto& slots = background ? backgrounds_ : images_;
  const size_t index = slotFor(state);
  // The slot's old request is cancelled first, even if the new one is then answered from the
  // cache.
  if (slots[index]) slots[index]->cancel();
  slots[index] = nullptr;
  // On a hit the success block gets a null response, and when a success block is given the caller
  // must set the picture.
  if (auto cached = sharedImageCache()->cachedImageForRequest(request)) {
    if (success) {
      success(request, nullptr, cached);
    } else {
      put(background, state, cached);
    }
    return;
  }
  if (placeholder) put(background, state, placeholder);
  // If no operation can be made, the placeholder stays shown and the slot stays empty.
  auto operation = NKHTTPRequestOperation::create(request);
  if (!operation) return;
  operation->setResponseSerializer(imageResponseSerializer());
  Weak<NKButtonImageLoader> weak = std::static_pointer_cast<NKButtonImageLoader>(shared_from_this());
  auto current = [weak, background, index](const Ref<NKHTTPRequestOperation>& op) -> Ref<NKButtonImageLoader> {
    auto self = weak.lock();
    if (!self) return nullptr;
    // An answer of an operation the slot has since replaced (or cancelled) is dropped.
    return (background ? self->backgrounds_ : self->images_)[index] == op ? self : nullptr;
  };
  operation->setCompletionBlockWithSuccess(
      [current, background, state, request, success](const Ref<NKHTTPRequestOperation>& op, const rt::Id& object) {
        // The cache is filled before the ownership check, so even a superseded answer serves later
        // requests; the default cache ignores a null picture.
        auto image = rt::as<gfx::Image>(object);
        sharedImageCache()->cacheImage(image, request);
        auto self = current(op);
        if (!self) return;
        if (success) {
          success(op->request(), op->response(), image);
        } else if (image) {
          self->put(background, state, image);
        }
      },
      [current, failure](const Ref<NKHTTPRequestOperation>& op, const Ref<fd::Error>& error) {
        // The failure block gets only the error, and only for the operation that still owns its
        // slot.
        if (current(op) && failure) failure(error);
      });
  // Stored before queueing, so the blocks' ownership check already finds it; it stays in the slot
  // after finishing until replaced or cancelled.
  slots[index] = operation;
  sharedImageRequestOperationQueue()->addOperation(operation);
}

void NKButtonImageLoader::setImageForState(uint64_t state, const Ref<fd::URLRequest>& request,
                                           const Ref<gfx::Image>& placeholder, SuccessBlock success,
                                           FailureBlock failure) {
  load(false, state, request, placeholder, std::move(success), std::move(failure));
}

void NKButtonImageLoader::setBackgroundImageForState(uint64_t state, const Ref<fd::URLRequest>& request,
                                                     const Ref<gfx::Image>& placeholder, SuccessBlock success,
                                                     FailureBlock failure) {
  load(true, state, request, placeholder, std::move(success), std::move(failure));
}

// Builds a request that accepts image types only; with no blocks, the loader sets the picture
// itself.
void setImageForState(const Ref<ui::Button>& button, uint64_t state, const Ref<fd::URL>& url,
                      const Ref<gfx::Image>& placeholder) {
  if (auto loader = NKButtonImageLoader::loaderFor(button)) {
    loader->setImageForState(state, imageRequest(url), placeholder, nullptr, nullptr);
  }
}

void setBackgroundImageForState(const Ref<ui::Button>& button, uint64_t state, const Ref<fd::URL>& url,
                                const Ref<gfx::Image>& placeholder) {
  if (auto loader = NKButtonImageLoader::loaderFor(button)) {
    loader->setBackgroundImageForState(state, imageRequest(url), placeholder, nullptr, nullptr);
  }
}

}  // namespace net
