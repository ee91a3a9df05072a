// Images made from encoded bytes, files and bundle resources.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/foundation/files/Bundle.h"
#include "platform/graphics/AnimationBudget.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageData.h"
#include "tests/platform/graphics/CodecSamples.h"
#include "tests/support/FreshProcess.h"

using namespace codec_samples;
using gfx::Image;

namespace {

TEST(CodecImageData, StillAndAnimatedImagesFromData) {
  auto still = Image::imageWithData(encode(gfx::kUTTypePNG, {solidBitmap(6, 4, 0xff00ff00u)}), 2);
  ASSERT_TRUE(still);
  EXPECT_EQ(still->scale(), 2);
  EXPECT_EQ(still->size().width, 3);
  EXPECT_TRUE(still->images().empty());

  auto gif = encode(gfx::kUTTypeGIF, {solidBitmap(4, 4, 0xffff0000u), solidBitmap(4, 4, 0xff0000ffu)}, gifFrameProps(0.2));
  auto animated = Image::imageWithData(gif);
  ASSERT_TRUE(animated);
  ASSERT_EQ(animated->images().size(), 2u);
  EXPECT_NEAR(animated->duration(), 0.4, 1e-9);
  EXPECT_EQ(animated->images()[1]->CGImage()->pixel(0, 0), 0xff0000ffu);

  EXPECT_FALSE(Image::imageWithData(fd::Data::create(std::string_view("no image here"))));
  EXPECT_FALSE(Image::imageWithData(nullptr));
}

// Many images decoded from one animation (a carousel's pages, say) hold no more frames
// together than the budget all animations share: past it each shows its first frame, still, and
// a whole animation's frames give their share back when it goes.
TEST(CodecImageData, AnimationsFromDataTogetherStayWithinTheSharedBudget) {
  // What the budget holds is counted to the pixel, and the budget is the process's: pictures of
  // the cases before may still be let go of on other threads meanwhile.
  if (testsupport::ranInAFreshProcess()) return;
  auto& budget = gfx::AnimationBudget::shared();
  const uint64_t limit = budget.limit(), before = budget.held();
  constexpr uint64_t kFramePixels = 16 * 16, kFrames = 3;
  budget.setLimit(before + 2 * kFrames * kFramePixels);  // room for two whole animations
  auto gif = encode(gfx::kUTTypeGIF,
                    {solidBitmap(16, 16, 0xffff0000u), solidBitmap(16, 16, 0xff00ff00u), solidBitmap(16, 16, 0xff0000ffu)},
                    gifFrameProps(0.1));
  {
    std::vector<Ref<Image>> shown;
    for (int i = 0; i < 5; ++i) shown.push_back(Image::imageWithData(gif));
    size_t whole = 0;
    for (const auto& image : shown) {
      ASSERT_TRUE(image);
      EXPECT_EQ(image->size(), gfx::SizeMake(16, 16));
      EXPECT_EQ(image->CGImage()->pixel(0, 0), 0xffff0000u);  // the first frame, animated or still
      if (image->images().empty()) continue;
      ++whole;
      ASSERT_EQ(image->images().size(), kFrames);
      EXPECT_EQ(image->images()[2]->CGImage()->pixel(5, 5), 0xff0000ffu);
    }
    EXPECT_EQ(whole, 2u);
    EXPECT_EQ(budget.held(), before + 2 * kFrames * kFramePixels);
    // One let go of: the next decode of the animation plays whole again.
    for (auto& image : shown)
      if (!image->images().empty()) {
        image.reset();
        break;
      }
    EXPECT_EQ(budget.held(), before + kFrames * kFramePixels);
    auto again = Image::imageWithData(gif);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->images().size(), kFrames);
  }
  EXPECT_EQ(budget.held(), before);
  budget.setLimit(limit);
  // Within the budget as it stands by default, a short honest animation plays every frame.
  EXPECT_EQ(Image::imageWithData(gif)->images().size(), kFrames);
}

