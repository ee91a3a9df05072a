/*
 * Pairs a bitmap with a scale and an orientation, builds derived images that change one fact,
 * draws through the orientation and nine-slice cap insets, and archives to and from a keyed coder.
 * size() and pixelSize() are derived on each call from cgImage_, scale_, pointSize_ and
 * orientation_. A positive pointSize_ width marks a picture decoded reduced, and then overrides
 * the bitmap-over-scale size. Drawing runs drawInRect, then drawBitmap, then Context::drawBitmap,
 * with drawBitmap mapping upright display points back to stored pixels. Copies are made through
 * copyWith and assignFrom, so an instance of a subclass yields the same subclass.
 */
#include "platform/graphics/Image.h"

#include <cmath>
#include <cstdio>

#include "platform/foundation/values/Data.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"

#include "platform/graphics/Context.h"
#include "platform/graphics/ImageContext.h"

namespace gfx {

RT_IMPLEMENT_PLATFORM(Image) {
  c.property("size", &Image::size);
  c.property("scale", &Image::scale);
  c.property("duration", &Image::duration);
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

bool orientationSwapsAxes(ImageOrientation o) {
  return o == ImageOrientation::Left || o == ImageOrientation::Right || o == ImageOrientation::LeftMirrored ||
         o == ImageOrientation::RightMirrored;
}

// The unit matrix flips or turns the unit square onto itself, and the scale then stretches it to
// the display box. For Down, {-1,0,0,-1,1,1} sends (0,0) to (1,1), which becomes (100,50) in a
// 100x50 box.
AffineTransform orientationTransform(ImageOrientation o, Size display) {
  AffineTransform unit;
  switch (o) {
    case ImageOrientation::Up: unit = {1, 0, 0, 1, 0, 0}; break;
    case ImageOrientation::Down: unit = {-1, 0, 0, -1, 1, 1}; break;
    case ImageOrientation::Left: unit = {0, -1, 1, 0, 0, 1}; break;
    case ImageOrientation::Right: unit = {0, 1, -1, 0, 1, 0}; break;
    case ImageOrientation::UpMirrored: unit = {-1, 0, 0, 1, 1, 0}; break;
    case ImageOrientation::DownMirrored: unit = {1, 0, 0, -1, 0, 1}; break;
    case ImageOrientation::LeftMirrored: unit = {0, 1, 1, 0, 0, 0}; break;
    case ImageOrientation::RightMirrored: unit = {0, -1, -1, 0, 1, 1}; break;
  }
  return AffineTransformConcat(unit, AffineTransformMakeScale(display.width, display.height));
}

bool Image::init(Ref<BitmapImage> cgImage, double scale, ImageOrientation orientation) {
  if (!cgImage) return false;
  cgImage_ = std::move(cgImage);
  // A zero, negative or NaN scale fails the test and becomes 1, so size() never divides by zero
  // here.
  scale_ = scale > 0 ? scale : 1;
  orientation_ = orientation;
  return true;
}

Ref<Image> Image::imageWithCGImage(const Ref<BitmapImage>& cgImage, double scale, ImageOrientation orientation) {
  return rt::make<Image>(cgImage, scale, orientation);
}

Ref<Image> Image::imageWithCGImage(const Ref<BitmapImage>& cgImage, double scale, ImageOrientation orientation,
                                   Size pixels) {
  auto img = imageWithCGImage(cgImage, scale, orientation);
  // A null bitmap yields a null image and returns here, before cgImage is dereferenced. A
  // non-positive `pixels` gives the three-argument result.
  if (!img || pixels.width <= 0 || pixels.height <= 0) return img;
  const double width = double(cgImage->width()), height = double(cgImage->height());
  // A bitmap that already holds the file's pixels needs no separate point size.
  if (width == pixels.width && height == pixels.height) return img;
  // Each point holds fewer pixels: as many fewer across as the bitmap is narrower.
  const double given = img->scale_;
  // Example: a file of 4000x3000 at scale 2 decoded to 2000x1500. The scale becomes 2*2000/4000 =
  // 1, the point size 2000x1500 (file pixels over the given scale), and pictureScale_ keeps 2.
  img->scale_ = given * width / pixels.width;
  img->pointSize_ = {pixels.width / given, pixels.height / given};
  img->pictureScale_ = given;
  return img;
}

Ref<Image> Image::imageWithCGImageOfSamePicture(const Ref<BitmapImage>& cgImage) const {
  if (!cgImage) return nullptr;
  auto img = rt::make<Image>(cgImage, scale_, orientation_);
  // These are copied first so that a bitmap of equal dimensions, or an image that had no bitmap,
  // returns with the old facts unchanged.
  img->pointSize_ = pointSize_;
  img->pictureScale_ = pictureScale_;
  if (!cgImage_ || (cgImage->width() == cgImage_->width() && cgImage->height() == cgImage_->height())) return img;
  Size points = size();
  // size() is after orientation but the bitmap is stored before it, so the axes are swapped back.
  // Example: 100x50 points, new bitmap 100x50 wide gives scale 1.
  if (orientationSwapsAxes(orientation_)) std::swap(points.width, points.height);
  img->scale_ = double(cgImage->width()) / points.width;
  img->pointSize_ = points;
  img->pictureScale_ = pictureScale();
  return img;
}

Ref<Image> Image::imageOfSameClassWithCGImage(const Ref<BitmapImage>& cgImage, double scale,
                                              ImageOrientation orientation) const {
  if (!cgImage) return nullptr;
  // createInstance keeps a subclass's class, and a plain Image is the fallback when that yields
  // nothing usable.
  auto img = rt::as<Image>(getClass()->createInstance());
  if (!img) img = rt::make<Image>();
  img->cgImage_ = cgImage;
  img->scale_ = scale > 0 ? scale : 1;
  img->orientation_ = orientation;
  const bool samePixels = cgImage_ && cgImage->width() == cgImage_->width() && cgImage->height() == cgImage_->height();
  // The reduced-picture size is kept only when both the pixel dimensions and the scale match.
  // Otherwise size() follows the new bitmap over the new scale.
  if (samePixels && img->scale_ == scale_) img->pointSize_ = pointSize_, img->pictureScale_ = pictureScale_;
  return img;
}

Ref<Image> Image::animatedImageWithImages(const std::vector<Ref<Image>>& images, double duration) {
  std::vector<Ref<Image>> frames;
  // Null entries are dropped, so a list of only nulls returns null.
  for (const auto& i : images)
    if (i) frames.push_back(i);
  if (frames.empty()) return nullptr;
  auto img = rt::make<Image>();
  img->images_ = frames;
  img->duration_ = duration;
  // The still facts come from the first frame, while the other facts keep their defaults.
  img->cgImage_ = frames[0]->cgImage_;
  img->scale_ = frames[0]->scale_;
  img->pointSize_ = frames[0]->pointSize_;
  img->pictureScale_ = frames[0]->pictureScale_;
  img->orientation_ = frames[0]->orientation_;
  return img;
}

Size Image::size() const {
  if (!cgImage_) return SizeZero;
  Size s{static_cast<double>(cgImage_->width()) / scale_, static_cast<double>(cgImage_->height()) / scale_};
  // A kept point size replaces the bitmap-over-scale size before the orientation swap, since both
  // are stored before orientation.
  if (pointSize_.width > 0) s = pointSize_;
  if (orientationSwapsAxes(orientation_)) std::swap(s.width, s.height);
  return s;
}

Size Image::pixelSize() const {
  if (!cgImage_) return SizeZero;
  Size s{static_cast<double>(cgImage_->width()), static_cast<double>(cgImage_->height())};
  if (orientationSwapsAxes(orientation_)) std::swap(s.width, s.height);
  return s;
}

void Image::assignFrom(const Image& o) {
  // Frames are shared references, not copies of their images.
  cgImage_ = o.cgImage_;
  scale_ = o.scale_;
  pointSize_ = o.pointSize_;
  pictureScale_ = o.pictureScale_;
  orientation_ = o.orientation_;
  renderingMode_ = o.renderingMode_;
  capInsets_ = o.capInsets_;
  resizingMode_ = o.resizingMode_;
  images_ = o.images_;
  duration_ = o.duration_;
}

Ref<Image> Image::copyWith() const {
  auto img = rt::as<Image>(getClass()->createInstance());
  if (!img) img = rt::make<Image>();
  img->assignFrom(*this);
  return img;
}

Ref<Image> Image::imageWithRenderingMode(ImageRenderingMode mode) const {
  auto img = copyWith();
  img->renderingMode_ = mode;
  return img;
}

Ref<Image> Image::resizableImageWithCapInsets(const EdgeInsets& insets, ImageResizingMode mode) const {
  auto img = copyWith();
  img->capInsets_ = insets;
  img->resizingMode_ = mode;
  return img;
}

Ref<Image> Image::imageWithOrientation(ImageOrientation orientation) const {
  auto img = copyWith();
  img->orientation_ = orientation;
  return img;
}

void Image::drawBitmap(Context& context, const Rect& rect, const Rect& source) const {
  // `source` is in display points of the upright image; map it through the orientation to
  // the stored pixels.
  Size display = size();
  double W = static_cast<double>(cgImage_->width()), H = static_cast<double>(cgImage_->height());
  // Stored pixels are first shrunk to the unit square, then oriented and scaled to display points.
  AffineTransform pixelToDisplay =
      AffineTransformConcat(AffineTransformMakeScale(1 / W, 1 / H), orientationTransform(orientation_, display));
  // This maps `source` onto `rect`. Example: source (0,0,50,50) and rect (10,10,200,200) give a
  // factor of 4 and an offset of 10.
  AffineTransform displayToUser{rect.size.width / source.size.width, 0, 0, rect.size.height / source.size.height,
                                rect.origin.x - source.origin.x * rect.size.width / source.size.width,
                                rect.origin.y - source.origin.y * rect.size.height / source.size.height};
  // The inverse sends the display-point source back to the stored-pixel rectangle that the context
  // reads. The source must have non-zero width and height, and cgImage_ must be set, which
  // drawInRect checks.
  Rect sourcePixels = RectApplyAffineTransform(source, AffineTransformInvert(pixelToDisplay));
  context.drawBitmap(*cgImage_, sourcePixels, AffineTransformConcat(pixelToDisplay, displayToUser));
}

void Image::drawInRect(Context& context, const Rect& rect) const {
  if (!cgImage_ || RectIsEmpty(rect)) return;
  Rect r = RectStandardize(rect);
  Size s = size();
  const EdgeInsets& e = capInsets_;
  // Slicing happens only with a positive inset and a rect whose size differs from the image's. At
  // equal size the whole bitmap is drawn once.
  bool sliced = (e.top > 0 || e.left > 0 || e.bottom > 0 || e.right > 0) && !(r.size == s);
  if (!sliced) return drawBitmap(context, r, RectMake(0, 0, s.width, s.height));
  // Nine slices: corners keep their size; edges and centre stretch or tile to fill.
  double sx[4] = {0, e.left, s.width - e.right, s.width};
  double sy[4] = {0, e.top, s.height - e.bottom, s.height};
  double dx[4] = {r.origin.x, r.origin.x + e.left, r.origin.x + r.size.width - e.right, r.origin.x + r.size.width};
  double dy[4] = {r.origin.y, r.origin.y + e.top, r.origin.y + r.size.height - e.bottom, r.origin.y + r.size.height};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      Rect src = RectMake(sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]);
      Rect dst = RectMake(dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]);
      // This skips a zero inset's empty row or column, and slices turned inverted when the rect is
      // smaller than the insets.
      if (src.size.width <= 0 || src.size.height <= 0 || dst.size.width <= 0 || dst.size.height <= 0) continue;
      bool stretched = dst.size.width != src.size.width || dst.size.height != src.size.height;
      // Unstretched slices, such as corners, draw directly whatever the mode.
      if (resizingMode_ == ImageResizingMode::Stretch || !stretched) {
        drawBitmap(context, dst, src);
        continue;
      }
      // Tiles at their own size from the slice's top left, cut at its far edges.
      context.saveGState();
      context.clipToRect(dst);
      for (double y = dst.origin.y; y < RectGetMaxY(dst); y += src.size.height)
        for (double x = dst.origin.x; x < RectGetMaxX(dst); x += src.size.width)
          drawBitmap(context, RectMake(x, y, src.size.width, src.size.height), src);
      context.restoreGState();
    }
}

