/*
 * Decodes still and animated images from encoded data that may arrive in growing pieces through
 * updateData. Once more than 16 bytes have come in, the type is detected and fixed, and every
 * later update rebuilds one of three sources: the platform ImageSource, a parsed APNG chunk table,
 * or a libwebp demuxer. Each rebuild fills one FrameRecord per frame with its size, offset (y
 * measured from the bottom), duration, dispose and blend, and swaps the records in under
 * framesLock_. lock_ serializes data updates and frame decoding. frameAtIndex returns frames
 * unblended when no frame depends on an earlier one, and otherwise composes them on a canvas-sized
 * context.
 */
#include "image/codec/DRImageDecoder.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstdlib>
#include <cstring>

#include "image/codec/DRImageCoderHelpers.h"
#include "image/codec/DRPNGChunkTable.h"
#include "image/codec/DRReducedFrameCanvas.h"
#include "image/codec/Image+DRImageCoder.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Number.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/ImageTypes.h"
#include "platform/graphics/codecs/Codec.h"

namespace image {

RT_IMPLEMENT(DRImageDecoder) {}

namespace {

gfx::ImageOrientation orientationFromEXIF(int64_t value) {
  using O = gfx::ImageOrientation;
  // Index 0 is padding. EXIF values 1 to 8 map directly, and any other value gives Up.
  static const O map[9] = {O::Up, O::Up, O::UpMirrored, O::Down, O::DownMirrored, O::LeftMirrored, O::Right, O::RightMirrored, O::Left};
  return value >= 1 && value <= 8 ? map[value] : O::Up;
}

// Gives 0 when the dictionary is null, the key is missing, or the value is not a number.
int64_t integerIn(const Ref<fd::Dictionary>& dict, const char* key) {
  auto n = dict ? dict->objectForKeyAs<fd::Number>(key) : nullptr;
  return n ? n->integerValue() : 0;
}

// found separates a missing key from a stored 0.
double doubleIn(const Ref<fd::Dictionary>& dict, const char* key, bool* found = nullptr) {
  auto n = dict ? dict->objectForKeyAs<fd::Number>(key) : nullptr;
  if (found) *found = n != nullptr;
  return n ? n->doubleValue() : 0;
}

// Bytes the tables and the demuxer point into must never move: keep an immutable copy of data
// the caller may still be appending to.
Ref<fd::Data> frozen(const Ref<fd::Data>& data) {
  // Mutable data is copied, and immutable data is shared as it is.
  if (rt::as<fd::MutableData>(data)) return fd::Data::create(data->bytes(), data->length());
  return data;
}

gfx::Rect frameRect(uint64_t x, uint64_t y, uint64_t w, uint64_t h) {
  return gfx::Rect{{double(x), double(y)}, {double(w), double(h)}};
}

}  // namespace

// A non-positive scale becomes 1 here, not the screen's scale.
void DRImageDecoder::init(double scale) { scale_ = scale > 0 ? scale : 1; }
void DRImageDecoder::init() { init(gfx::mainScreenScale()); }

DRImageDecoder::~DRImageDecoder() {
  DRPNGInfoRelease(apngSource_);
  if (webpSource_) WebPDemuxDelete(webpSource_);
}

Ref<DRImageDecoder> DRImageDecoder::create(double scale) { return rt::make<DRImageDecoder>(scale); }

Ref<DRImageDecoder> DRImageDecoder::decoderWithData(const Ref<fd::Data>& data, double scale, uint64_t pixelBudget) {
  if (!data) return nullptr;
  auto decoder = create(scale);
  // The budget is set before the first update, so the sources built inside it use it.
  decoder->pixelBudget_ = pixelBudget;
  decoder->updateData(data, true);
  // Undecodable or too-short data leaves no frames and gives null, so data of 16 bytes or fewer
  // never yields a decoder.
  if (decoder->frameCount() == 0) return nullptr;
  return decoder;
}

Ref<fd::Data> DRImageDecoder::data() {
  std::lock_guard guard(lock_);
  return data_;
}

bool DRImageDecoder::updateData(const Ref<fd::Data>& data, bool final) {
  std::lock_guard guard(lock_);
  return updateDataLocked(data, final);
}

bool DRImageDecoder::updateDataLocked(const Ref<fd::Data>& data, bool final) {
  // After a final update, every later update is refused.
  if (finalized_) return false;
  const size_t held = data_ ? data_->length() : 0;
  const size_t length = data ? data->length() : 0;
  // Shrinking data is refused, while data of the same length is accepted and triggers a rebuild.
  if (length < held) return false;
  // finalized_ is set before the rebuild, so the sources see the final state.
  finalized_ = final;
  data_ = data ? frozen(data) : nullptr;
  const DRImageFileType type = DRImageTypeFromData(data_.get());
  if (sourceTypeDetected_) {
    // Once the type is detected, data that now reads as another type is refused.
    if (type != type_) return false;
    updateSource();
  } else if (length > 16) {
    type_ = type;
    sourceTypeDetected_ = true;
    updateSource();
  }
  return true;
}

void DRImageDecoder::updateSource() {
  switch (type_) {
    // PNG goes to the APNG path first, which hands plain PNGs back to the platform source.
    case DRImageFileTypePNG: updateSourceAPNG(); break;
    case DRImageFileTypeWebP: updateSourceWebP(); break;
    default: updateSourceImageIO(); break;
  }
}

void DRImageDecoder::swapFrames(std::vector<FrameRecord> frames) {
  std::lock_guard guard(framesLock_);
  frames_.swap(frames);
}

// Only GIF and WebP have a properties group, so every other type gets no durations or loop count
// from the platform source.
const char* DRImageDecoder::animationGroup() const {
  switch (type_) {
    case DRImageFileTypeGIF: return gfx::kCGImagePropertyGIFDictionary;
    case DRImageFileTypeWebP: return gfx::kCGImagePropertyWebPDictionary;
    default: return nullptr;
  }
}

void DRImageDecoder::updateSourceImageIO() {
  // The state is reset before the rebuild, so a source that fails leaves no frames.
  width_ = height_ = 0;
  orientation_ = gfx::ImageOrientation::Up;
  loopCount_ = 0;
  swapFrames({});

  // The source is created once. Data already final gets a whole-data source, otherwise an
  // incremental source is fed the partial bytes.
  if (!source_) {
    if (finalized_) {
      source_ = gfx::ImageSource::createWithData(data_);
      if (source_ && pixelBudget_) source_->setPixelBudget(pixelBudget_);
    } else {
      source_ = gfx::ImageSource::createIncremental();
      if (source_ && pixelBudget_) source_->setPixelBudget(pixelBudget_);
      if (source_) source_->updateData(data_, false);
    }
  } else {
    source_->updateData(data_, finalized_);
  }
  if (!source_) return;

  uint64_t count = source_->count();
  frameCount_ = count;
  if (count == 0) return;
  // Until the data is final only frame 0 is exposed. A PNG that reaches here is also kept to one
  // frame, even if the source counts more.
  if (!finalized_) {
    count = 1;
  } else if (type_ == DRImageFileTypePNG) {
    count = 1;
  } else if (const char* group = animationGroup()) {
    auto props = source_->copyProperties();
    auto gif = props ? props->objectForKeyAs<fd::Dictionary>(group) : nullptr;
    // The loop count is read with the GIF key from whichever group applies, and a negative value
    // becomes 0.
    loopCount_ = uint64_t(std::max<int64_t>(0, integerIn(gif, gfx::kCGImagePropertyGIFLoopCount)));
  }
  frameCount_ = count;

  std::vector<FrameRecord> frames(count);
  for (uint64_t i = 0; i < count; ++i) {
    FrameRecord& f = frames[i];
    f.index = i;
    // Each record names itself as its blend source and is marked full size with alpha.
    f.blendFromIndex = i;
    f.hasAlpha = true;
    f.isFullSize = true;
    auto props = source_->copyPropertiesAtIndex(i);
    if (props) {
      f.width = uint64_t(std::max<int64_t>(0, integerIn(props, gfx::kCGImagePropertyPixelWidth)));
      f.height = uint64_t(std::max<int64_t>(0, integerIn(props, gfx::kCGImagePropertyPixelHeight)));
      if (const char* group = animationGroup()) {
        auto gif = props->objectForKeyAs<fd::Dictionary>(group);
        bool found = false;
        // The unclamped delay is preferred, the clamped one is the fallback, and a non-positive
        // delay becomes 0.
        double delay = doubleIn(gif, gfx::kCGImagePropertyGIFUnclampedDelayTime, &found);
        if (!found) delay = doubleIn(gif, gfx::kCGImagePropertyGIFDelayTime);
        f.duration = delay > 0 ? delay : 0;
      }
    }
    // Canvas size and orientation come from frame 0 alone. width_ and height_ were reset above, so
    // this holds on the first pass.
    if (i == 0 && width_ == 0 && height_ == 0) {
      width_ = f.width;
      height_ = f.height;
      orientation_ = orientationFromEXIF(props ? integerIn(props, gfx::kCGImagePropertyOrientation) : 0);
    }
  }
  swapFrames(std::move(frames));
}

void DRImageDecoder::updateSourceAPNG() {
  // The previous table and reduced canvas are dropped on every update.
  DRPNGInfoRelease(apngSource_);
  apngSource_ = nullptr;
  reducedAPNG_.reset();
  // An animation is read from its frames alone: its default image, which need not be one of
  // them, is not decoded to learn that there is one.
  DRPNGInfo* info = finalized_ && data_ ? DRPNGChunkTable(data_->bytes(), data_->length()) : nullptr;
  // No table, zero animation frames, or a single frame that is also the cover image all fall back
  // to the platform source.
  if (!info || info->apng_frame_num() == 0 || (info->apng_frame_num() == 1 && info->apng_first_frame_is_cover)) {
    DRPNGInfoRelease(info);
    updateSourceImageIO();
    return;
  }
  // With source_ cleared, frame and image properties come back null for APNG animations.
  source_ = nullptr;
  width_ = height_ = 0;
  orientation_ = gfx::ImageOrientation::Up;
  frameCount_ = loopCount_ = 0;
  swapFrames({});

  const uint64_t canvasW = info->width, canvasH = info->height;
  // The canvas is judged before anything is made of it: past what a picture may claim it is
  // refused, past the pixel budget composed reduced.
  if (canvasW == 0 || canvasH == 0 || canvasW * canvasH > gfx::codecs::kMaxDeclaredPixels) {
    DRPNGInfoRelease(info);
    return;
  }
  std::vector<FrameRecord> frames(info->apng_frame_num());
  std::vector<DRReducedFrameCanvas::Placement> placements(frames.size());
  uint64_t lastKey = 0;
  bool needBlend = false;
  for (uint64_t i = 0; i < frames.size(); ++i) {
    const DRPNGFrameControl& fc = info->apng_frames[i].frame_control;
    FrameRecord& f = frames[i];
    f.index = i;
    f.duration = DRPNGDelayToSeconds(fc.delay_num, fc.delay_den);
    f.hasAlpha = true;
    f.width = fc.width;
    f.height = fc.height;
    f.offsetX = fc.x_offset;
    // The table guarantees the frame lies inside the canvas, so this never wraps.
    f.offsetY = canvasH - fc.y_offset - fc.height;
    f.isFullSize = f.width == canvasW && f.height == canvasH && fc.x_offset == 0 && fc.y_offset == 0;
    // dispose_op 2 maps to previous, 1 to background, and anything else to none. blend_op 1 maps
    // to over.
    f.dispose = fc.dispose_op == 2 ? DRImageDisposePrevious : fc.dispose_op == 1 ? DRImageDisposeBackground : DRImageDisposeNone;
    f.blend = fc.blend_op == 1 ? DRImageBlendOver : DRImageBlendNone;
    // A full-size frame that replaces the canvas starts its own composition. It becomes the replay
    // start for later frames unless it disposes to previous. For frames 0 (full, replace), 1
    // (partial, over) and 2 (partial, over), all three blend from 0.
    if (f.blend == DRImageBlendNone && f.isFullSize) {
      f.blendFromIndex = i;
      if (f.dispose != DRImageDisposePrevious) lastKey = i;
    } else {
      f.blendFromIndex = lastKey;
      // A full-size frame cleared to background afterwards leaves an empty canvas, so the next
      // frame becomes the replay start.
      if (f.dispose == DRImageDisposeBackground && f.isFullSize) lastKey = i + 1;
    }
    if (f.blendFromIndex != f.index) needBlend = true;
    // Placements keep the file's top-down offsets for the reduced canvas.
    placements[i] = {fc.x_offset, fc.y_offset, fc.width, fc.height, f.dispose, f.blend};
  }
  width_ = canvasW;
  height_ = canvasH;
  frameCount_ = frames.size();
  loopCount_ = info->apng_loop_num;
  needBlend_ = needBlend;
  apngSource_ = info;
  // Cleared because the canvas no longer matches any composed frame of the new records.
  blendFrameIndex_ = kNotFound;
  // pixelBudget() substitutes the platform default when no budget was given.
  if (canvasW * canvasH > pixelBudget()) {
    // No canvas of the file's size is ever made: every frame is composed on the reduced one.
    reducedAPNG_ = std::make_unique<DRReducedFrameCanvas>(
        uint32_t(canvasW), uint32_t(canvasH), pixelBudget(), std::move(placements),
        [this](uint64_t index) { return decodeAPNGFrame(index); });
  }
  swapFrames(std::move(frames));
}

void DRImageDecoder::updateSourceWebP() {
  width_ = height_ = 0;
  loopCount_ = 0;
  // The demuxer is rebuilt on every update and points into the frozen data_ bytes.
  if (webpSource_) WebPDemuxDelete(webpSource_);
  webpSource_ = nullptr;
  swapFrames({});
  if (!data_) return;

  WebPData webpData{data_->bytes(), data_->length()};
  WebPDemuxer* demuxer = WebPDemux(&webpData);
  if (!demuxer) return;
  const uint32_t count = WebPDemuxGetI(demuxer, WEBP_FF_FRAME_COUNT);
  const uint32_t loops = WebPDemuxGetI(demuxer, WEBP_FF_LOOP_COUNT);
  const uint32_t canvasW = WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_WIDTH);
  const uint32_t canvasH = WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_HEIGHT);
  const uint64_t budget = pixelBudget_ ? pixelBudget_ : gfx::codecs::kDecodedPixelBudget;
  // A canvas is over budget when width × height exceeds it, with the product taken in 64 bits.
  if (!(WebPDemuxGetI(demuxer, WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG) || uint64_t(canvasW) * canvasH > budget) {
    // A still, or an animation whose canvas is past the pixel budget, is decoded by the
    // platform's source, within the budget: reduced past it (an animation's frames composed
    // on a reduced canvas) rather than drawn out whole.
    WebPDemuxDelete(demuxer);
    updateSourceImageIO();
    return;
  }
  // An animation with no frames or a zero-sized canvas leaves no frames.
  if (count == 0 || canvasW == 0 || canvasH == 0) {
    WebPDemuxDelete(demuxer);
    return;
  }

  std::vector<FrameRecord> frames;
  frames.reserve(count);
  uint64_t lastKey = 0;
  bool needBlend = false;
  bool geometryOK = true;
  WebPIterator iter;
  // libwebp numbers frames from 1.
  if (WebPDemuxGetFrame(demuxer, 1, &iter)) {
    do {
      FrameRecord f;
      f.index = frames.size();
      // Durations arrive in milliseconds, so 100 becomes 0.1 s.
      f.duration = iter.duration / 1000.0;
      f.width = uint64_t(std::max(0, iter.width));
      f.height = uint64_t(std::max(0, iter.height));
      f.hasAlpha = iter.has_alpha != 0;
      // Any dispose method other than background maps to none, so WebP records never dispose to
      // previous.
      f.dispose = iter.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND ? DRImageDisposeBackground : DRImageDisposeNone;
      f.blend = iter.blend_method == WEBP_MUX_BLEND ? DRImageBlendOver : DRImageBlendNone;
      f.offsetX = uint64_t(std::max(0, iter.x_offset));
      // Any frame that reaches past the canvas marks the geometry bad, and the whole animation is
      // refused below.
      if (uint64_t(std::max(0, iter.y_offset)) + f.height > canvasH || f.offsetX + f.width > canvasW) geometryOK = false;
      f.offsetY = geometryOK ? canvasH - uint64_t(iter.y_offset) - f.height : 0;
      f.isFullSize = f.width == canvasW && f.height == canvasH && iter.x_offset == 0 && iter.y_offset == 0;
      // A full-size frame is also a key frame when it is opaque, since blending over covers every
      // pixel.
      if (f.isFullSize && (f.blend == DRImageBlendNone || !f.hasAlpha)) {
        f.blendFromIndex = f.index;
        lastKey = f.index;
      } else {
        f.blendFromIndex = lastKey;
        if (f.dispose == DRImageDisposeBackground && f.isFullSize) lastKey = f.index + 1;
      }
      if (f.blendFromIndex != f.index) needBlend = true;
      frames.push_back(f);
    } while (WebPDemuxNextFrame(&iter));
    WebPDemuxReleaseIterator(&iter);
  }
  // Fewer frames than the header claims, or bad geometry, leave no frames.
  if (frames.size() != count || !geometryOK) {
    WebPDemuxDelete(demuxer);
    return;
  }
  width_ = canvasW;
  height_ = canvasH;
  frameCount_ = count;
  loopCount_ = loops;
  needBlend_ = needBlend;
  // The demuxer now belongs to webpSource_, which the destructor or the next update deletes.
  webpSource_ = demuxer;
  blendFrameIndex_ = kNotFound;
  swapFrames(std::move(frames));
}

