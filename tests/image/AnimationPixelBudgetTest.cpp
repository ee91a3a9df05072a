// Animated pictures. The platform keeps an animation's frames decoded for as long as it lives:
// frames that would hold more pixels than one picture may show the first frame, still. The
// pipeline plays every animation: those that fit what all its animations may hold together
// keep their frames, the others decode frames as they are shown; rows asking for the same
// animation share one copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <chrono>
#include <atomic>
#include <string>
#include <vector>

#include "image/codec/DRAnimatedImage.h"
#include "image/web/Image+GIF.h"
#include "image/web/WIAnimationBudget.h"
#include "image/web/WISharedAnimations.h"
#include "image/web/Image+MultiFormat.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/values/Data.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/ImageTypes.h"
#include "platform/graphics/codecs/Codec.h"
#include "tests/image/AnimatedFrames.h"
#include "tests/image/ImageTestFixture.h"
#include "tests/platform/graphics/CodecSamples.h"
#include "tests/support/FreshProcess.h"

namespace imagetest {
namespace animation_budget {

void put16(std::string& out, uint32_t v) {
  out += char(v & 0xff);
  out += char((v >> 8) & 0xff);
}

void put24(std::string& out, uint32_t v) {
  put16(out, v & 0xffff);
  out += char((v >> 16) & 0xff);
}

void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// A GIF whose canvas is `width` x `height` and whose frames each paint one pixel: 23 bytes a
// frame, each decoded to the whole canvas. With `counting`, frame i paints pixel i of the top
// rows white over the frames before it, so every frame differs from the others.
std::string craftedGif(uint32_t width, uint32_t height, size_t frames, bool counting = false) {
  std::string out = "GIF89a";
  put16(out, width);
  put16(out, height);
  out += std::string("\x80\x00\x00", 3);                       // a global table of two colours
  out += std::string("\x00\x00\x00\xff\xff\xff", 6);
  for (size_t i = 0; i < frames; ++i) {
    out += std::string("\x21\xf9\x04\x04\x0a\x00\x00\x00", 8);  // 0.1 s, kept under the next
    out += '\x2c';
    put16(out, counting ? uint32_t(i % width) : 0);
    put16(out, counting ? uint32_t(i / width) : 0);
    out += std::string("\x01\x00\x01\x00\x00", 5);
    // One pixel of colour 1 (white) or 0.
    out += counting ? std::string("\x02\x02\x4c\x01", 4) : std::string("\x02\x02\x44\x01", 4);
    // Then blocks the decoder skips, so that the frames hold as many bytes as it would take
    // to paint the canvas (16384 pixels a byte at most): a screen larger than its frames'
    // data could fill is refused.
    for (size_t filler = (uint64_t(width) * height / 16384 + 1) / frames; filler > 0;) {
      const size_t n = std::min<size_t>(filler, 255);
      out += char(n);
      out += std::string(n, '\0');
      filler -= n;
    }
    out += '\0';
  }
  out += '\x3b';
  return out;
}

std::string chunk(const char* fourcc, const std::string& body) {
  std::string out(fourcc, 4);
  put32(out, uint32_t(body.size()));
  out += body;
  if (body.size() % 2) out += '\0';
  return out;
}

// An animated WebP whose canvas is `width` x `height` and whose frames each hold the image
// data of a 1 x 1 still.
std::string craftedWebP(uint32_t width, uint32_t height, size_t frames) {
  auto still = codec_samples::encode(gfx::kUTTypeWebP, {codec_samples::solidBitmap(1, 1, 0xff2040a0)});
  std::string file(reinterpret_cast<const char*>(still->bytes()), still->length());
  std::string pixels;  // the still's image chunks, whole
  for (size_t at = 12; at + 8 <= file.size();) {
    const std::string fourcc = file.substr(at, 4);
    const uint32_t size = uint32_t(uint8_t(file[at + 4])) | uint32_t(uint8_t(file[at + 5])) << 8 |
                          uint32_t(uint8_t(file[at + 6])) << 16 | uint32_t(uint8_t(file[at + 7])) << 24;
    const size_t whole = 8 + size + (size % 2);
    if (fourcc == "VP8 " || fourcc == "VP8L" || fourcc == "ALPH") pixels += file.substr(at, whole);
    at += whole;
  }
  std::string header;
  header += '\x02';  // animated
  header += std::string(3, '\0');
  put24(header, width - 1);
  put24(header, height - 1);
  std::string anim(4, '\0');
  put16(anim, 0);
  std::string body = "WEBP" + chunk("VP8X", header) + chunk("ANIM", anim);
  for (size_t i = 0; i < frames; ++i) {
    std::string frame;
    put24(frame, 0);
    put24(frame, 0);
    put24(frame, 0);
    put24(frame, 0);
    put24(frame, 100);
    frame += '\0';
    body += chunk("ANMF", frame + pixels);
  }
  std::string out = "RIFF";
  put32(out, uint32_t(body.size()));
  return out + body;
}

Ref<fd::Data> dataOf(const std::string& bytes) { return fd::Data::create(bytes.data(), bytes.size()); }

// The pixels an image keeps decoded: each frame's, or its own when still.
uint64_t heldPixels(const Ref<gfx::Image>& image) {
  auto pixels = [](const Ref<gfx::Image>& i) {
    return uint64_t(i->CGImage()->width()) * i->CGImage()->height();
  };
  if (image->images().empty()) return pixels(image);
  uint64_t total = 0;
  for (const auto& frame : image->images()) total += pixels(frame);
  return total;
}


bool isWhite(const Ref<gfx::Image>& frame, size_t x, size_t y) { return frame->CGImage()->pixel(x, y) == 0xffffffffu; }

struct Case {
  bool webp;
  uint32_t width, height;
  size_t frames;
  bool animated;
};

std::string nameOf(const Case& c) {
  return std::string(c.webp ? "WebP " : "GIF ") + std::to_string(c.width) + "x" + std::to_string(c.height) + " x " +
         std::to_string(c.frames);
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {false, 64, 64, 4, true},
      {true, 64, 64, 4, true},
      // Exactly the frame cap, but twice what all animations may hold together: still.
      {false, 4096, 4096, 4, false},
      {false, 700, 700, 140, false},
      {true, 700, 700, 140, false},
      {false, 700, 700, 1000, false},
      {true, 700, 700, 1000, false},
      // A GIF screen past a still picture's budget is composed reduced: its two frames fit.
      {false, 8192, 8192, 2, true},
      {false, 1, 1, 1000, true},
  };
  return all;
}

TEST(AnimationPixelBudgetTest, ThePlatformShowsFramesBeyondOnePicturesPixelsStillAndThePipelinePlaysThem) {
  // What the budget holds is counted to the pixel, and the budget is the process's: pictures of
  // the cases before may still be let go of on other threads meanwhile.
  if (testsupport::ranInAFreshProcess()) return;
  const uint64_t heldBefore = image::WIAnimationBudget::shared().held();
  for (const Case& c : cases()) {
    SCOPED_TRACE(nameOf(c));
    auto data = dataOf(c.webp ? craftedWebP(c.width, c.height, c.frames) : craftedGif(c.width, c.height, c.frames));
    auto source = gfx::ImageSource::createWithData(data);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->count(), c.frames);
    // Frames come out within the pixel budget, reduced.
    auto decoded = [&](uint64_t budget) { return gfx::codecs::sizeWithinBudget(c.width, c.height, budget); };
    const auto stillSize = decoded(gfx::codecs::kDecodedPixelBudget);
    EXPECT_EQ(source->pixelCountOfFrames(), uint64_t(stillSize.width) * stillSize.height * c.frames);
    auto still = gfx::Image::imageWithData(data);
    ASSERT_TRUE(still);
    // Shown still, a frame past a still picture's budget is reduced, keeping its size in points.
    EXPECT_EQ(still->size(), (gfx::Size{double(c.width), double(c.height)}));
    EXPECT_EQ(still->images().size(), c.animated ? c.frames : 0u);
    if (!c.animated) {
      EXPECT_LE(heldPixels(still), uint64_t(1) << 24);
    }
    EXPECT_LE(heldPixels(still), gfx::kMaxAnimationPixels);
    // The pipeline's animations together never hold more than their budget.
    auto played = image::wi_imageWithData(data);
    ASSERT_TRUE(played);
    const auto shownSize = decoded(gfx::kDisplayPixelBudget);
    EXPECT_EQ(played->pixelSize(), (gfx::Size{double(shownSize.width), double(shownSize.height)}));
    EXPECT_EQ(frameCount(played), c.frames == 1 ? 0u : c.frames);
    // Past the budget, one frame: the one shown.
    EXPECT_LE(heldPixels(played), std::max<uint64_t>(image::WIAnimationBudget::shared().limit(),
                                                     uint64_t(c.width) * c.height));
    EXPECT_LE(image::WIAnimationBudget::shared().held(), image::WIAnimationBudget::shared().limit());
    if (c.frames > 1 && uint64_t(c.width) * c.height <= (1u << 20)) {
      auto second = frameAt(played, 1);
      ASSERT_TRUE(second);
      EXPECT_EQ(second->pixelSize(), played->pixelSize());
    }
  }
  EXPECT_EQ(image::WIAnimationBudget::shared().held(), heldBefore);
}

