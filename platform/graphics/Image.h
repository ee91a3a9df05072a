#pragma once
// The platform image: a bitmap (optional) seen at a scale and orientation, with a rendering
// mode, cap insets for nine-slice drawing, or a sequence of frames for animation.
#include <cstdint>
#include <vector>

#include "platform/foundation/serialization/Coding.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Geometry.h"
#include "platform/runtime/Class.h"

namespace fd {
class Bundle;
class Data;
}

namespace gfx {

/// The most pixels a still picture decoded to be shown in a view is decoded to. A phone screen
/// holds about a million and no view shows a picture larger than the screen, so four times that
/// keeps every picture as sharp as it is shown, while a large photo costs a quarter of what
/// the codecs' own budget would hold (and decodes faster, scaled by the codec).
inline constexpr uint64_t kDisplayPixelBudget = uint64_t(1) << 22;

class Context;

enum class ImageOrientation : int64_t {
  Up = 0,
  Down = 1,
  Left = 2,
  Right = 3,
  UpMirrored = 4,
  DownMirrored = 5,
  LeftMirrored = 6,
  RightMirrored = 7,
};

enum class ImageRenderingMode : int64_t { Automatic = 0, AlwaysOriginal = 1, AlwaysTemplate = 2 };
enum class ImageResizingMode : int64_t { Tile = 0, Stretch = 1 };

/// True for the four orientations that swap width and height.
bool orientationSwapsAxes(ImageOrientation o);
/// The transform that maps a unit-square drawing of the stored bitmap (y down) to its
/// displayed orientation in a box of `displaySize`.
AffineTransform orientationTransform(ImageOrientation o, Size displaySize);

class Image : public rt::Object, public fd::Coding {
  RT_CLASS_NAMED(Image, rt::Object, "UIImage")
 public:
  /// An empty image (no bitmap, zero size).
  void init() {}
  /// Null when `cgImage` is null.
  bool init(Ref<BitmapImage> cgImage, double scale = 1, ImageOrientation orientation = ImageOrientation::Up);

  static Ref<Image> imageWithCGImage(const Ref<BitmapImage>& cgImage, double scale = 1,
                                     ImageOrientation orientation = ImageOrientation::Up);
  /// A picture decoded to fewer pixels than its file holds (past a pixel budget): `cgImage`
  /// stands for `pixels` of the file (before orientation), and the image keeps exactly the size
  /// in points those have at `scale`, on both sides, whatever proportions the bitmap has;
  /// scale() is then the bitmap's pixels a point across. When the bitmap holds `pixels`, as the
  /// three-argument form.
  static Ref<Image> imageWithCGImage(const Ref<BitmapImage>& cgImage, double scale, ImageOrientation orientation,
                                     Size pixels);
  /// Another bitmap of this picture (a decoded copy, a reduction) shown as this image is: at its
  /// size in points and orientation, scale() following from the bitmap's width.
  Ref<Image> imageWithCGImageOfSamePicture(const Ref<BitmapImage>& cgImage) const;
  /// An image of this object's own class (subclasses included) over another bitmap; one of
  /// this image's pixels at its scale (a decoded copy) keeps its size in points.
  Ref<Image> imageOfSameClassWithCGImage(const Ref<BitmapImage>& cgImage, double scale,
                                         ImageOrientation orientation) const;
  /// Frames shown in turn over `duration` seconds; null for no frames. Size and scale are
  /// the first frame's.
  static Ref<Image> animatedImageWithImages(const std::vector<Ref<Image>>& images, double duration);

  // Decoding and resources: defined with the codecs.
  /// Animated GIF and WebP files give animated images, unless their frames would hold more
  /// than kMaxAnimationPixels decoded or more than is left of the shared AnimationBudget: then
  /// the first frame, still.
  static Ref<Image> imageWithData(const Ref<fd::Data>& data);
  static Ref<Image> imageWithData(const Ref<fd::Data>& data, double scale);
  /// As above, a still decoded to at most `pixelBudget` pixels (reduced, keeping its size in
  /// points, when it holds more): kDisplayPixelBudget for pictures decoded to be shown.
  static Ref<Image> imageWithData(const Ref<fd::Data>& data, double scale, uint64_t pixelBudget);
  static Ref<Image> imageWithContentsOfFile(const rt::String& path);
  /// From the main bundle; null when missing.
  static Ref<Image> imageNamed(const rt::String& name);
  static Ref<Image> imageNamed(const rt::String& name, const Ref<fd::Bundle>& bundle);

  const Ref<BitmapImage>& CGImage() const { return cgImage_; }
  /// Size in points, after orientation.
  Size size() const;
  double scale() const { return scale_; }
  /// The scale the picture was given, at which its file's pixels make its size in points:
  /// scale() but for a picture decoded reduced (see above).
  double pictureScale() const { return pictureScale_ > 0 ? pictureScale_ : scale_; }
  ImageOrientation imageOrientation() const { return orientation_; }
  /// The bitmap's pixels, after orientation: size x scale, but for a picture decoded reduced
  /// (see above), whose bitmap may have other proportions than its size in points.
  Size pixelSize() const;
  ImageRenderingMode renderingMode() const { return renderingMode_; }
  const EdgeInsets& capInsets() const { return capInsets_; }
  ImageResizingMode resizingMode() const { return resizingMode_; }
  const std::vector<Ref<Image>>& images() const { return images_; }
  double duration() const { return duration_; }

  Ref<Image> imageWithRenderingMode(ImageRenderingMode mode) const;
  Ref<Image> resizableImageWithCapInsets(const EdgeInsets& insets,
                                         ImageResizingMode mode = ImageResizingMode::Tile) const;
  Ref<Image> imageWithOrientation(ImageOrientation orientation) const;

  /// Draws into the current context (top of the image-context stack), upright in its y-down
  /// space, honouring orientation and cap insets; stretched to `rect`.
  void drawInRect(const Rect& rect) const;
  void drawInRect(const Rect& rect, int32_t blendMode, double alpha) const;
  void drawAtPoint(const Point& point) const;
  /// The same into a given context.
  void drawInRect(Context& context, const Rect& rect) const;

  rt::String description() const override;
  /// Archives the pixels with their format facts, scale, orientation, rendering mode and cap
  /// insets; animation frames are not archived.
  void encodeWithCoder(fd::KeyedArchiver& coder) const override;
  bool initWithCoder(fd::KeyedUnarchiver& coder) override;

 protected:
  /// Copies every fact from `other` (for derived copies).
  void assignFrom(const Image& other);

 private:
  void drawBitmap(Context& context, const Rect& rect, const Rect& sourcePoints) const;
  Ref<Image> copyWith() const;
  Ref<BitmapImage> cgImage_;
  double scale_ = 1;
  // The size in points, before orientation, of a picture decoded reduced, and the scale it
  // was given; zero when they follow from the bitmap and the scale.
  Size pointSize_;
  double pictureScale_ = 0;
  ImageOrientation orientation_ = ImageOrientation::Up;
  ImageRenderingMode renderingMode_ = ImageRenderingMode::Automatic;
  EdgeInsets capInsets_;
  ImageResizingMode resizingMode_ = ImageResizingMode::Tile;
  std::vector<Ref<Image>> images_;
  double duration_ = 0;
};

}  // namespace gfx