uint64_t DRImageDecoder::pixelBudget() const {
  return pixelBudget_ ? pixelBudget_ : gfx::codecs::kDecodedPixelBudget;
}

Ref<gfx::BitmapImage> DRImageDecoder::decodeAPNGFrame(uint64_t index) {
  if (!apngSource_ || !data_) return nullptr;
  // Rebuilds a standalone PNG for this one frame, which decodes at the frame's own size, not the
  // canvas's.
  auto png = DRPNGFrameRebuild(*apngSource_, data_->bytes(), data_->length(), uint32_t(index));
  if (!png) return nullptr;
  auto frameSource = gfx::ImageSource::createWithData(fd::Data::create(std::move(*png)));
  if (!frameSource) return nullptr;
  frameSource->setPixelBudget(pixelBudget());
  if (frameSource->count() == 0) return nullptr;
  return frameSource->createImageAtIndex(0);
}

double DRImageDecoder::frameDurationAtIndex(uint64_t index) {
  std::lock_guard guard(framesLock_);
  // Takes only framesLock_, so duration queries never wait for a decode running under lock_.
  return index < frames_.size() ? frames_[index].duration : 0;
}

Ref<fd::Dictionary> DRImageDecoder::framePropertiesAtIndex(uint64_t index) {
  std::lock_guard guard(lock_);
  // Only the platform source has properties, so APNG and WebP animations give null.
  if (!source_) return nullptr;
  return source_->copyPropertiesAtIndex(index);
}