TEST(AnimationPixelBudgetTest, HonestAnimationsPastTheFrameBudgetPlayEveryFrame) {
  // Ten seconds of 640 x 360 and 520 frames of 480 x 270: more pixels than one picture, each
  // frame its own.
  struct Honest {
    uint32_t width, height;
    size_t frames;
  };
  for (const Honest& h : {Honest{640, 360, 300}, Honest{480, 270, 520}}) {
    SCOPED_TRACE(std::to_string(h.width) + "x" + std::to_string(h.height));
    ASSERT_GT(uint64_t(h.width) * h.height * h.frames, gfx::kMaxAnimationPixels);
    auto played = image::wi_imageWithData(dataOf(craftedGif(h.width, h.height, h.frames, true)));
    ASSERT_TRUE(played);
    ASSERT_EQ(frameCount(played), h.frames);
    for (size_t i : {size_t(0), size_t(1), h.frames / 2, h.frames - 2, h.frames - 1}) {
      SCOPED_TRACE(i);
      auto frame = frameAt(played, i);
      ASSERT_TRUE(frame && frame->CGImage());
      const size_t x = i % h.width, y = i / h.width;
      EXPECT_TRUE(isWhite(frame, x, y));
      if (i + 1 < h.frames) {
        EXPECT_FALSE(isWhite(frame, (i + 1) % h.width, (i + 1) / h.width));
      }
    }
  }
}

