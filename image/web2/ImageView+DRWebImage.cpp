/*
 * Binds web image loading to an image view's normal and highlighted images. Each kind has its own
 * setter, stored on the view under the address of its own key, and its own binder that tells the
 * shared request code how to set the picture, whether a fade may run and on which layer. The entry
 * points drop a null view, fill in null defaults for the short overloads and pass everything to
 * DRWebImageRequest. The URL and cancel queries act only on a setter already stored on the view.
 */
#include "image/web2/ImageView+DRWebImage.h"

#include "image/codec/DRAnimatedImage.h"
#include "platform/foundation/net/URL.h"
#include "platform/ui/controls/ImageView.h"

namespace image {

namespace {

// Only the addresses of these two keys matter; they keep the normal and highlighted setters apart
// on the same view.
const char kImageSetterKey = 0;
const char kHighlightedImageSetterKey = 1;

DRWebImageBinder imageBinder() {
  DRWebImageBinder b;
  b.set = [](const rt::Id& t, const Ref<gfx::Image>& image) {
    auto view = rt::as<ui::ImageView>(t);
    view->setImage(image);
    // The cache keeps the full-size picture, within its budget; the view needs only what it shows.
    auto animated = dynamic_cast<DRAnimatedImage*>(image.get());
    // A static or single-frame image lets the view drop its original. An animated image with more
    // than one frame keeps it, and so does a null image.
    if (image && (!animated || animated->animatedImageFrameCount() <= 1)) view->letGoOfOriginal();
  };
  // Fades only while the normal image is the one shown, which is when the view is not highlighted;
  // the highlighted binder is the mirror case.
  b.fadeAllowed = [](const rt::Id& t) { return !rt::as<ui::ImageView>(t)->isHighlighted(); };
  b.fadeLayer = [](const rt::Id& t) { return rt::as<ui::ImageView>(t)->layer(); };
  return b;
}

DRWebImageBinder highlightedBinder() {
  DRWebImageBinder b;
  b.set = [](const rt::Id& t, const Ref<gfx::Image>& image) { rt::as<ui::ImageView>(t)->setHighlightedImage(image); };
  b.fadeAllowed = [](const rt::Id& t) { return rt::as<ui::ImageView>(t)->isHighlighted(); };
  b.fadeLayer = [](const rt::Id& t) { return rt::as<ui::ImageView>(t)->layer(); };
  return b;
}

}  // namespace

void dr_setImageWithURL(const Ref<ui::ImageView>& view, const Ref<fd::URL>& url, const Ref<gfx::Image>& placeholder,
                        DRWebImageOptions options, const Ref<DRWebImageManager>& manager,
                        DRWebImageProgressBlock progress, DRWebImageTransformBlock transform,
                        DRWebImageCompletionBlock completion) {
  if (!view) return;
  // The shorter overloads below funnel here with null manager, progress and transform.
  DRWebImageRequest(view, DRWebImageSetterForTarget(view, &kImageSetterKey), imageBinder(), url, placeholder, options,
                    manager, std::move(progress), std::move(transform), std::move(completion));
}

void dr_setImageWithURL(const Ref<ui::ImageView>& view, const fd::String& url, const Ref<gfx::Image>& placeholder,
                        DRWebImageOptions options, DRWebImageCompletionBlock completion) {
  // The string is turned into a URL first; the rest follows the full overload.
  dr_setImageWithURL(view, fd::URL::URLWithString(url), placeholder, options, nullptr, nullptr, nullptr,
                     std::move(completion));
}

void dr_setImageWithURL(const Ref<ui::ImageView>& view, const Ref<fd::URL>& url, const Ref<gfx::Image>& placeholder,
                        DRWebImageOptions options, DRWebImageCompletionBlock completion) {
  dr_setImageWithURL(view, url, placeholder, options, nullptr, nullptr, nullptr, std::move(completion));
}

Ref<fd::URL> dr_imageURL(const Ref<ui::ImageView>& view) {
  auto setter = DRWebImageExistingSetter(view, &kImageSetterKey);
  // Null when no setter has been stored on the view under this key.
  return setter ? setter->imageURL() : nullptr;
}

void dr_cancelCurrentImageRequest(const Ref<ui::ImageView>& view) {
  if (auto setter = DRWebImageExistingSetter(view, &kImageSetterKey)) setter->cancel();
}

void dr_setHighlightedImageWithURL(const Ref<ui::ImageView>& view, const Ref<fd::URL>& url,
                                   const Ref<gfx::Image>& placeholder, DRWebImageOptions options,
                                   const Ref<DRWebImageManager>& manager, DRWebImageProgressBlock progress,
                                   DRWebImageTransformBlock transform, DRWebImageCompletionBlock completion) {
  if (!view) return;
  DRWebImageRequest(view, DRWebImageSetterForTarget(view, &kHighlightedImageSetterKey), highlightedBinder(), url,
                    placeholder, options, manager, std::move(progress), std::move(transform), std::move(completion));
}

void dr_setHighlightedImageWithURL(const Ref<ui::ImageView>& view, const Ref<fd::URL>& url,
                                   const Ref<gfx::Image>& placeholder, DRWebImageOptions options,
                                   DRWebImageCompletionBlock completion) {
  dr_setHighlightedImageWithURL(view, url, placeholder, options, nullptr, nullptr, nullptr, std::move(completion));
}

Ref<fd::URL> dr_highlightedImageURL(const Ref<ui::ImageView>& view) {
  auto setter = DRWebImageExistingSetter(view, &kHighlightedImageSetterKey);
  return setter ? setter->imageURL() : nullptr;
}

void dr_cancelCurrentHighlightedImageRequest(const Ref<ui::ImageView>& view) {
  if (auto setter = DRWebImageExistingSetter(view, &kHighlightedImageSetterKey)) setter->cancel();
}

}  // namespace image
