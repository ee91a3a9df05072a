/*
 * Exercises the image response serializer: its default settings, decoding PNG and animated GIF
 * bodies at a chosen scale with and without inflation, refusing content types it does not accept,
 * and returning a status error alongside a decoded picture. It also covers its place inside a
 * compound serializer, and copying and keyed archiving of its two settings. Every test builds
 * responses with the local helper, which gives a fixed URL and a single Content-Type header.
 * Bodies come from the graphics layer's own encoders, so their pixel sizes are known in advance.
 */
#include <gtest/gtest.h>

#include "net/http/NKImageResponseSerializer.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/values/Set.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/net/URLResponse.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageData.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageTypes.h"
#include "platform/ui/view/Screen.h"
#include "tests/net/http/ArchiveEditing.h"

// A namespace of its own: test programs compile several files as one.
namespace response_serializer_image_test {

using namespace net;

namespace {

// Builds an HTTP/1.1 response for a fixed URL carrying only a Content-Type header, so each test
// controls just the type and the status, which is 200 unless given.
Ref<fd::HTTPURLResponse> response(const std::string& contentType, int64_t status = 200) {
  fd::HTTPHeaderList headers{{fd::String("Content-Type"), fd::String(contentType.c_str())}};
  return fd::HTTPURLResponse::create(fd::URL::URLWithString("http://a.test/p"), status, fd::String("HTTP/1.1"), headers);
}

Ref<gfx::BitmapImage> bitmap(size_t w, size_t h) { return gfx::BitmapImage::createNative(w, h, false); }

// Encodes a blank w by h bitmap as PNG, giving a body whose pixel width the decoding cases can
// check after the round trip.
Ref<fd::Data> png(size_t w, size_t h) { return gfx::UIImagePNGRepresentation(gfx::Image::imageWithCGImage(bitmap(w, h))); }

// Writes two 3 by 3 frames into a GIF destination made for two images; answers null if the
// destination cannot be made or finalizing fails, which the table test asserts against before
// using the data.
Ref<fd::Data> animatedGIF() {
  auto data = fd::MutableData::create();
  auto destination = gfx::ImageDestination::createWithData(data, gfx::kUTTypeGIF, 2);
  if (!destination) return nullptr;
  destination->addImage(bitmap(3, 3));
  destination->addImage(bitmap(3, 3));
  return destination->finalize() ? data : nullptr;
}

}  // namespace

TEST(ResponseSerializerImage, Defaults) {
  auto serializer = NKImageResponseSerializer::serializer();
  EXPECT_EQ(serializer->imageScale(), ui::Screen::mainScreen()->scale());
  EXPECT_TRUE(serializer->automaticallyInflatesResponseImage());
  // Ten accepted image types by default; adding or removing one changes this count.
  EXPECT_EQ(serializer->acceptableContentTypes()->count(), 10u);
}

TEST(ResponseSerializerImage, DecodingTable) {
  auto gif = animatedGIF();
  ASSERT_TRUE(gif);
  struct Case {
    const char* name;
    std::string contentType;
    Ref<fd::Data> body;
    bool inflate;
    double width;  // in pixels; 0 for no image
    bool animated;
  };
  // The 1025 by 1024 case expects the same width and scale as the small ones, so however that
  // picture is decoded it keeps its size.
  Case cases[] = {
      {"png, inflated", "image/png", png(4, 3), true, 4, false},
      {"png, as decoded", "image/png", png(4, 3), false, 4, false},
      {"png under another type", "image/gif", png(5, 2), true, 5, false},
      {"too large to inflate", "image/png", png(1025, 1024), true, 1025, false},
      {"animated gif", "image/gif", gif, true, 3, true},
      {"not a picture", "image/png", fd::Data::create(std::string("garbage")), true, 0, false},
      {"empty body", "image/png", fd::Data::create(), true, 0, false},
  };
  // A fresh serializer per case keeps one case's inflate setting from reaching the next; scale 2
  // makes each point width half the pixel width, e.g. a 4 pixel wide PNG gives 2 points.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto serializer = NKImageResponseSerializer::serializer();
    serializer->setImageScale(2);
    serializer->setAutomaticallyInflatesResponseImage(c.inflate);
    Ref<fd::Error> error;
    auto image = rt::as<gfx::Image>(serializer->responseObjectForResponse(response(c.contentType), c.body, &error));
    // No case reports an error: a body that is garbage or empty under an accepted type yields no
    // image without failing.
    EXPECT_FALSE(error);
    if (c.width == 0) {
      EXPECT_FALSE(image);
      continue;
    }
    ASSERT_TRUE(image);
    // Only the animated GIF carries a frame list; a single picture has an empty images().
    EXPECT_EQ(!image->images().empty(), c.animated);
    // Frames of an animated image are not checked for scale or size here.
    if (c.animated) continue;
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->pixelSize().width, c.width);
    EXPECT_EQ(image->size().width, c.width / 2);
  }
}