TEST(AnimationPixelBudgetTest, AnimationsTogetherStayWithinTheBudgetAndTheRestDecodeAsShown) {
  // What the budget holds is counted to the pixel, and the budget is the process's: pictures of
  // the cases before may still be let go of on other threads meanwhile.
  if (testsupport::ranInAFreshProcess()) return;
  auto& budget = image::WIAnimationBudget::shared();
  const uint64_t limit = budget.limit();
  const uint64_t heldBefore = budget.held();  // by animations other tests left in caches
  budget.setLimit(heldBefore + 100000);  // three animations of 64 x 64 x 8 (32,768 pixels each)
  {
    std::vector<Ref<gfx::Image>> shown;
    for (int i = 0; i < 6; ++i) {
      // Six different files (bytes after the trailer are not read): equal ones would be one image.
      shown.push_back(image::wi_imageWithData(dataOf(craftedGif(64, 64, 8, true) + std::string(size_t(i), '\0'))));
      ASSERT_TRUE(shown.back());
      EXPECT_EQ(frameCount(shown.back()), 8u);
      EXPECT_LE(budget.held(), heldBefore + 100000u);
    }
    size_t whole = 0;
    for (const auto& image : shown) whole += !image->images().empty();
    EXPECT_EQ(whole, 3u);
    EXPECT_EQ(budget.held(), heldBefore + 3u * 64 * 64 * 8);
    // Frames decoded as shown are the same pictures.
    for (size_t i = 0; i < 8; ++i) {
      EXPECT_TRUE(isWhite(frameAt(shown.back(), i), i, 0));
      EXPECT_EQ(frameAt(shown.back(), i)->CGImage()->pixel(i + 1, 0), frameAt(shown.front(), i)->CGImage()->pixel(i + 1, 0));
    }
  }
  // Each animation gone gives its frames' pixels back.
  EXPECT_EQ(budget.held(), heldBefore);
  budget.setLimit(limit);
}