// A GIF of `frames` frames on a `side` x `side` screen, each painting its top left pixel black,
// with data enough to paint the screen (a decoder may refuse a screen its data cannot fill).
Ref<fd::Data> largeScreenGif(uint32_t side, size_t frames) {
  std::string out = "GIF89a";
  auto put16 = [&](uint32_t v) { out += char(v & 0xff), out += char((v >> 8) & 0xff); };
  put16(side);
  put16(side);
  out += std::string("\x80\x00\x00\x00\x00\x00\xff\xff\xff", 9);
  for (size_t i = 0; i < frames; ++i) {
    out += std::string("\x21\xf9\x04\x04\x0a\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 18);
    out += std::string("\x02\x02\x44\x01", 4);
    for (size_t filler = (uint64_t(side) * side / 16384 + 1) / frames + 1; filler > 0;) {
      const size_t n = std::min<size_t>(filler, 255);
      out += char(n) + std::string(n, '\0');
      filler -= n;
    }
    out += '\0';
  }
  out += '\x3b';
  return fd::Data::create(out.data(), out.size());
}

// Shown still, the first frame of an animation larger than a still picture may decode to keeps
// to that budget, and its size in points.
TEST(CodecImageData, ALargeAnimationShownStillIsReducedKeepingItsSize) {
  // What the budget holds is counted to the pixel, and the budget is the process's: pictures of
  // the cases before may still be let go of on other threads meanwhile.
  if (testsupport::ranInAFreshProcess()) return;
  auto& budget = gfx::AnimationBudget::shared();
  const uint64_t limit = budget.limit();
  budget.setLimit(budget.held());  // no room: every animation is shown still
  struct Case {
    uint32_t side;
    size_t frames;
    uint32_t pixelsWide;
    uint32_t cornerAlpha;  // of the top left pixel, which averages the black one with the clear around it
  };
  for (const Case& c : {Case{8192, 2, 4096, 0x40}, Case{4100, 2, 4096, 0xff}, Case{4096, 2, 4096, 0xff}, Case{64, 3, 64, 0xff}}) {
    SCOPED_TRACE(c.side);
    auto image = Image::imageWithData(largeScreenGif(c.side, c.frames), 2);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->images().empty());
    EXPECT_EQ(image->size(), gfx::SizeMake(c.side / 2.0, c.side / 2.0));
    EXPECT_EQ(image->CGImage()->width(), c.pixelsWide);
    EXPECT_LE(uint64_t(image->CGImage()->width()) * image->CGImage()->height(), uint64_t(1) << 24);
    EXPECT_EQ(image->CGImage()->pixel(0, 0) >> 24, c.cornerAlpha);
  }
  budget.setLimit(limit);
}

// An animation whose screen is past a still picture's budget plays reduced, each frame within
// that budget, where its frames at their own size would not fit what animations may hold.
TEST(CodecImageData, AnAnimationOnALargeScreenPlaysReduced) {
  for (uint64_t budget : {uint64_t(0), gfx::kDisplayPixelBudget}) {
    SCOPED_TRACE(budget);
    auto image = Image::imageWithData(largeScreenGif(5792, 2), 1, budget);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->images().size(), 2u);
    const uint64_t within = budget ? budget : gfx::codecs::kDecodedPixelBudget;
    for (const auto& frame : image->images()) {
      EXPECT_EQ(frame->size(), gfx::SizeMake(5792, 5792));
      EXPECT_LE(uint64_t(frame->CGImage()->width()) * frame->CGImage()->height(), within);
      EXPECT_GT(uint64_t(frame->CGImage()->width() + 2) * (frame->CGImage()->height() + 2), within);
    }
  }
}

