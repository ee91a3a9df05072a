#pragma once
// Image views: show an image (or its highlighted variant) through the layer's contents, placed
// by the content mode; play a sequence of images on the run loop. A picture of many more
// pixels than a scaling content mode shows is drawn from a reduced copy, made off the main
// thread once per picture and size (the layer shows nothing until it arrives), instead of
// being resampled whole on every frame. A view told to let go of its picture keeps only that
// copy once it has it, so a large picture loaded for many views is held full size by its cache
// alone.
#include <cstdint>
#include <vector>

#include "platform/foundation/threads/Timer.h"
#include "platform/graphics/Image.h"
#include "platform/ui/view/View.h"

namespace ui {

class ImageView : public View {
  RT_CLASS_NAMED(ImageView, View, "UIImageView")
 public:
  void init() { init(gfx::RectZero); }
  void init(gfx::Rect frame);
  /// Sized to the image.
  void init(const Ref<gfx::Image>& image, const Ref<gfx::Image>& highlighted = nullptr);
  ~ImageView() override;

  Ref<gfx::Image> image() const { return image_; }
  virtual void setImage(Ref<gfx::Image> image);
  /// Once the current image is drawn from a reduced copy, the copy takes its place as `image()`
  /// and the picture itself is held weakly: a later size wanting more pixels reduces it again
  /// while something else (a cache) still keeps it, else makes do with the copy. Setting another
  /// image ends this.
  void letGoOfOriginal();
  Ref<gfx::Image> highlightedImage() const { return highlightedImage_; }
  virtual void setHighlightedImage(Ref<gfx::Image> image);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool on);

  const std::vector<Ref<gfx::Image>>& animationImages() const { return animationImages_; }
  void setAnimationImages(std::vector<Ref<gfx::Image>> images) { animationImages_ = std::move(images); }
  const std::vector<Ref<gfx::Image>>& highlightedAnimationImages() const { return highlightedAnimationImages_; }
  void setHighlightedAnimationImages(std::vector<Ref<gfx::Image>> images) { highlightedAnimationImages_ = std::move(images); }
  /// Seconds for one pass; 0 means 1/30 s per image.
  double animationDuration() const { return animationDuration_; }
  void setAnimationDuration(double s) { animationDuration_ = s; }
  /// 0 repeats forever.
  int64_t animationRepeatCount() const { return repeatCount_; }
  void setAnimationRepeatCount(int64_t n) { repeatCount_ = n; }
  virtual void startAnimating();
  virtual void stopAnimating();
  virtual bool isAnimating() const { return timer_ != nullptr; }
  /// The frame the animation shows now (null when not animating).
  Ref<gfx::Image> currentAnimationImage() const;

  /// The pixel size of the copy a still view of `box` points in content mode `mode` draws
  /// `image` from; zero when it draws the image as it is (few pixels, about as many as it shows,
  /// or shown at its own size).
  static gfx::Size reducedPixelSize(const gfx::Image& image, gfx::Size box, ViewContentMode mode);
  /// `image` reduced to `pixels`, covering the same points: the copy such a view draws from.
  /// Null when it cannot be made.
  static Ref<gfx::Image> reducedCopy(const gfx::Image& image, gfx::Size pixels);

  void setContentMode(ViewContentMode m) override;
  gfx::Size sizeThatFits(gfx::Size size) const override;
  gfx::Size intrinsicContentSize() const override;
  void tintColorDidChange() override { updateContents(); }
  void layoutSubviews() override;
  void encodeWithCoder(fd::KeyedArchiver& coder) const override;
  bool initWithCoder(fd::KeyedUnarchiver& coder) override;

 protected:
  /// Puts the image that should show now into the layer.
  virtual void updateContents();

  /// Pictures of at most this many pixels are drawn as they are.
  static constexpr uint64_t kReduceAbovePixels = uint64_t(1) << 20;
  /// Pictures are reduced when they hold more than this many times the pixels they cover.
  static constexpr double kReduceAboveRatio = 4;

 private:
  const std::vector<Ref<gfx::Image>>& playingImages() const;
  void step();
  /// Puts `shown_`, or its reduced copy, into the layer, asking for the copy when it is missing.
  void showContents();
  /// The pixel size of the copy `image` is drawn from here; zero when it is drawn as it is.
  gfx::Size reducedPixelSize(const gfx::Image& image) const;
  /// Makes the reduced copy of image_ the view's image; false when there is none to take.
  bool takeCopyAsImage();
  /// The size in points of the picture the view shows.
  gfx::Size imageSize() const;

  Ref<gfx::Image> image_;
  Ref<gfx::Image> highlightedImage_;
  bool highlighted_ = false;
  std::vector<Ref<gfx::Image>> animationImages_;
  std::vector<Ref<gfx::Image>> highlightedAnimationImages_;
  double animationDuration_ = 0;
  int64_t repeatCount_ = 0;
  Ref<fd::Timer> timer_;
  size_t frame_ = 0;
  int64_t passes_ = 0;
  Ref<gfx::Image> shown_;             // what the layer shows, before any reduction
  Ref<gfx::Image> reduced_;           // the copy of reducedFrom_ at reducedSize_ pixels
  Ref<gfx::Image> reducedFrom_;
  gfx::Size reducedSize_;
  uint64_t reduction_ = 0;            // moves on with each copy asked for
  bool letGoOfOriginal_ = false;
  bool standsIn_ = false;             // image_ is a copy of original_
  Weak<gfx::Image> original_;
  gfx::Size originalSize_;            // original_'s size in points, which the copy keeps to a pixel
};

}  // namespace ui