void Image::drawInRect(const Rect& rect) const {
  // Without a current context nothing is drawn.
  if (auto c = currentContext()) drawInRect(*c, rect);
}

void Image::drawInRect(const Rect& rect, int32_t blendMode, double alpha) const {
  auto c = currentContext();
  if (!c) return;
  // Save and restore confine the blend mode and alpha to this one drawing.
  c->saveGState();
  c->setBlendMode(static_cast<BlendMode>(blendMode));
  c->setAlpha(alpha);
  drawInRect(*c, rect);
  c->restoreGState();
}

void Image::drawAtPoint(const Point& point) const {
  Size s = size();
  drawInRect(RectMake(point.x, point.y, s.width, s.height));
}

rt::String Image::description() const {
  Size s = size();
  char buf[128];
  std::snprintf(buf, sizeof buf, "<UIImage:%p anonymous {%g, %g} renderingMode=%d>", static_cast<const void*>(this),
                s.width, s.height, static_cast<int>(renderingMode_));
  return rt::String(buf);
}

void Image::encodeWithCoder(fd::KeyedArchiver& coder) const {
  // These facts are written even for an empty image, and initWithCoder reads them first.
  coder.encodeDouble(scale_, "scale");
  coder.encodeInt64(static_cast<int64_t>(orientation_), "orientation");
  coder.encodeInt64(static_cast<int64_t>(renderingMode_), "renderingMode");
  coder.encodeStruct(capInsets_, "capInsets");
  coder.encodeInt64(static_cast<int64_t>(resizingMode_), "resizingMode");
  if (!cgImage_) return;
  // Only a reduced picture writes its point size. pictureScale() writes the resolved value,
  // falling back to scale_.
  if (pointSize_.width > 0) {
    coder.encodeStruct(pointSize_, "pointSize");
    coder.encodeDouble(pictureScale(), "pictureScale");
  }
  const PixelFormat& f = cgImage_->format();
  coder.encodeInt64(static_cast<int64_t>(f.width), "width");
  coder.encodeInt64(static_cast<int64_t>(f.height), "height");
  coder.encodeInt64(static_cast<int64_t>(f.bitsPerComponent), "bitsPerComponent");
  coder.encodeInt64(static_cast<int64_t>(f.bitsPerPixel), "bitsPerPixel");
  coder.encodeInt64(static_cast<int64_t>(f.bytesPerRow), "bytesPerRow");
  coder.encodeInt64(f.bitmapInfo, "bitmapInfo");
  // -1 marks a format without a colour space. On decoding it matches no model, so no colour space
  // is set.
  coder.encodeInt32(f.colorSpace ? static_cast<int32_t>(f.colorSpace->model()) : -1, "colorModel");
  coder.encodeBytes(cgImage_->bytes(), cgImage_->byteLength(), "pixels");
}

