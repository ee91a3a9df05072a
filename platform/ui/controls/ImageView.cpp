/*
 * Shows one image, a highlighted alternative or the frames of an animation, and paints template
 * images in the tint colour. For a large bitmap shown much smaller, it draws a reduced copy that
 * is made on a background queue. Every setter leads to updateContents, which picks the image to
 * show and calls showContents. showContents decides whether to reduce, reuses a ready copy or
 * starts a new one, and accepts the result only if its ticket still equals reduction_. After
 * letGoOfOriginal, a finished copy may replace image_ while original_ weakly keeps the picture,
 * and layoutSubviews restores that picture when a size needs more pixels than the copy has.
 */
#include "platform/ui/controls/ImageView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/threads/RunLoop.h"
#include "platform/dispatch/Queue.h"
#include "platform/graphics/BitmapReduction.h"
#include "platform/graphics/ImageContext.h"

namespace ui {

RT_IMPLEMENT_PLATFORM(ImageView) {
  c.property("image", &ImageView::image, &ImageView::setImage);
  c.property("highlighted", &ImageView::isHighlighted, &ImageView::setHighlighted).getterName("isHighlighted");
  // Decodes only images and, through the view, views of allowed classes.
  c.protocol("NSSecureCoding");
}

namespace {
Ref<gfx::Image> tinted(const Ref<gfx::Image>& image, const Ref<gfx::Color>& tint) {
  // A template image is a mask: its alpha, painted in the tint colour.
  gfx::Size size = image->size();
  auto ctx = gfx::Context::createForImage(size, false, image->scale());
  // When no context can be made, the image is shown untinted.
  if (!ctx) return image;
  gfx::pushContext(ctx);
  image->drawInRect(*ctx, {{0, 0}, size});
  // SourceIn keeps the fill only where the drawn image has alpha, so the colour takes the image's
  // shape.
  ctx->setBlendMode(gfx::BlendMode::SourceIn);
  ctx->setFillColor(tint);
  ctx->fillRect({{0, 0}, size});
  gfx::popContext();
  auto bitmap = ctx->makeImage();
  return bitmap ? gfx::Image::imageWithCGImage(bitmap, image->scale()) : image;
}
}  // namespace

void ImageView::init(gfx::Rect frame) {
  View::init(frame);
  setUserInteractionEnabled(false);
}

void ImageView::init(const Ref<gfx::Image>& image, const Ref<gfx::Image>& highlighted) {
  // The frame is sized to the image in points, or zero for a null image; the highlighted image is
  // set before setImage so that the first update already sees it.
  init(gfx::Rect{{0, 0}, image ? image->size() : gfx::SizeZero});
  highlightedImage_ = highlighted;
  setImage(image);
}

ImageView::~ImageView() {
  // The timer sits in the main run loop; invalidating it stops further firing.
  if (timer_) timer_->invalidate();
}

void ImageView::setImage(Ref<gfx::Image> image) {
  image_ = std::move(image);
  // A new image cancels any pending swap and forgets the old original, so a copy finishing for the
  // old image cannot replace it.
  letGoOfOriginal_ = false;
  standsIn_ = false;
  original_.reset();
  updateContents();
}

void ImageView::letGoOfOriginal() {
  letGoOfOriginal_ = image_ != nullptr;
  // A copy may be drawn already.
  if (letGoOfOriginal_ && reduced_ && reducedFrom_ == image_ && shown_ == image_) takeCopyAsImage();
}

bool ImageView::takeCopyAsImage() {
  // Refuses when there is no copy, when the copy already is the image, or when the image carries
  // animation frames.
  if (!reduced_ || reduced_ == image_ || !image_->images().empty()) return false;
  // On repeated swaps the first original and its size are kept.
  if (!standsIn_) {
    original_ = image_;
    originalSize_ = image_->size();
  }
  standsIn_ = true;
  image_ = reduced_;
  updateContents();
  return true;
}

void ImageView::setHighlightedImage(Ref<gfx::Image> image) {
  highlightedImage_ = std::move(image);
  updateContents();
}

void ImageView::setHighlighted(bool on) {
  highlighted_ = on;
  updateContents();
}

void ImageView::setContentMode(ViewContentMode m) {
  View::setContentMode(m);
  updateContents();
}

const std::vector<Ref<gfx::Image>>& ImageView::playingImages() const {
  // Highlighted frames play only while highlighted and when there are any.
  return highlighted_ && !highlightedAnimationImages_.empty() ? highlightedAnimationImages_ : animationImages_;
}

Ref<gfx::Image> ImageView::currentAnimationImage() const {
  const auto& images = playingImages();
  if (!timer_ || images.empty()) return nullptr;
  // The modulo keeps the index in range if the frame list changes while the timer runs.
  return images[frame_ % images.size()];
}

void ImageView::updateContents() {
  invalidateIntrinsicContentSize();
  Ref<gfx::Image> shown = currentAnimationImage();
  // Priority: the animation frame, then the highlighted image when highlighted, then the image.
  if (!shown) shown = highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
  // Tinting runs on every update, so it uses the tint colour current at that moment.
  if (shown && shown->renderingMode() == gfx::ImageRenderingMode::AlwaysTemplate) shown = tinted(shown, tintColor());
  shown_ = std::move(shown);
  showContents();
}

void ImageView::layoutSubviews() {
  View::layoutSubviews();
  // A size wanting more pixels than the copy has is served from the picture itself while it is
  // still about; a smaller one reduces the copy, if at all.
  const gfx::Size box = bounds().size;
  if (standsIn_ && image_ && box.width > 0 && box.height > 0) {
    if (auto original = original_.lock(); original && original->CGImage() && image_->CGImage()) {
      gfx::Size want = reducedPixelSize(*original);
      // Zero means the original would not be reduced, so it wants its full bitmap.
      if (want == gfx::SizeZero) want = {double(original->CGImage()->width()), double(original->CGImage()->height())};
      if (want.width > double(image_->CGImage()->width()) || want.height > double(image_->CGImage()->height())) {
        image_ = std::move(original);
        standsIn_ = false;
        original_.reset();
        updateContents();
        return;
      }
    }
  }
  // A new size may want another copy, or none.
  if (shown_ && (reducedFrom_ || reducedPixelSize(*shown_) != gfx::SizeZero)) showContents();
}

gfx::Size ImageView::reducedPixelSize(const gfx::Image& image) const {
  // No reduction while animating, or while the layer shows only part of its contents.
  if (timer_ || layer()->contentsRect() != gfx::Rect{{0, 0}, {1, 1}}) return gfx::SizeZero;
  return reducedPixelSize(image, bounds().size, contentMode());
}

gfx::Size ImageView::reducedPixelSize(const gfx::Image& image, gfx::Size box, ViewContentMode mode) {
  const auto& bitmap = image.CGImage();
  if (!bitmap) return gfx::SizeZero;
  const double pixelsW = double(bitmap->width()), pixelsH = double(bitmap->height());
  // Small bitmaps are never reduced.
  if (pixelsW * pixelsH <= double(kReduceAbovePixels)) return gfx::SizeZero;
  const gfx::Size points = image.size();
  if (points.width <= 0 || points.height <= 0 || box.width <= 0 || box.height <= 0) return gfx::SizeZero;
  const double sx = box.width / points.width, sy = box.height / points.height;
  double factor = 0;  // points shown per point of the picture
  switch (mode) {
    case ViewContentMode::ScaleAspectFit: factor = std::min(sx, sy); break;
    case ViewContentMode::ScaleAspectFill:
    case ViewContentMode::ScaleToFill:
    // Fill modes use the larger scale so that the copy is sharp along the axis shown larger.
    case ViewContentMode::Redraw: factor = std::max(sx, sy); break;
    default: return gfx::SizeZero;  // shown at its own size
  }
  // Device pixels per stored pixel, both axes alike so that the copy keeps its proportions.
  const double ratio = factor * gfx::mainScreenScale() / image.scale();
  if (ratio * ratio * kReduceAboveRatio >= 1) return gfx::SizeZero;
  // Whole pixels, not one more for a product that misses a whole number by a rounding error.
  auto whole = [](double v) { return std::max(1.0, std::ceil(v - 1e-6)); };
  // For example, 4000 by 3000 pixels at a ratio of 0.5 give 2000 by 1500.
  return {whole(pixelsW * ratio), whole(pixelsH * ratio)};
}

Ref<gfx::Image> ImageView::reducedCopy(const gfx::Image& image, gfx::Size pixels) {
  if (!image.CGImage()) return nullptr;
  auto bitmap = gfx::reducedBitmap(*image.CGImage(), size_t(pixels.width), size_t(pixels.height));
  return bitmap ? image.imageWithCGImageOfSamePicture(bitmap) : nullptr;
}

void ImageView::showContents() {
  const gfx::Size target = shown_ ? reducedPixelSize(*shown_) : gfx::SizeZero;
  Ref<gfx::Image> drawn = shown_;
  if (target != gfx::SizeZero) {
    drawn = nullptr;
    // This reuses a ready copy of this image at this size.
    if (reduced_ && reducedFrom_ == shown_ && reducedSize_ == target) {
      drawn = reduced_;
    } else if (reducedFrom_ != shown_ || reducedSize_ != target) {
      reduced_ = nullptr;
      reducedFrom_ = shown_;
      reducedSize_ = target;
      // Each new request takes a fresh ticket, so results of older requests are dropped.
      const uint64_t ticket = ++reduction_;
      Weak<ImageView> weak = std::static_pointer_cast<ImageView>(self());
      Ref<gfx::Image> source = shown_;
      dispatch::globalQueue()->async([weak, ticket, source, target] {
        auto copy = reducedCopy(*source, target);
        dispatch::mainQueue()->async([weak, ticket, copy] {
          auto view = weak.lock();
          if (!view || ticket != view->reduction_) return;
          // When reduction fails, the source itself stands as the copy: the full image is drawn
          // and the same request is not retried.
          view->reduced_ = copy ? copy : view->reducedFrom_;
          // A successful swap already refreshed the contents through takeCopyAsImage.
          if (copy && view->letGoOfOriginal_ && view->image_ == view->reducedFrom_ && view->shown_ == view->image_ &&
              view->takeCopyAsImage())
            return;
          view->showContents();
        });
      });
    }
  } else {
    reduced_ = nullptr;
    reducedFrom_ = nullptr;
    reducedSize_ = gfx::SizeZero;
  }
  layer()->setContents(drawn);
  // The contents scale follows the drawn image, so a copy shows at the same point size.
  if (drawn) layer()->setContentsScale(drawn->scale());
}

void ImageView::startAnimating() {
  const auto& images = playingImages();
  if (images.empty() || timer_) return;
  // The default is 30 frames a second: n frames last n/30 seconds, and each frame lasts 1/30 s.
  double duration = animationDuration_ > 0 ? animationDuration_ : images.size() / 30.0;
  frame_ = 0;
  passes_ = 0;
  Weak<ImageView> weak = std::static_pointer_cast<ImageView>(self());
  timer_ = fd::Timer::timerWithTimeInterval(duration / double(images.size()), true, [weak](fd::Timer&) {
    // The weak capture keeps the repeating timer from holding the view alive.
    if (auto v = weak.lock()) v->step();
  });
  // Common modes keep the animation running while the run loop tracks events.
  fd::RunLoop::mainRunLoop()->addTimer(timer_, rt::String(fd::NSRunLoopCommonModes));
  updateContents();
}

void ImageView::step() {
  const auto& images = playingImages();
  if (images.empty()) return stopAnimating();
  if (++frame_ >= images.size()) {
    frame_ = 0;
    // A repeat count of 0 loops forever; otherwise playback stops after that many passes.
    if (repeatCount_ > 0 && ++passes_ >= repeatCount_) return stopAnimating();
  }
  updateContents();
}

void ImageView::stopAnimating() {
  if (timer_) timer_->invalidate();
  timer_ = nullptr;
  updateContents();
}

void ImageView::encodeWithCoder(fd::KeyedArchiver& coder) const {
  View::encodeWithCoder(coder);
  if (image_) coder.encodeObject(image_, rt::String("UIImage"));
  if (highlightedImage_) coder.encodeObject(highlightedImage_, rt::String("UIHighlightedImage"));
  coder.encodeBool(highlighted_, rt::String("UIHighlighted"));
  coder.encodeDouble(animationDuration_, rt::String("UIAnimationDuration"));
  coder.encodeInteger(repeatCount_, rt::String("UIAnimationRepeatCount"));
}

bool ImageView::initWithCoder(fd::KeyedUnarchiver& coder) {
  if (!View::initWithCoder(coder)) return false;
  highlightedImage_ = rt::as<gfx::Image>(coder.decodeObjectOfClass(gfx::Image::classObject(), rt::String("UIHighlightedImage")));
  highlighted_ = coder.decodeBool(rt::String("UIHighlighted"));
  animationDuration_ = coder.decodeDouble(rt::String("UIAnimationDuration"));
  repeatCount_ = coder.decodeInteger(rt::String("UIAnimationRepeatCount"));
  // The image is decoded last, through setImage, so the update sees the restored highlighted
  // state.
  setImage(rt::as<gfx::Image>(coder.decodeObjectOfClass(gfx::Image::classObject(), rt::String("UIImage"))));
  return true;
}

gfx::Size ImageView::sizeThatFits(gfx::Size) const { return image_ ? imageSize() : gfx::SizeZero; }

gfx::Size ImageView::intrinsicContentSize() const {
  return image_ ? imageSize() : gfx::Size{kNoIntrinsicMetric, kNoIntrinsicMetric};
}

gfx::Size ImageView::imageSize() const {
  // A copy standing in for the picture sizes the view as the picture did, not a pixel off.
  return standsIn_ ? originalSize_ : image_->size();
}

}  // namespace ui