// Rows showing one picture under different addresses decode it once: equal bytes at one scale
// are one image while it lives, whether its frames are held whole or decoded as shown.
TEST(AnimationPixelBudgetTest, EqualBytesAreOneAnimationWhileItLives) {
  // What the budget holds is counted to the pixel, and the budget is the process's: pictures of
  // the cases before may still be let go of on other threads meanwhile.
  if (testsupport::ranInAFreshProcess()) return;
  auto& budget = image::WIAnimationBudget::shared();
  const uint64_t limit = budget.limit();
  const uint64_t heldBefore = budget.held();
  for (uint64_t room : {uint64_t(100000), uint64_t(0)}) {  // whole, then decoded as shown
    budget.setLimit(heldBefore + room);
    const std::string bytes = craftedGif(64, 64, 8, true);
    auto first = image::wi_imageWithData(dataOf(bytes));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->images().empty(), room == 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(image::wi_imageWithData(dataOf(bytes)), first);
    EXPECT_EQ(budget.held(), heldBefore + (room ? 64u * 64 * 8 : 0));
    // Other bytes, or another scale, are another image.
    auto other = image::wi_imageWithData(dataOf(craftedGif(64, 64, 7, true)));
    ASSERT_TRUE(other);
    EXPECT_NE(other, first);
    EXPECT_EQ(frameCount(other), 7u);
    auto scaled = image::wi_animatedImageWithData(dataOf(bytes), 3);
    ASSERT_TRUE(scaled);
    EXPECT_NE(scaled, first);
    EXPECT_EQ(frameCount(scaled), 8u);
    // Once gone, it is decoded again.
    Weak<gfx::Image> gone = first;
    first = nullptr;
    other = scaled = nullptr;
    EXPECT_TRUE(gone.expired());
    auto again = image::wi_imageWithData(dataOf(bytes));
    ASSERT_TRUE(again);
    EXPECT_EQ(frameCount(again), 8u);
  }
  budget.setLimit(limit);
}

// Rows of one picture finish their downloads together: they share one decoding instead of
// each holding its own at once; a decoding that makes nothing leaves the next caller to try.
TEST(AnimationPixelBudgetTest, EqualBytesArrivingTogetherAreDecodedOnce) {
  const std::string bytes = craftedGif(64, 64, 8, true);
  std::atomic<int> decodings{0}, atOnce{0}, mostAtOnce{0};
  auto decode = [&](bool succeed) {
    return [&, succeed]() -> Ref<gfx::Image> {
      ++decodings;
      const int now = ++atOnce;
      for (int seen = mostAtOnce; now > seen && !mostAtOnce.compare_exchange_weak(seen, now);) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      --atOnce;
      return succeed ? gfx::Image::imageWithCGImage(gfx::BitmapImage::createNative(4, 4), 1) : nullptr;
    };
  };
  for (bool succeed : {true, false}) {
    SCOPED_TRACE(succeed ? "a decoding that makes an image" : "decodings that make nothing");
    decodings = 0;
    mostAtOnce = 0;
    std::vector<Ref<gfx::Image>> images(8);
    std::vector<std::thread> rows;
    for (size_t i = 0; i < images.size(); ++i)
      rows.emplace_back([&, i] { images[i] = image::wi_sharedAnimation(dataOf(bytes), 1, decode(succeed)); });
    for (auto& row : rows) row.join();
    EXPECT_EQ(mostAtOnce, 1);
    if (succeed) {
      EXPECT_EQ(decodings, 1);
      for (const auto& image : images) EXPECT_EQ(image, images[0]);
      ASSERT_TRUE(images[0]);
    } else {
      EXPECT_EQ(decodings, int(images.size()));
      for (const auto& image : images) EXPECT_FALSE(image);
    }
  }
}