bool Image::initWithCoder(fd::KeyedUnarchiver& coder) {
  double scale = coder.decodeDouble("scale");
  int64_t orientation = coder.decodeInt64("orientation"), mode = coder.decodeInt64("renderingMode");
  int64_t resizing = coder.decodeInt64("resizingMode");
  // The ranges match the enums' values, so the casts below only produce declared members.
  if (orientation < 0 || orientation > 7 || mode < 0 || mode > 2 || resizing < 0 || resizing > 1) return false;
  scale_ = scale > 0 ? scale : 1;
  orientation_ = static_cast<ImageOrientation>(orientation);
  renderingMode_ = static_cast<ImageRenderingMode>(mode);
  resizingMode_ = static_cast<ImageResizingMode>(resizing);
  coder.decodeStruct("capInsets", capInsets_);
  // No pixels key means an image archived without a bitmap, and it decodes as empty with success.
  if (!coder.containsValueForKey("pixels")) return true;  // an empty image
  PixelFormat f;
  int64_t w = coder.decodeInt64("width"), h = coder.decodeInt64("height");
  int64_t bpc = coder.decodeInt64("bitsPerComponent"), bpp = coder.decodeInt64("bitsPerPixel");
  int64_t bpr = coder.decodeInt64("bytesPerRow");
  // Non-positive, oversized or too-wide dimensions are refused before any bitmap is built.
  if (w <= 0 || h <= 0 || bpc <= 0 || bpp <= 0 || bpr <= 0 || w > 32767 || h > 32767 || bpr > (int64_t(1) << 20))
    return false;
  f.width = size_t(w), f.height = size_t(h), f.bitsPerComponent = size_t(bpc), f.bitsPerPixel = size_t(bpp);
  f.bytesPerRow = size_t(bpr);
  f.bitmapInfo = static_cast<uint32_t>(coder.decodeInt64("bitmapInfo"));
  switch (static_cast<ColorSpaceModel>(coder.decodeInt32("colorModel"))) {
    case ColorSpaceModel::RGB: f.colorSpace = ColorSpace::deviceRGB(); break;
    case ColorSpaceModel::Monochrome: f.colorSpace = ColorSpace::deviceGray(); break;
    case ColorSpaceModel::CMYK: f.colorSpace = ColorSpace::deviceCMYK(); break;
    default: break;
  }
  // A format and bytes that BitmapImage::create rejects leave cgImage_ null, and the method then
  // returns false.
  cgImage_ = BitmapImage::create(f, fd::Data::create(coder.decodeBytes("pixels")));
  Size points;
  // A point size is accepted only when positive and finite. A bad pictureScale becomes 0, so
  // pictureScale() falls back to scale_.
  if (coder.decodeStruct("pointSize", points) && points.width > 0 && points.height > 0 && std::isfinite(points.width) &&
      std::isfinite(points.height)) {
    pointSize_ = points;
    const double given = coder.decodeDouble("pictureScale");
    pictureScale_ = given > 0 && std::isfinite(given) ? given : 0;
  }
  return cgImage_ != nullptr;
}

}  // namespace gfx