TEST(ResponseSerializerImage, InflatedBitmapsAreDeviceRGBWithPremultipliedOrSkippedAlpha) {
  // Inflating at scale 1 must yield an RGB bitmap whose alpha is premultiplied-first or
  // skipped-first; the raw alpha value is printed when neither matches.
  auto image = NKInflatedImageFromResponse(response("image/png"), png(6, 6), 1);
  ASSERT_TRUE(image);
  uint32_t alpha = image->CGImage()->alphaInfo();
  EXPECT_TRUE(alpha == gfx::ImageAlphaPremultipliedFirst || alpha == gfx::ImageAlphaNoneSkipFirst) << alpha;
  EXPECT_EQ(image->CGImage()->colorSpace()->model(), gfx::ColorSpaceModel::RGB);
  // A null body gives no image rather than a failure.
  EXPECT_FALSE(NKInflatedImageFromResponse(response("image/png"), nullptr, 1));
}

TEST(ResponseSerializerImage, UnacceptedTypeOrStatus) {
  auto serializer = NKImageResponseSerializer::serializer();
  Ref<fd::Error> error;
  // text/html is outside the accepted set, so nothing decodes and the error carries the
  // content-type code -1016.
  EXPECT_FALSE(serializer->responseObjectForResponse(response("text/html"), png(2, 2), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), -1016);
  // A picture with a bad status is still decoded, and the status error comes along.
  error = nullptr;
  EXPECT_TRUE(serializer->responseObjectForResponse(response("image/png", 500), png(2, 2), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), -1011);
}

TEST(ResponseSerializerImage, CompoundOfJSONAndImage) {
  // JSON comes first; an image/png response still ends up as an image, and application/json as an
  // array, so each response reaches the member that accepts its type.
  auto compound = NKCompoundResponseSerializer::compoundSerializerWithResponseSerializers(
      fd::Array::create({NKJSONResponseSerializer::serializer(), NKImageResponseSerializer::serializer()}));
  Ref<fd::Error> error;
  EXPECT_TRUE(rt::as<gfx::Image>(compound->responseObjectForResponse(response("image/png"), png(2, 2), &error)));
  EXPECT_FALSE(error);
  EXPECT_TRUE(rt::as<fd::Array>(
      compound->responseObjectForResponse(response("application/json"), fd::Data::create(std::string("[1]")), &error)));
  EXPECT_FALSE(error);
}

TEST(ResponseSerializerImage, CopyAndCoding) {
  auto serializer = NKImageResponseSerializer::serializer();
  // Both settings are moved off their defaults so that the copy and the decoded object prove they
  // were carried rather than reset.
  serializer->setImageScale(3);
  serializer->setAutomaticallyInflatesResponseImage(false);
  auto copy = rt::as<NKImageResponseSerializer>(serializer->copy());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->imageScale(), 3);
  EXPECT_FALSE(copy->automaticallyInflatesResponseImage());
  Ref<fd::Error> error;
  // Archives the serializer as root and decodes it back, naming the expected class through
  // classObject().
  auto data = fd::KeyedArchiver::archivedDataWithRootObject(serializer, true, &error);
  ASSERT_TRUE(data);
  auto decoded = rt::as<NKImageResponseSerializer>(
      fd::KeyedUnarchiver::unarchivedObjectOfClass(NKImageResponseSerializer::classObject(), data, &error));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->imageScale(), 3);
  EXPECT_FALSE(decoded->automaticallyInflatesResponseImage());

  // An archive without the flag decodes to init's default (on), not to off.
  auto older = nettest::archiveWithoutKey(data, "automaticallyInflatesResponseImage");
  ASSERT_TRUE(older);
  decoded = rt::as<NKImageResponseSerializer>(
      fd::KeyedUnarchiver::unarchivedObjectOfClass(NKImageResponseSerializer::classObject(), older, &error));
  ASSERT_TRUE(decoded);
  // imageScale survives the key removal, showing only the named key was dropped from the archive.
  EXPECT_EQ(decoded->imageScale(), 3);
  EXPECT_TRUE(decoded->automaticallyInflatesResponseImage());
}

}  // namespace response_serializer_image_test