TEST(CodecImageData, ExifOrientationBecomesTheImageOrientation) {
  auto jpeg = encode(gfx::kUTTypeJPEG, {patternBitmap(8, 4, false)});
  const uint8_t tiff[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> bytes = {0xff, 0xd8, 0xff, 0xe1, 0, uint8_t(2 + 6 + sizeof tiff), 'E', 'x', 'i', 'f', 0, 0};
  bytes.insert(bytes.end(), tiff, tiff + sizeof tiff);
  bytes.insert(bytes.end(), jpeg->bytes() + 2, jpeg->bytes() + jpeg->length());
  auto image = Image::imageWithData(fd::Data::create(std::move(bytes)));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->imageOrientation(), gfx::ImageOrientation::Right);
  EXPECT_EQ(image->size().width, 4);  // shown rotated
  EXPECT_EQ(image->CGImage()->width(), 8u);
}

TEST(CodecImageData, PngAndJpegRepresentationsDecodeBack) {
  auto image = Image::imageWithCGImage(solidBitmap(5, 3, 0x80ff0000u), 2);
  auto png = gfx::UIImagePNGRepresentation(image);
  ASSERT_TRUE(png);
  EXPECT_EQ(gfx::detectImageFormat(png->bytes(), png->length()), gfx::ImageFormat::PNG);
  EXPECT_EQ(Image::imageWithData(png)->CGImage()->pixel(4, 2), 0x80800000u);
  auto opaque = Image::imageWithCGImage(solidBitmap(16, 16, 0xff3366ccu));
  auto low = gfx::UIImageJPEGRepresentation(opaque, 0.1), high = gfx::UIImageJPEGRepresentation(opaque, 1.0);
  ASSERT_TRUE(low && high);
  EXPECT_LT(low->length(), high->length());
  EXPECT_LE(channelDistance(Image::imageWithData(high)->CGImage()->pixel(8, 8), 0xff3366ccu), 3);
  EXPECT_FALSE(gfx::UIImagePNGRepresentation(rt::make<Image>()));
}

TEST(CodecImageData, NamedImagesComeFromTheBundleWithTheirScale) {
  TempDir dir;
  std::filesystem::create_directories(dir.path / "icons.bundle");
  writeFile(dir.file("plain.png"), *encode(gfx::kUTTypePNG, {solidBitmap(2, 2, 0xffff0000u)}));
  writeFile(dir.file("pauseBtn@2x.png"), *encode(gfx::kUTTypePNG, {solidBitmap(8, 8, 0xff00ff00u)}));
  writeFile(dir.file("Icon@3x.png"), *encode(gfx::kUTTypePNG, {solidBitmap(9, 9, 0xff0000ffu)}));
  writeFile(dir.file("icons.bundle/icon_more.png"), *encode(gfx::kUTTypePNG, {solidBitmap(5, 5, 0xff00ffffu)}));
  auto bundle = fd::Bundle::bundleWithPath(dir.path.string().c_str());
  ASSERT_TRUE(bundle);
  struct Case {
    const char* name;
    double scale, width;
  } cases[] = {
      {"plain.png", 1, 2}, {"plain", 1, 2}, {"pauseBtn@2x.png", 2, 4}, {"pauseBtn", 2, 4},
      {"Icon@3x", 3, 3},   {"icons.bundle/icon_more.png", 1, 5},
  };
  for (const auto& c : cases) {
    auto image = Image::imageNamed(c.name, bundle);
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(image->scale(), c.scale) << c.name;
    EXPECT_EQ(image->size().width, c.width) << c.name;
  }
  EXPECT_FALSE(Image::imageNamed("missing.png", bundle));
  EXPECT_FALSE(Image::imageNamed("", bundle));
  auto fromFile = Image::imageWithContentsOfFile(dir.file("pauseBtn@2x.png").c_str());
  ASSERT_TRUE(fromFile);
  EXPECT_EQ(fromFile->scale(), 2);
  EXPECT_FALSE(Image::imageWithContentsOfFile(dir.file("nothing.png").c_str()));
}

}  // namespace