Ref<fd::Dictionary> DRImageDecoder::imageProperties() {
  std::lock_guard guard(lock_);
  if (!source_) return nullptr;
  return source_->copyProperties();
}

Ref<DRImageFrame> DRImageDecoder::frameAtIndex(uint64_t index, bool decodeForDisplay) {
  std::lock_guard guard(lock_);
  return frameAtIndexLocked(index, decodeForDisplay);
}

Ref<DRImageFrame> DRImageDecoder::frameFromRecord(const FrameRecord& f) const {
  auto frame = rt::make<DRImageFrame>();
  frame->index = f.index;
  frame->width = f.width;
  frame->height = f.height;
  frame->offsetX = f.offsetX;
  frame->offsetY = f.offsetY;
  frame->duration = f.duration;
  frame->dispose = f.dispose;
  frame->blend = f.blend;
  return frame;
}

Ref<DRImageFrame> DRImageDecoder::frameAtIndexLocked(uint64_t index, bool decodeForDisplay) {
  FrameRecord record;
  {
    std::lock_guard guard(framesLock_);
    if (index >= frames_.size()) return nullptr;
    // The record is copied, so framesLock_ is not held while decoding.
    record = frames_[index];
  }
  auto frame = frameFromRecord(record);
  if (reducedAPNG_) {
    // Composed on the reduced canvas, which stands for the whole canvas at its size in points.
    auto bitmap = reducedAPNG_->imageAtIndex(index);
    auto image = bitmap ? gfx::Image::imageWithCGImage(bitmap, scale_, orientation_,
                                                       gfx::Size{double(width_), double(height_)})
                        : nullptr;
    if (!image) return nullptr;
    setDecodedForDisplay(*image, true);
    frame->image = image;
    placeOnCanvas(*frame);
    return frame;
  }
  // ICO frames are never extended to a canvas.
  const bool extendToCanvas = decodeForDisplay && type_ != DRImageFileTypeICO;

  if (!needBlend_) {
    bool decoded = false;
    auto bitmap = newUnblendedImage(index, extendToCanvas, &decoded);
    if (!bitmap) return nullptr;
    // A bitmap not already in display format is redrawn, and if the redraw fails the bitmap is
    // kept.
    if (decodeForDisplay && !decoded) {
      if (auto copy = DRCopyDecodedImage(bitmap, true)) {
        bitmap = copy;
        decoded = true;
      }
    }
    // A reduced still keeps its size in points, each point holding fewer pixels.
    const gfx::Size pixels = source_ ? source_->pixelsShownBy(index, *bitmap)
                                     : gfx::Size{double(bitmap->width()), double(bitmap->height())};
    auto image = gfx::Image::imageWithCGImage(bitmap, scale_, orientation_, pixels);
    if (!image) return nullptr;
    setDecodedForDisplay(*image, decoded);
    frame->image = image;
    return frame;
  }

  if (!createBlendContextIfNeeded()) return nullptr;
  Ref<gfx::BitmapImage> bitmap;
  // When the previous index was the last one composed, the canvas already holds its state, so only
  // this frame is drawn. Playing 0, 1, 2 in order decodes one frame each, while jumping from 2 to
  // 5 replays from frame 5's key frame.
  if (blendFrameIndex_ != kNotFound && blendFrameIndex_ + 1 == index) {
    bitmap = newBlendedImageWithFrame(record);
    blendFrameIndex_ = index;
  } else {
    blendFrameIndex_ = kNotFound;
    blendCanvas_->clearRect(frameRect(0, 0, width_, height_));
    if (record.blendFromIndex == record.index) {
      bool decoded = false;
      // A frame that fails to decode still yields an image of the cleared canvas.
      if (auto own = newUnblendedImage(index, false, &decoded)) drawOnCanvas(record, *own);
      bitmap = blendCanvas_->makeImage();
      // The background dispose is applied after the snapshot, so only the next frame sees the
      // cleared rect.
      if (record.dispose == DRImageDisposeBackground) clearCanvasRect(record);
      // After a dispose-previous frame the canvas does not hold what the next frame expects;
      // leaving the index unset makes the next frame replay from its key frame.
      if (record.dispose != DRImageDisposePrevious) blendFrameIndex_ = index;
    } else {
      std::vector<FrameRecord> replay;
      {
        std::lock_guard guard(framesLock_);
        // The replay covers the frames from the key frame up to, but not including, index.
        for (uint64_t j = record.blendFromIndex; j < index && j < frames_.size(); ++j) replay.push_back(frames_[j]);
      }
      for (const FrameRecord& f : replay) blendImageWithFrame(f);
      bitmap = newBlendedImageWithFrame(record);
      blendFrameIndex_ = index;
    }
  }
  if (!bitmap) return nullptr;
  auto image = gfx::Image::imageWithCGImage(bitmap, scale_, orientation_);
  if (!image) return nullptr;
  setDecodedForDisplay(*image, true);
  frame->image = image;
  // Only display decoding resets the frame's geometry to the whole canvas.
  if (extendToCanvas) placeOnCanvas(*frame);
  return frame;
}