class AnimationFromServerTest : public ImagePipelineTest {};

TEST_F(AnimationFromServerTest, AGIFOfAThousandLargeFramesArrivesDecodedAsShown) {
  auto manager = makeManager(makeCache("frames"));
  auto& server = scripted();
  testsupport::Reply gif;
  gif.contentType = "image/gif";
  gif.body = craftedGif(700, 700, 1000);
  server.route("/frames.gif", gif);
  testsupport::Reply small = gif;
  small.body = craftedGif(70, 70, 1000);
  server.route("/small.gif", small);
  struct Expectation {
    const char* path;
    uint32_t side;
    bool whole;  // every frame decoded at once
  };
  for (const Expectation& e : {Expectation{"/frames.gif", 700, false}, Expectation{"/small.gif", 70, true}}) {
    SCOPED_TRACE(e.path);
    Ref<gfx::Image> image;
    bool done = false;
    manager->downloadImageWithURL(fd::URL::URLWithString(server.url(e.path)), 0, nullptr,
                                  [&](Ref<gfx::Image> i, Ref<fd::Error>, image::WICacheType, bool finished, Ref<fd::URL>) {
                                    if (!finished) return;
                                    image = i;
                                    done = true;
                                  });
    ASSERT_TRUE(pump([&] { return done; }));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelSize(), (gfx::Size{double(e.side), double(e.side)}));
    EXPECT_EQ(frameCount(image), 1000u);
    EXPECT_EQ(image->images().size(), e.whole ? 1000u : 0u);
    EXPECT_LE(heldPixels(image), image::WIAnimationBudget::shared().limit());
  }
}

TEST_F(AnimationFromServerTest, RowsShowingOneAnimationShareOneCopyTheMemoryCacheCouldNotKeep) {
  auto cache = makeCache("shared");
  cache->setMaxMemoryCost(10000);  // less than the animation: the memory level keeps none of it
  auto manager = makeManager(cache);
  auto& server = scripted();
  testsupport::Reply gif;
  gif.contentType = "image/gif";
  gif.body = craftedGif(64, 64, 8, true);
  server.route("/row.gif", gif);
  auto load = [&] {
    Ref<gfx::Image> image;
    bool done = false;
    manager->downloadImageWithURL(fd::URL::URLWithString(server.url("/row.gif")), 0, nullptr,
                                  [&](Ref<gfx::Image> i, Ref<fd::Error>, image::WICacheType, bool finished, Ref<fd::URL>) {
                                    if (!finished) return;
                                    image = i;
                                    done = true;
                                  });
    EXPECT_TRUE(pump([&] { return done; }));
    return image;
  };
  // Pictures of the cases before may still be let go of meanwhile (the budget is the process's),
  // so the budget held only ever falls beside this case: no second copy means it does not rise,
  // and the one copy's frames are what comes back when it goes.
  auto held = [] { return image::WIAnimationBudget::shared().held(); };
  auto first = load();
  ASSERT_TRUE(first);
  ASSERT_EQ(first->images().size(), 8u);
  const uint64_t withFirst = held();
  EXPECT_EQ(load(), first);
  EXPECT_EQ(load(), first);
  EXPECT_LE(held(), withFirst);
  const uint64_t withAll = held();
  // Once no row shows it, its frames are let go of, and it is decoded again when asked for.
  first = nullptr;
  EXPECT_TRUE(pump([&] { return held() + 64u * 64 * 8 <= withAll; }, 5));
  auto again = load();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->images().size(), 8u);
}

}  // namespace animation_budget
}  // namespace imagetest
