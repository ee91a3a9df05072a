/*
 * Binds web image loads to image views through the shared manager. Each view keeps one current
 * load in its operation table under a fixed key, so a new request cancels the one before it. The
 * main setter decides when the placeholder shows and hands results to the view on the main thread.
 * With WIManagerManualImageSet and a completion, it leaves the image to the caller; the other
 * setters forward to it with defaults. The animation loader starts one download per URL and
 * appends each image that arrives to the view's animation images. Every callback holds the view
 * weakly, so a pending load never keeps a view alive.
 */
#include "image/web/ImageView+WebCache.h"

#include "image/web/View+WebCacheOperation.h"
#include "platform/foundation/values/Array.h"

namespace image {

namespace {

constexpr const char* kImageLoadKey = "UIImageViewImageLoad";
constexpr const char* kAnimationImagesKey = "UIImageViewAnimationImages";

// Needs the view to be owned by a shared pointer already; the weak reference lets callbacks skip
// views that have gone away.
Weak<ui::ImageView> weakOf(ui::ImageView& view) {
  return std::static_pointer_cast<ui::ImageView>(view.shared_from_this());
}

}  // namespace

void wi_setImageWithURL(ui::ImageView& view, const rt::Id& url, const Ref<gfx::Image>& placeholder,
                        WIManagerOptions options, WIDownloaderProgressBlock progress, WIViewCompletedBlock completed) {
  auto table = operationDictionary(view);
  // Cancels the load still in flight for this view before recording the new URL, so only the
  // newest request holds the slot.
  table->cancelEntry(kImageLoadKey);
  table->setImageURL(url);
  Weak<ui::ImageView> weak = weakOf(view);
  // With WIManagerPlaceholderOnFailure the placeholder appears only after a failed load, never
  // while loading.
  const bool showPlaceholder = !(options & WIManagerPlaceholderOnFailure);
  const bool onMain = WIIsMainThread();
  // Off the main thread, or with no URL, the placeholder is queued for the main thread; on the
  // main thread with a URL it is deferred through the load token below.
  if (showPlaceholder && (!onMain || !url)) {
    WIRunOnMainSoon([weak, placeholder] {
      if (auto v = weak.lock()) v->setImage(placeholder);
    });
  }
  // No URL: nothing is downloaded and the completion gets the nil-URL error on the main thread.
  if (!url) {
    if (completed) WIRunOnMainSoon([completed] { completed(nullptr, WINilURLError(), WICacheTypeNone, nullptr); });
    return;
  }
  // On the main thread the placeholder waits until the manager has answered or gone
  // asynchronous: a memory hit answers at once and replaces it before anything is drawn, so
  // it is not set at all then. Whatever the completion sees is the same as if it had been.
  const uint64_t load = showPlaceholder && onMain ? table->beginPlaceholderLoad() : 0;
  auto operation = WIWebImageManager::sharedManager()->downloadImageWithURL(
      url, options, std::move(progress),
      [weak, url, placeholder, options, completed = std::move(completed), table, load](
          Ref<gfx::Image> image, Ref<fd::Error> error, WICacheType type, bool finished, Ref<fd::URL>) {
        if (weak.expired()) return;
        // Captures by reference, so the block must have run before this callback returns.
        WIRunOnMainNowInline([&] {
          auto v = weak.lock();
          if (!v) return;
          // Taking the token here means the completion ran before the setter's own take (a
          // synchronous answer); the placeholder is then set only when there is no image or the
          // caller sets images by hand.
          if (load && table->takePendingPlaceholder(load)) {
            if (!image || ((options & WIManagerManualImageSet) && completed)) v->setImage(placeholder);
          }
          // With WIManagerManualImageSet and a completion, the view keeps what it has and the
          // caller receives the image; finished is not checked on this path.
          if (image && (options & WIManagerManualImageSet) && completed) {
            completed(image, error, type, url);
            return;
          }
          if (image) {
            v->setImage(image);
            // The cache keeps the full-size picture, within its budget; the view needs only what
            // it shows.
            v->letGoOfOriginal();
            v->setNeedsLayout();
          } else if (options & WIManagerPlaceholderOnFailure) {
            v->setImage(placeholder);
            v->setNeedsLayout();
          }
          // Partial images update the view, but the completion hears only the finished result.
          if (completed && finished) completed(image, error, type, url);
        });
      });
  // Still pending after the manager returned means the load went asynchronous, so the placeholder
  // shows now.
  if (load && table->takePendingPlaceholder(load)) view.setImage(placeholder);
  // The completion may have run already (a memory hit): the finished load still takes the slot.
  table->cancelEntry(kImageLoadKey);
  table->setEntry(kImageLoadKey, operation);
}

// These overloads forward with no placeholder, options 0, no progress and no completion unless
// given.
void wi_setImageWithURL(ui::ImageView& view, const rt::Id& url) { wi_setImageWithURL(view, url, nullptr, 0, nullptr, nullptr); }

void wi_setImageWithURL(ui::ImageView& view, const rt::Id& url, const Ref<gfx::Image>& placeholder) {
  wi_setImageWithURL(view, url, placeholder, 0, nullptr, nullptr);
}

void wi_setImageWithURL(ui::ImageView& view, const rt::Id& url, const Ref<gfx::Image>& placeholder,
                        WIManagerOptions options) {
  wi_setImageWithURL(view, url, placeholder, options, nullptr, nullptr);
}

void wi_setImageWithURL(ui::ImageView& view, const rt::Id& url, WIViewCompletedBlock completed) {
  wi_setImageWithURL(view, url, nullptr, 0, nullptr, std::move(completed));
}

void wi_setImageWithURL(ui::ImageView& view, const rt::Id& url, const Ref<gfx::Image>& placeholder,
                        WIViewCompletedBlock completed) {
  wi_setImageWithURL(view, url, placeholder, 0, nullptr, std::move(completed));
}

void wi_setImageWithURL(ui::ImageView& view, const rt::Id& url, const Ref<gfx::Image>& placeholder,
                        WIManagerOptions options, WIViewCompletedBlock completed) {
  wi_setImageWithURL(view, url, placeholder, options, nullptr, std::move(completed));
}

// Reads the disk cache on the calling thread and shows any hit as the placeholder while the URL is
// requested again.
void wi_setImageWithPreviousCachedImageWithURL(ui::ImageView& view, const Ref<fd::URL>& url,
                                               const Ref<gfx::Image>& placeholder, WIManagerOptions options,
                                               WIDownloaderProgressBlock progress, WIViewCompletedBlock completed) {
  auto manager = WIWebImageManager::sharedManager();
  auto cached = manager->imageCache()->imageFromDiskCacheForKey(manager->cacheKeyForURL(url));
  wi_setImageWithURL(view, url, cached ? cached : placeholder, options, std::move(progress), std::move(completed));
}

void wi_setAnimationImagesWithURLs(ui::ImageView& view, const std::vector<rt::Id>& urls) {
  wi_cancelCurrentAnimationImagesLoad(view);
  Weak<ui::ImageView> weak = weakOf(view);
  std::vector<rt::Id> operations;
  for (const auto& url : urls) {
    operations.push_back(WIWebImageManager::sharedManager()->downloadImageWithURL(
        url, 0, nullptr, [weak](Ref<gfx::Image> image, Ref<fd::Error>, WICacheType, bool, Ref<fd::URL>) {
          if (weak.expired()) return;
          // Images are appended in the order their downloads finish, not the order of urls; a
          // failed download only restarts the animation.
          WIRunOnMainNow([&] {
            auto v = weak.lock();
            if (!v) return;
            v->stopAnimating();
            if (image) {
              auto images = v->animationImages();
              images.push_back(image);
              v->setAnimationImages(std::move(images));
              v->setNeedsLayout();
            }
            v->startAnimating();
          });
        }));
  }
  // All operations are kept as one array under the animation key, so cancelling that key cancels
  // every download.
  wi_setImageLoadOperation(view, fd::Array::create(std::move(operations)), kAnimationImagesKey);
}

// The URL recorded by the latest wi_setImageWithURL on this view.
rt::Id wi_imageURL(ui::ImageView& view) { return operationDictionary(view)->imageURL(); }

void wi_cancelCurrentImageLoad(ui::ImageView& view) { wi_cancelImageLoadOperationWithKey(view, kImageLoadKey); }

void wi_cancelCurrentAnimationImagesLoad(ui::ImageView& view) {
  wi_cancelImageLoadOperationWithKey(view, kAnimationImagesKey);
}

}  // namespace image