// The image already covers the whole canvas, so the frame is described as full size, with no
// offset, dispose or blend.
void DRImageDecoder::placeOnCanvas(DRImageFrame& frame) const {
  frame.width = width_;
  frame.height = height_;
  frame.offsetX = frame.offsetY = 0;
  frame.dispose = DRImageDisposeNone;
  frame.blend = DRImageBlendNone;
}

// The canvas is created once, at the canvas size known on that call.
bool DRImageDecoder::createBlendContextIfNeeded() {
  if (blendCanvas_) return true;
  if (width_ == 0 || height_ == 0) return false;
  blendCanvas_ = gfx::Context::createBitmap(nullptr, width_, height_, 8, 0, DRDeviceRGBColorSpace(),
                                            gfx::BitmapInfoNativePremultiplied);
  blendFrameIndex_ = kNotFound;
  return blendCanvas_ != nullptr;
}

void DRImageDecoder::clearCanvasRect(const FrameRecord& f) {
  blendCanvas_->clearRect(frameRect(f.offsetX, f.offsetY, f.width, f.height));
}

void DRImageDecoder::drawOnCanvas(const FrameRecord& f, const gfx::BitmapImage& image) {
  blendCanvas_->drawImage(frameRect(f.offsetX, f.offsetY, f.width, f.height), image);
}

