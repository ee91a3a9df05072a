#include "image/web2/DRImageCache.h"

#include <cmath>

#include "base/utility/DRDispatchQueuePool.h"
#include "image/codec/DRImage.h"
#include "image/codec/DRImageCoderHelpers.h"
#include "image/codec/DRImageCoderTypes.h"
#include "image/codec/DRImageDecoder.h"
#include "image/codec/Image+DRImageCoder.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/files/Paths.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Number.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/ImageTypes.h"
#include "platform/graphics/codecs/Codec.h"
#include "platform/runtime/Exception.h"
#include "platform/ui/view/Screen.h"

namespace image {

namespace {

double mainScreenScale() {
  auto screen = ui::Screen::mainScreen();
  return screen && screen->scale() > 0 ? screen->scale() : 1;
}

// What a stored record says of its picture. Records of earlier versions hold the scale alone,
// as a number; since then a dictionary holds it with the pixels the picture's bitmap had and,
// for a bitmap stored in place of the file, the picture's size in points.
const char* const kScaleKey = "scale";
const char* const kPixelsKey = "pixels";
const char* const kWidthKey = "width";
const char* const kHeightKey = "height";

struct StoredFacts {
  double scale = 0;
  bool earlierForm = false;  // the scale alone, as earlier versions stored it
  uint64_t pixels = 0;       // of the bitmap the picture had; 0: unknown
  gfx::Size points;          // zero unless the bytes are that bitmap, not the file
};

Ref<fd::Data> factsArchive(const gfx::Image& image, bool bytesAreTheBitmap) {
  auto facts = fd::MutableDictionary::create();
  facts->setObjectForKey(fd::Number::numberWithDouble(image.pictureScale()), fd::String(kScaleKey));
  if (const auto& bitmap = image.CGImage())
    facts->setObjectForKey(fd::Number::numberWithUnsignedLongLong(uint64_t(bitmap->width()) * bitmap->height()),
                           fd::String(kPixelsKey));
  if (bytesAreTheBitmap) {
    facts->setObjectForKey(fd::Number::numberWithDouble(image.size().width), fd::String(kWidthKey));
    facts->setObjectForKey(fd::Number::numberWithDouble(image.size().height), fd::String(kHeightKey));
  }
  return fd::KeyedArchiver::archivedDataWithRootObject(facts);
}

StoredFacts storedFacts(const Ref<fd::Data>& data) {
  StoredFacts facts;
  auto extended = cache::DRDiskCache::getExtendedDataFromObject(data);
  if (!extended) return facts;
  // Read securely, and without raising: a damaged record must not take the process down.
  Ref<fd::Error> error;
  auto root = fd::KeyedUnarchiver::unarchivedObjectOfClasses(
      {fd::Number::classObject(), fd::Dictionary::classObject(), fd::StringObject::classObject()}, extended, &error);
  if (auto number = rt::as<fd::Number>(root)) {
    facts.scale = number->doubleValue();
    facts.earlierForm = true;
    return facts;
  }
  auto dictionary = rt::as<fd::Dictionary>(root);
  if (!dictionary) return facts;
  auto value = [&](const char* key) {
    auto number = dictionary->objectForKeyAs<fd::Number>(fd::String(key));
    return number ? number->doubleValue() : 0.0;
  };
  facts.scale = value(kScaleKey);
  const double pixels = value(kPixelsKey);
  if (pixels > 0 && pixels < 1e19) facts.pixels = uint64_t(pixels);
  const gfx::Size points{value(kWidthKey), value(kHeightKey)};
  if (points.width > 0 && points.height > 0 && std::isfinite(points.width) && std::isfinite(points.height))
    facts.points = points;
  return facts;
}

// Earlier versions decoded at the codecs' budget and stored a still GIF or WebP, and any
// picture given without its file, as its bitmap re-encoded with the picture's scale beside it:
// one reduced past that budget came back smaller in points. Such a bitmap holds nearly the
// budget's pixels (never less than a quarter of them: the coarsest JPEG scaling), and was
// written as a JPEG or PNG; records of that form are a miss, never a wrong picture. Every
// other record of that form is the downloaded file and reads as before.
bool mayBeAnEarlierReducedBitmap(const Ref<fd::Data>& data) {
  const DRImageFileType type = DRImageTypeFromData(data.get());
  if (type != DRImageFileTypeJPEG && type != DRImageFileTypePNG) return false;
  auto source = gfx::ImageSource::createWithData(data);
  auto properties = source ? source->copyPropertiesAtIndex(0) : nullptr;
  if (!properties) return false;
  auto width = properties->objectForKeyAs<fd::Number>(fd::String(gfx::kCGImagePropertyPixelWidth));
  auto height = properties->objectForKeyAs<fd::Number>(fd::String(gfx::kCGImagePropertyPixelHeight));
  if (!width || !height) return false;
  const double pixels = double(width->integerValue()) * double(height->integerValue());
  return pixels > double(gfx::codecs::kDecodedPixelBudget / 4) && pixels <= double(gfx::codecs::kDecodedPixelBudget);
}

// A picture given without its file is stored as its bitmap: losslessly when its file was
// lossless (a GIF or PNG read by the coder), so that it comes back with the same pixels.
Ref<fd::Data> bitmapBytes(const Ref<gfx::Image>& image) {
  auto coded = rt::as<DRImage>(image);
  const bool lossless = coded && !coded->animatedImageData() &&
                        (coded->animatedImageType() == DRImageFileTypeGIF || coded->animatedImageType() == DRImageFileTypePNG);
  if (lossless && image->CGImage()) {
    auto bitmap = image->CGImage();
    if (image->imageOrientation() != gfx::ImageOrientation::Up) {
      if (auto upright = DRCopyImageWithOrientation(bitmap, image->imageOrientation(), bitmap->bitmapInfo()))
        bitmap = upright;
    }
    auto png = DREncodeImageWithImageIO(bitmap, DRImageFileTypePNG, 1.0);
    if (png && png->length() > 0) return png;
  }
  return dataRepresentation(image);
}

}  // namespace

RT_IMPLEMENT(DRImageCache) {}

Ref<DRImageCache> DRImageCache::sharedCache() {
  static Ref<DRImageCache>& shared = *new Ref<DRImageCache>(create(
      fd::cachesDirectory().stringByAppendingPathComponent("com.kestrum.durar")
          .stringByAppendingPathComponent("images")));
  return shared;
}

void DRImageCache::init() {
  rt::raise("DRImageCache init error", "DRImageCache must be initialized with a path. Use 'initWithPath:' instead.");
}

bool DRImageCache::init(const fd::String& path) {
  auto memory = rt::make<cache::DRMemoryCache>();
  auto disk = cache::DRDiskCache::cacheWithPath(path);
  if (!memory || !disk) return false;
  memory->shouldRemoveAllObjectsOnMemoryWarning = true;
  memory->shouldRemoveAllObjectsWhenEnteringBackground = true;
  memory->countLimit = UINT64_MAX;
  // A desktop sends no memory warnings: without a limit the memory level would keep every
  // picture it is given.
  memory->costLimit = kDefaultMemoryCostLimit;
  memory->ageLimit = 12 * 60 * 60;
  // The bytes are stored as they are: no archiver wraps them.
  disk->setCustomArchiveBlock([](const rt::Id& object) { return rt::as<fd::Data>(object); });
  disk->setCustomUnarchiveBlock([](const Ref<fd::Data>& data) -> rt::Id { return data; });
  memory_ = std::move(memory);
  disk_ = std::move(disk);
  return true;
}

fd::String DRImageCache::name() const {
  std::lock_guard lock(nameMutex_);
  return name_;
}

void DRImageCache::setName(fd::String name) {
  std::lock_guard lock(nameMutex_);
  name_ = std::move(name);
}

uint64_t DRImageCache::imageCost(const Ref<gfx::Image>& image) const {
  if (!image || !image->CGImage()) return 1;
  const double cost = double(image->CGImage()->height()) * double(image->CGImage()->bytesPerRow());
  return cost > 0 ? uint64_t(cost) : 1;
}

Ref<gfx::Image> DRImageCache::imageFromData(const Ref<fd::Data>& data) const {
  if (!data) return nullptr;
  const StoredFacts facts = storedFacts(data);
  if (facts.earlierForm && mayBeAnEarlierReducedBitmap(data)) return nullptr;
  const double scale = facts.scale > 0 ? facts.scale : mainScreenScale();
  // Decoded to be shown, at the display budget as downloads are; a picture stored with a
  // bitmap larger than that (decoded elsewhere at the codecs' budget) at the budget it had.
  const uint64_t budget = facts.pixels > gfx::kDisplayPixelBudget ? 0 : gfx::kDisplayPixelBudget;
  Ref<gfx::Image> image;
  if (allowAnimatedImage.load()) {
    image = DRImage::imageWithData(data, scale, budget);
  } else {
    auto decoder = DRImageDecoder::decoderWithData(data, scale, budget);
    auto frame = decoder ? decoder->frameAtIndex(0, decodeForDisplay.load()) : nullptr;
    if (frame) image = frame->image;
  }
  if (!image) return nullptr;
  // A bitmap stored in place of a reduced picture's file: the picture's size in points. A
  // record can be damaged: a size that would make the bitmap larger than the picture it stands
  // for, or a picture past what any file may claim, is not taken.
  const gfx::Size pixels{facts.points.width * scale, facts.points.height * scale};
  const bool sizeHolds = image->CGImage() && pixels.width >= double(image->CGImage()->width()) - 0.5 &&
                         pixels.height >= double(image->CGImage()->height()) - 0.5 &&
                         pixels.width * pixels.height <= double(gfx::codecs::kMaxDeclaredPixels);
  if (facts.points.width > 0 && sizeHolds && image->images().empty() &&
      (image->size().width != facts.points.width || image->size().height != facts.points.height)) {
    auto sized = gfx::Image::imageWithCGImage(image->CGImage(), scale, image->imageOrientation(), pixels);
    if (sized) {
      if (isDecodedForDisplay(*image)) setDecodedForDisplay(*sized, true);
      image = sized;
    }
  }
  return allowAnimatedImage.load() && decodeForDisplay.load() ? imageByDecoded(image) : image;
}

void DRImageCache::setImage(const Ref<gfx::Image>& image, const Ref<fd::Data>& data, const fd::String& key,
                            unsigned type) {
  if (key.isEmpty() || (!image && (!data || data->length() == 0))) return;
  Weak<DRImageCache> weak = std::static_pointer_cast<DRImageCache>(shared_from_this());
  if (type & DRImageCacheTypeMemory) {
    if (image) {
      if (isDecodedForDisplay(*image)) {
        memory_->setObject(image, key, imageCost(image));
      } else {
        base::DRQueuePoolGetQueueForQOS(base::DRQualityOfServiceUtility)->async([weak, image, key] {
          if (auto self = weak.lock()) self->memory_->setObject(imageByDecoded(image), key, self->imageCost(image));
        });
      }
    } else {
      base::DRQueuePoolGetQueueForQOS(base::DRQualityOfServiceUtility)->async([weak, data, key] {
        auto self = weak.lock();
        if (!self) return;
        if (auto made = self->imageFromData(data)) self->memory_->setObject(made, key, self->imageCost(made));
      });
    }
  }
  if (type & DRImageCacheTypeDisk) {
    if (data && data->length() > 0) {
      // The scale the picture was given: one decoded reduced holds fewer pixels a point.
      if (image) cache::DRDiskCache::setExtendedData(factsArchive(*image, false), data);
      disk_->setObject(data, key);
    } else if (image) {
      base::DRQueuePoolGetQueueForQOS(base::DRQualityOfServiceDefault)->async([weak, image, key] {
        auto self = weak.lock();
        if (!self) return;
        auto encoded = bitmapBytes(image);
        if (!encoded || encoded->length() == 0) return;
        // An animated image's own file is its file; anything else is its bitmap.
        const bool ownFile = rt::as<DRImage>(image) && rt::as<DRImage>(image)->animatedImageData() == encoded;
        cache::DRDiskCache::setExtendedData(factsArchive(*image, !ownFile), encoded);
        self->disk_->setObject(encoded, key);
      });
    }
  }
}

void DRImageCache::removeImageForKey(const fd::String& key, unsigned type) {
  if (key.isEmpty()) return;
  if (type & DRImageCacheTypeMemory) memory_->removeObjectForKey(key);
  if (type & DRImageCacheTypeDisk) disk_->removeObjectForKey(key);
}

bool DRImageCache::containsImageForKey(const fd::String& key, unsigned type) {
  if (key.isEmpty()) return false;
  if ((type & DRImageCacheTypeMemory) && memory_->containsObjectForKey(key)) return true;
  return (type & DRImageCacheTypeDisk) && disk_->containsObjectForKey(key);
}

Ref<gfx::Image> DRImageCache::getImageForKey(const fd::String& key, unsigned type) {
  if (key.isEmpty()) return nullptr;
  if (type & DRImageCacheTypeMemory) {
    if (auto image = rt::as<gfx::Image>(memory_->objectForKey(key))) return image;
  }
  if (type & DRImageCacheTypeDisk) {
    auto image = imageFromData(rt::as<fd::Data>(disk_->objectForKey(key)));
    if (image && (type & DRImageCacheTypeMemory)) memory_->setObject(image, key, imageCost(image));
    return image;
  }
  return nullptr;
}

void DRImageCache::getImageForKey(const fd::String& key, unsigned type, LookupBlock block) {
  if (!block) return;
  auto self = std::static_pointer_cast<DRImageCache>(shared_from_this());
  dispatch::globalQueue()->async([self, key, type, block] {
    auto answer = [block](Ref<gfx::Image> image, DRImageCacheType level) {
      dispatch::mainQueue()->async([block, image, level] { block(image, level); });
    };
    if (key.isEmpty()) return answer(nullptr, DRImageCacheTypeNone);
    if (type & DRImageCacheTypeMemory) {
      if (auto image = rt::as<gfx::Image>(self->memory_->objectForKey(key))) return answer(image, DRImageCacheTypeMemory);
    }
    if (type & DRImageCacheTypeDisk) {
      if (auto image = self->imageFromData(rt::as<fd::Data>(self->disk_->objectForKey(key)))) {
        self->memory_->setObject(image, key);
        return answer(image, DRImageCacheTypeDisk);
      }
    }
    answer(nullptr, DRImageCacheTypeNone);
  });
}

Ref<fd::Data> DRImageCache::getImageDataForKey(const fd::String& key) {
  if (key.isEmpty()) return nullptr;
  return rt::as<fd::Data>(disk_->objectForKey(key));
}

void DRImageCache::getImageDataForKey(const fd::String& key, std::function<void(const Ref<fd::Data>&)> block) {
  if (!block) return;
  auto self = std::static_pointer_cast<DRImageCache>(shared_from_this());
  dispatch::globalQueue()->async([self, key, block] {
    auto data = self->getImageDataForKey(key);
    dispatch::mainQueue()->async([block, data] { block(data); });
  });
}

}  // namespace image
