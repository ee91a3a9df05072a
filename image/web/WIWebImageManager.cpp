/*
 * Turns a URL, or a string holding one, into an image through three steps: the failed-URL list,
 * then the image cache (memory, then disk), then the downloader. Each step hands on to the next:
 * downloadImageWithURL checks the list and the cache, cacheAnswered decides whether to download,
 * and downloaded stores the result and reports it. Results reach the caller through its completion
 * block on the main thread. The manager keeps three locks: settings (cache, downloader, key
 * filter), the failed list (whose size is mirrored in an atomic count), and the list of running
 * loads. A load joins the running list before the cache is asked and leaves when it is cancelled,
 * answered, or when a finished download arrives.
 */
#include "image/web/WIWebImageManager.h"

#include <typeinfo>

#include "image/web/Image+GIF.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/net/URLError.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/threads/Thread.h"

namespace image {

namespace {

/// Inline on the main thread, else synchronously on the main queue.
template <class F> void onMainThread(F&& block) {
  // Run inline when already on the main thread, because a synchronous dispatch onto the main queue
  // from there would wait on itself. std::ref avoids copying the block, which is safe because sync
  // returns before the block goes out of scope.
  if (fd::Thread::isMainThread()) block();
  else dispatch::mainQueue()->sync(std::function<void()>(std::ref(block)));
}

// Accepts a URL object or a string object; anything else yields nullptr, and a null argument skips
// the exact-type check.
Ref<fd::URL> urlFromArgument(const rt::Id& argument) {
  // Bound to a name first: a typeid operand holding a call would be an evaluated expression.
  if (argument) {
    const auto& value = *argument;
    // Fast path for an object of exactly fd::URL; subclasses are caught by rt::as below.
    if (typeid(value) == typeid(fd::URL)) return std::static_pointer_cast<fd::URL>(argument);
  }
  if (auto url = rt::as<fd::URL>(argument)) return url;
  if (auto string = rt::as<fd::StringObject>(argument)) return fd::URL::URLWithString(string->string());
  return nullptr;
}

/// Failures that say nothing about the URL itself: it is tried again next time.
bool isTransient(int64_t code) {
  switch (code) {
    case fd::NSURLErrorNotConnectedToInternet:
    case fd::NSURLErrorCancelled:
    case fd::NSURLErrorTimedOut:
    case fd::NSURLErrorInternationalRoamingOff:
    case fd::NSURLErrorCallIsActive:
    case fd::NSURLErrorDataNotAllowed:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Flags are mapped one for one; RetryFailed, MemoryCacheOnly and TransformAnimatedImages have no
// downloader flag and are used only by the manager. RefreshCached becomes UseURLCache, so
// LowPriority|RefreshCached maps to LowPriority|UseURLCache.
WIDownloaderOptions WIDownloaderOptionsFromManagerOptions(WIManagerOptions options) {
  WIDownloaderOptions d = 0;
  if (options & WIManagerLowPriority) d |= WIDownloaderLowPriority;
  if (options & WIManagerProgressive) d |= WIDownloaderProgressive;
  if (options & WIManagerRefreshCached) d |= WIDownloaderUseURLCache;
  if (options & WIManagerContinueInBackground) d |= WIDownloaderContinueInBackground;
  if (options & WIManagerHandleCookies) d |= WIDownloaderHandleCookies;
  if (options & WIManagerAllowInvalidCertificates) d |= WIDownloaderAllowInvalidCertificates;
  if (options & WIManagerHighPriority) d |= WIDownloaderHighPriority;
  return d;
}

RT_IMPLEMENT(WIWebImageManager) {}

Ref<WIWebImageManager> WIWebImageManager::sharedManager() {
  // The heap-held reference is never destroyed, so it outlives static destruction at exit.
  // Initialising a function-local static is thread-safe.
  static Ref<WIWebImageManager>& shared = *new Ref<WIWebImageManager>(rt::make<WIWebImageManager>());
  return shared;
}

void WIWebImageManager::init() {
  imageCache_ = createCache();
  imageDownloader_ = WIWebImageDownloader::sharedDownloader();
}

Ref<WIImageCache> WIWebImageManager::createCache() const { return WIImageCache::sharedImageCache(); }

Ref<WIImageCache> WIWebImageManager::imageCache() const {
  std::lock_guard lock(settingsMutex_);
  return imageCache_;
}

void WIWebImageManager::setImageCache(Ref<WIImageCache> cache) {
  std::lock_guard lock(settingsMutex_);
  imageCache_ = std::move(cache);
}

Ref<WIWebImageDownloader> WIWebImageManager::imageDownloader() const {
  std::lock_guard lock(settingsMutex_);
  return imageDownloader_;
}

void WIWebImageManager::setImageDownloader(Ref<WIWebImageDownloader> downloader) {
  std::lock_guard lock(settingsMutex_);
  imageDownloader_ = std::move(downloader);
}

void WIWebImageManager::setCacheKeyFilter(WIManagerKeyFilterBlock filter) {
  std::lock_guard lock(settingsMutex_);
  cacheKeyFilter_ = std::move(filter);
}

// When a filter is set, it decides the key even for a null URL. The filter is copied under the
// lock and called after the lock is released.
std::optional<fd::String> WIWebImageManager::cacheKeyForURL(const Ref<fd::URL>& url) const {
  WIManagerKeyFilterBlock filter;
  {
    std::lock_guard lock(settingsMutex_);
    filter = cacheKeyFilter_;
  }
  if (filter) return filter(url);
  if (!url) return std::nullopt;
  return url->absoluteString();
}

// failedCount_ is stored with release after each change to the set, so this acquire read sees a
// nonzero count once a URL has been listed.
bool WIWebImageManager::isFailedURL(const Ref<fd::URL>& url) const {
  // Most of the time nothing has failed: skip the key's conversion then.
  if (!url || failedCount_.load(std::memory_order_acquire) == 0) return false;
  std::lock_guard lock(failedMutex_);
  return failedURLs_.count(url->absoluteString().utf8()) != 0;
}

size_t WIWebImageManager::failedURLCount() const {
  std::lock_guard lock(failedMutex_);
  return failedURLs_.size();
}

std::vector<Ref<WIWebImageCombinedOperation>> WIWebImageManager::runningOperations() const {
  std::lock_guard lock(runningMutex_);
  return runningOperations_;
}

bool WIWebImageManager::isRunning() const {
  std::lock_guard lock(runningMutex_);
  return !runningOperations_.empty();
}

void WIWebImageManager::addRunning(const Ref<WIWebImageCombinedOperation>& op) {
  std::lock_guard lock(runningMutex_);
  runningOperations_.push_back(op);
}

void WIWebImageManager::removeRunning(const Ref<WIWebImageCombinedOperation>& op) {
  std::lock_guard lock(runningMutex_);
  auto it = std::find(runningOperations_.begin(), runningOperations_.end(), op);
  if (it != runningOperations_.end()) runningOperations_.erase(it);
}

Ref<WIWebImageCombinedOperation> WIWebImageManager::downloadImageWithURL(const rt::Id& argument,
                                                                         WIManagerOptions options,
                                                                         WIDownloaderProgressBlock progress,
                                                                         WIManagerCompletedBlock completed) {
  Ref<fd::URL> url = urlFromArgument(argument);
  auto op = rt::make<WIWebImageCombinedOperation>();
  const bool failed = isFailedURL(url);
  // With no URL, or with a listed URL and no RetryFailed, the caller gets a FileDoesNotExist error
  // with finished set to true before this returns. The returned load never joins the running list.
  if (!url || (failed && !(options & WIManagerRetryFailed))) {
    onMainThread([&] {
      completed(nullptr, fd::Error::create(fd::String(fd::NSURLErrorDomain), fd::NSURLErrorFileDoesNotExist),
                WICacheTypeNone, true, url);
    });
    return op;
  }
  addRunning(op);
  Ref<WIImageCache> cache;
  WIManagerKeyFilterBlock filter;
  {
    std::lock_guard lock(settingsMutex_);
    cache = imageCache_;
    filter = cacheKeyFilter_;
  }
  // Computed like cacheKeyForURL, but from the filter snapshot taken under the same lock as the
  // cache.
  std::optional<fd::String> key = filter ? filter(url) : std::optional<fd::String>(url->absoluteString());
  auto self = std::static_pointer_cast<WIWebImageManager>(shared_from_this());
  // A memory hit answers here, as the query would, without wrapping the answer in a block.
  if (auto cached = cache->imageFromMemoryCacheForKey(key)) {
    cacheAnswered(op, url, options, progress, completed, cached, WICacheTypeMemory);
    return op;
  }
  // The block holds the manager strongly, so the manager lives until the disk cache answers.
  auto cacheOperation = cache->queryDiskCacheForKey(
      key, [self, op, url, options, progress = std::move(progress), completed = std::move(completed)](
               Ref<gfx::Image> cached, WICacheType type) {
        self->cacheAnswered(op, url, options, progress, completed, cached, type);
      });
  // Attached only when the cache hands back an operation.
  if (cacheOperation) op->setCacheOperation(cacheOperation);
  return op;
}

// cacheAnswered decides, in order: a cancelled load stops; a hit without refresh is answered; a
// delegate veto ends the load; otherwise it downloads.
void WIWebImageManager::cacheAnswered(const Ref<WIWebImageCombinedOperation>& op, const Ref<fd::URL>& url,
                                      WIManagerOptions options, const WIDownloaderProgressBlock& progress,
                                      const WIManagerCompletedBlock& completed, const Ref<gfx::Image>& cached,
                                      WICacheType cacheType) {
  // A cancel during the cache query ends the load silently.
  if (op->isCancelled()) {
    removeRunning(op);
    return;
  }
  if (cached && !(options & WIManagerRefreshCached)) {
    onMainThread([&] {
      if (!op->isCancelled()) completed(cached, nullptr, cacheType, true, url);
    });
    removeRunning(op);
    return;
  }
  auto delegate = delegate_.lock();
  // A veto answers with whatever the cache held, or with nothing and no error, and starts no
  // download.
  if (delegate && delegate->respondsToSelector(WIWebImageManagerDelegate::kShouldDownloadImageForURL) &&
      !delegate->shouldDownloadImageForURL(*this, url)) {
    onMainThread([&] {
      if (op->isCancelled()) return;
      if (cached) completed(cached, nullptr, cacheType, true, url);
      else completed(nullptr, nullptr, WICacheTypeNone, true, url);
    });
    removeRunning(op);
    return;
  }
  if (cached) {
    // A refresh shows what the cache has first; a load cancelled meanwhile (a reused cell)
    // must not show it.
    onMainThread([&] {
      if (!op->isCancelled()) completed(cached, nullptr, cacheType, true, url);
    });
  }
  WIDownloaderOptions downloaderOptions = WIDownloaderOptionsFromManagerOptions(options);
  // A refresh of a cached image gets no progressive partial images, and the downloader is told to
  // ignore a cached response.
  if (cached && (options & WIManagerRefreshCached)) {
    downloaderOptions &= ~WIDownloaderProgressive;
    downloaderOptions |= WIDownloaderIgnoreCachedResponse;
  }
  auto self = std::static_pointer_cast<WIWebImageManager>(shared_from_this());
  auto token = imageDownloader()->downloadImageWithURL(
      url, downloaderOptions, progress,
      [self, op, url, options, completed, cached](Ref<gfx::Image> image, Ref<fd::Data> data, Ref<fd::Error> error,
                                                  bool finished) {
        self->downloaded(op, url, options, completed, cached, image, data, error, finished);
      });
  // The cancel block is stored on the load itself, so it holds the load and the manager weakly.
  // After the download is cancelled it also takes the load off the running list.
  Weak<WIWebImageManager> weakSelf = self;
  Weak<WIWebImageCombinedOperation> weakOp = op;
  op->setCancelBlock([token, weakSelf, weakOp] {
    if (token) token->cancel();
    auto manager = weakSelf.lock();
    auto operation = weakOp.lock();
    if (manager && operation) manager->removeRunning(operation);
  });
}

// Called once per downloader answer: progressive partial images arrive with finished set to false,
// and the final answer with true.
void WIWebImageManager::downloaded(const Ref<WIWebImageCombinedOperation>& op, const Ref<fd::URL>& url,
                                   WIManagerOptions options, const WIManagerCompletedBlock& completed,
                                   const Ref<gfx::Image>& cached, const Ref<gfx::Image>& image,
                                   const Ref<fd::Data>& data, const Ref<fd::Error>& error, bool finished) {
  if (!op->isCancelled()) {
    if (error) {
      // Listed before the caller hears of it, so that a caller asking again from its
      // completion is refused like everyone after it.
      if (!isTransient(error->code())) {
        std::lock_guard lock(failedMutex_);
        failedURLs_.insert(url->absoluteString().utf8());
        failedCount_.store(failedURLs_.size(), std::memory_order_release);
      }
      onMainThread([&] {
        if (!op->isCancelled()) completed(nullptr, error, WICacheTypeNone, finished, url);
      });
    } else {
      // A success under RetryFailed takes the URL off the failed list again; the count follows the
      // set.
      if (options & WIManagerRetryFailed) {
        std::lock_guard lock(failedMutex_);
        failedURLs_.erase(url->absoluteString().utf8());
        failedCount_.store(failedURLs_.size(), std::memory_order_release);
      }
      // When a cached image was already shown and a refresh brings no image and no error, nothing
      // more is reported or stored.
      const bool refreshAnsweredByURLCache = (options & WIManagerRefreshCached) && cached && !image;
      if (!refreshAnsweredByURLCache) {
        const bool toDisk = !(options & WIManagerMemoryCacheOnly);
        const auto key = cacheKeyForURL(url);
        auto delegate = delegate_.lock();
        // Transforms only a present image, skips animated images unless TransformAnimatedImages is
        // set, and needs a delegate that responds to the transform selector.
        const bool transform = image && (!wi_isAnimated(image) || (options & WIManagerTransformAnimatedImages)) &&
                               delegate &&
                               delegate->respondsToSelector(WIWebImageManagerDelegate::kTransformDownloadedImage);
        if (transform) {
          auto self = std::static_pointer_cast<WIWebImageManager>(shared_from_this());
          dispatch::globalQueue(dispatch::kPriorityHigh)->async([self, delegate, op, url, completed, image, data, key,
                                                                 toDisk, finished] {
            auto transformed = delegate->transformDownloadedImage(*self, image, url);
            // Only a finished transform is stored. The original data is stored with it only when
            // the transform gave back an equal image, and storeImage's second argument is true
            // only when the two differ.
            if (transformed && finished) {
              const bool same = transformed->isEqual(image.get());
              self->imageCache()->storeImage(transformed, !same, same ? data : nullptr, key, toDisk);
            }
            onMainThread([&] {
              if (!op->isCancelled()) completed(transformed, nullptr, WICacheTypeNone, finished, url);
            });
          });
        } else {
          // Partial images are reported but never stored.
          if (image && finished) imageCache()->storeImage(image, false, data, key, toDisk);
          onMainThread([&] {
            if (!op->isCancelled()) completed(image, nullptr, WICacheTypeNone, finished, url);
          });
        }
      }
    }
  }
  // A finished answer always leaves the running list, even for a cancelled load; partial answers
  // keep the load running.
  if (finished) removeRunning(op);
}

Ref<WIWebImageCombinedOperation> WIWebImageManager::downloadWithURL(const rt::Id& url, WIManagerOptions options,
                                                                    WIDownloaderProgressBlock progress,
                                                                    WILegacyManagerCompletedBlock completed) {
  // Adapter for the older completion type: the URL argument is dropped, and a null legacy block is
  // tolerated.
  return downloadImageWithURL(url, options, std::move(progress),
                              [completed](Ref<gfx::Image> image, Ref<fd::Error> error, WICacheType type, bool finished,
                                          Ref<fd::URL>) {
                                if (completed) completed(image, error, type, finished);
                              });
}

void WIWebImageManager::saveImageToCache(const Ref<gfx::Image>& image, const Ref<fd::URL>& url) {
  if (!image || !url) return;
  imageCache()->storeImage(image, cacheKeyForURL(url), true);
}

bool WIWebImageManager::cachedImageExistsForURL(const Ref<fd::URL>& url) const {
  auto key = cacheKeyForURL(url);
  if (imageCache()->imageFromMemoryCacheForKey(key)) return true;
  return imageCache()->diskImageExistsWithKey(key);
}

bool WIWebImageManager::diskImageExistsForURL(const Ref<fd::URL>& url) const {
  return imageCache()->diskImageExistsWithKey(cacheKeyForURL(url));
}

// A memory hit is answered asynchronously on the main queue; a disk answer arrives however the
// cache delivers it.
void WIWebImageManager::cachedImageExistsForURL(const Ref<fd::URL>& url, std::function<void(bool)> completion) {
  auto key = cacheKeyForURL(url);
  if (imageCache()->imageFromMemoryCacheForKey(key)) {
    if (completion) dispatch::mainQueue()->async([completion] { completion(true); });
    return;
  }
  imageCache()->diskImageExistsWithKey(key, [completion](bool exists) {
    if (completion) completion(exists);
  });
}

void WIWebImageManager::diskImageExistsForURL(const Ref<fd::URL>& url, std::function<void(bool)> completion) {
  imageCache()->diskImageExistsWithKey(cacheKeyForURL(url), [completion](bool exists) {
    if (completion) completion(exists);
  });
}

// Cancels only the loads running when the copy is taken; loads added later stay.
void WIWebImageManager::cancelAll() {
  std::vector<Ref<WIWebImageCombinedOperation>> copy;
  {
    std::lock_guard lock(runningMutex_);
    copy = runningOperations_;
  }
  // Outside the lock: each cancel block removes its load from the list itself.
  for (const auto& op : copy) op->cancel();
  // Also removes copied loads whose cancel did not remove them, such as loads still waiting on the
  // cache before a cancel block is set.
  std::lock_guard lock(runningMutex_);
  std::erase_if(runningOperations_, [&](const Ref<WIWebImageCombinedOperation>& op) {
    return std::find(copy.begin(), copy.end(), op) != copy.end();
  });
}

}  // namespace image