// Applies a replayed frame's lasting effect: dispose-previous leaves nothing, background leaves
// its rect cleared, and any other frame is drawn, replacing its rect first when it does not blend.
void DRImageDecoder::blendImageWithFrame(const FrameRecord& f) {
  if (f.dispose == DRImageDisposePrevious) return;
  if (f.dispose == DRImageDisposeBackground) {
    clearCanvasRect(f);
    return;
  }
  bool decoded = false;
  if (auto own = newUnblendedImage(f.index, false, &decoded)) {
    if (f.blend == DRImageBlendNone) clearCanvasRect(f);
    drawOnCanvas(f, *own);
  }
}

// Draws the frame, takes the result, and then applies its dispose, so the canvas holds what the
// next frame expects.
Ref<gfx::BitmapImage> DRImageDecoder::newBlendedImageWithFrame(const FrameRecord& f) {
  bool decoded = false;
  auto own = newUnblendedImage(f.index, false, &decoded);
  auto draw = [&] {
    if (!own) return;
    if (f.blend == DRImageBlendNone) clearCanvasRect(f);
    drawOnCanvas(f, *own);
  };
  Ref<gfx::BitmapImage> result;
  // For dispose-previous, the canvas is captured before drawing and restored afterwards.
  if (f.dispose == DRImageDisposePrevious) {
    auto before = blendCanvas_->makeImage();
    draw();
    result = blendCanvas_->makeImage();
    blendCanvas_->clearRect(frameRect(0, 0, width_, height_));
    if (before) blendCanvas_->drawImage(frameRect(0, 0, width_, height_), *before);
  } else {
    draw();
    result = blendCanvas_->makeImage();
    if (f.dispose == DRImageDisposeBackground) clearCanvasRect(f);
  }
  return result;
}

Ref<gfx::BitmapImage> DRImageDecoder::newUnblendedImage(uint64_t index, bool extendToCanvas, bool* decoded) {
  if (decoded) *decoded = false;
  // Before the data is final, only frame 0 can be decoded.
  if (index > 0 && !finalized_) return nullptr;
  FrameRecord record;
  {
    std::lock_guard guard(framesLock_);
    if (index >= frames_.size()) return nullptr;
    record = frames_[index];
  }

  if (source_) {
    // Frames are not kept in the source: an animated image holds no decoded frames unless
    // asked to preload them (sequential GIF frames decode in one step without a cache).
    static const Ref<fd::Dictionary>& noCache = *new Ref<fd::Dictionary>(
        fd::Dictionary::withStrings({{gfx::kCGImageSourceShouldCache, fd::Number::numberWithBool(false)}}));
    auto image = source_->createImageAtIndex(index, noCache);
    // A still past the decoding budget comes out narrower than its canvas: reduced, not a part.
    if (!image || !extendToCanvas || image->width() < width_) return image;
    // A frame of exactly the canvas size needs no placing and is only redrawn for display.
    if (image->width() == width_ && image->height() == height_) {
      if (auto copy = DRCopyDecodedImage(image, true)) {
        if (decoded) *decoded = true;
        return copy;
      }
      return image;
    }
    auto context = gfx::Context::createBitmap(nullptr, width_, height_, 8, 0, DRDeviceRGBColorSpace(),
                                              gfx::BitmapInfoNativePremultiplied);
    if (!context) return image;
    // A smaller frame is drawn at the top-left of the y-up canvas: on a canvas 100 tall, an image
    // 60 tall is drawn at y 40.
    context->drawImage(frameRect(0, height_ - std::min<uint64_t>(height_, image->height()), image->width(), image->height()),
                       *image);
    if (decoded) *decoded = true;
    return context->makeImage();
  }

  if (apngSource_) {
    auto image = decodeAPNGFrame(index);
    if (!image || !extendToCanvas) return image;
    auto context = gfx::Context::createBitmap(nullptr, width_, height_, 8, 0, DRDeviceRGBColorSpace(),
                                              gfx::BitmapInfoNativePremultiplied);
    if (!context) return image;
    // The APNG frame is drawn at its record offsets on a blank canvas.
    context->drawImage(frameRect(record.offsetX, record.offsetY, record.width, record.height), *image);
    if (decoded) *decoded = true;
    return context->makeImage();
  }

  if (webpSource_) {
    WebPIterator iter;
    if (!WebPDemuxGetFrame(webpSource_, int(index + 1), &iter)) return nullptr;
    // Releases the iterator on every return path below.
    struct IterGuard {
      WebPIterator* it;
      ~IterGuard() { WebPDemuxReleaseIterator(it); }
    } iterGuard{&iter};
    if (iter.width < 1 || iter.height < 1) return nullptr;
    const uint64_t outW = extendToCanvas ? width_ : uint64_t(iter.width);
    const uint64_t outH = extendToCanvas ? height_ : uint64_t(iter.height);
    // The output cannot exceed the canvas, and neither can the frame's own extent below.
    if (outW > width_ || outH > height_) return nullptr;
    if (uint64_t(iter.x_offset) + uint64_t(iter.width) > width_ || uint64_t(iter.y_offset) + uint64_t(iter.height) > height_)
      return nullptr;
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return nullptr;
    if (WebPGetFeatures(iter.fragment.bytes, iter.fragment.size, &config.input) != VP8_STATUS_OK) return nullptr;
    // The bitstream's size must match the size the demuxer reported.
    if (config.input.width != iter.width || config.input.height != iter.height) return nullptr;
    const size_t rowBytes = gfx::chosenBytesPerRow(size_t(outW), 32);
    const size_t length = rowBytes * size_t(outH);
    auto* pixels = static_cast<uint8_t*>(std::calloc(1, length));
    if (!pixels) return nullptr;
    // Decode straight to the frame's place on the canvas-sized buffer, top row first.
    const size_t at = extendToCanvas ? size_t(iter.y_offset) * rowBytes + size_t(iter.x_offset) * 4 : 0;
    // Premultiplied BGRA, with libwebp writing into the caller's memory.
    config.output.colorspace = MODE_bgrA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels + at;
    config.output.u.RGBA.stride = int(rowBytes);
    // libwebp may write only the bytes from the offset to the end.
    config.output.u.RGBA.size = length - at;
    if (WebPDecode(iter.fragment.bytes, iter.fragment.size, &config) != VP8_STATUS_OK) {
      WebPFreeDecBuffer(&config.output);
      std::free(pixels);
      return nullptr;
    }
    WebPFreeDecBuffer(&config.output);
    gfx::PixelFormat format;
    format.width = size_t(outW);
    format.height = size_t(outH);
    format.bytesPerRow = rowBytes;
    format.bitmapInfo = gfx::BitmapInfoNativePremultiplied;
    format.colorSpace = DRDeviceRGBColorSpace();
    // The image now owns pixels and frees them through the callback, and the failure branch frees
    // them directly.
    auto image = gfx::BitmapImage::createWithBytesNoCopy(format, pixels, [](const void* p) { std::free(const_cast<void*>(p)); });
    if (!image) {
      std::free(pixels);
      return nullptr;
    }
    if (decoded) *decoded = true;
    return image;
  }
  return nullptr;
}

}  // namespace image
