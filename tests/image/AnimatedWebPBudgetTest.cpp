// Animated WebPs whose canvas is past the budgets pictures decode to: through both web-image
// pipelines and images made from data, every frame comes within the budget of the way it is
// decoded, reduced, keeping the canvas's size in points and what each frame paints where.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image/codec/DRAnimatedImage.h"
#include "image/codec/DRImage.h"
#include "image/web/Image+GIF.h"
#include "image/web/WIAnimationBudget.h"
#include "platform/foundation/net/URL.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/codecs/Codec.h"
#include "tests/image/AnimatedFrames.h"
#include "tests/image/web2/DRWebImageTestFixture.h"
#include "tests/platform/graphics/CodecSamples.h"
#include "tests/support/AnimatedWebPFiles.h"

namespace imagetest {
namespace animated_webp_budget {

// A 4800 x 3600 canvas (17.3 megapixels, past even a still picture's budget) on which each
// frame lays a square of its own colour where no other does; the squares stay, none is cleared.
constexpr uint32_t kWidth = 4800, kHeight = 3600, kSide = 480;
const uint32_t kColours[] = {0xffd02020u, 0xff20b040u, 0xff2040d0u, 0xffe0c020u};
constexpr size_t kFrames = std::size(kColours);

uint32_t squareX(size_t i) { return 240 + uint32_t(i) * 1100; }
uint32_t squareY(size_t i) { return 300 + uint32_t(i) * 760; }

// Animations of other bytes (`later` ms more to each delay) are other pictures to the caches.
std::string largeAnimation(uint32_t later = 0) {
  std::vector<testsupport::WebPFrame> frames;
  for (size_t i = 0; i < kFrames; ++i)
    frames.push_back({codec_samples::solidBitmap(kSide, kSide, kColours[i]), squareX(i), squareY(i), true, false,
                      uint32_t(100 + 50 * i) + later});
  return testsupport::animatedWebP(kWidth, kHeight, frames);
}

uint64_t pixelsOf(const Ref<gfx::Image>& frame) {
  return uint64_t(frame->CGImage()->width()) * frame->CGImage()->height();
}

// A still counts as its one frame.
size_t countOf(const Ref<gfx::Image>& image) { return std::max<size_t>(1, frameCount(image)); }

Ref<gfx::Image> frameOf(const Ref<gfx::Image>& image, size_t i) {
  Ref<gfx::Image> frame = frameAt(image, i);
  return frame ? frame : image;
}

// Every frame within `budget` pixels, at the canvas's size in points at the scale the picture
// was given, showing the squares laid so far (each square's middle, in the frame's own pixels)
// and not the later ones.
void expectBoundedFrames(const Ref<gfx::Image>& image, uint64_t budget, size_t frames = kFrames) {
  ASSERT_TRUE(image);
  const double scale = image->pictureScale();
  EXPECT_EQ(image->size(), (gfx::Size{kWidth / scale, kHeight / scale}));
  ASSERT_EQ(countOf(image), frames);
  for (size_t i = 0; i < frames; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    auto frame = frameOf(image, i);
    ASSERT_TRUE(frame && frame->CGImage());
    EXPECT_LE(pixelsOf(frame), budget);
    EXPECT_EQ(frame->size(), image->size());
    const auto& bitmap = *frame->CGImage();
    const double across = double(bitmap.width()) / kWidth, down = double(bitmap.height()) / kHeight;
    for (size_t j = 0; j < kFrames; ++j) {
      const uint32_t shown = bitmap.pixel(size_t((squareX(j) + kSide / 2) * across), size_t((squareY(j) + kSide / 2) * down));
      if (j <= i) {
        EXPECT_EQ(shown, kColours[j]) << "square " << j;
      } else {
        EXPECT_NE(shown, kColours[j]) << "square " << j;
      }
    }
  }
}

class AnimatedWebPBudgetTest : public DRWebImageTest {};

TEST_F(AnimatedWebPBudgetTest, ImagesFromDataKeepEveryFrameWithinTheirBudget) {
  auto data = testsupport::dataOf(largeAnimation());
  // The platform's images: still past what animations may hold, each within its budget.
  for (uint64_t budget : {uint64_t(0), gfx::kDisplayPixelBudget}) {
    SCOPED_TRACE(budget);
    auto image = gfx::Image::imageWithData(data, 2, budget);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pictureScale(), 2);
    expectBoundedFrames(image, budget ? budget : gfx::codecs::kDecodedPixelBudget, countOf(image));
  }
  // The coder's, frames decoded as they are shown, with the delays and loops of the file.
  for (uint64_t budget : {uint64_t(0), gfx::kDisplayPixelBudget}) {
    SCOPED_TRACE(budget);
    auto image = image::DRImage::imageWithData(data, 2, budget);
    expectBoundedFrames(image, budget ? budget : gfx::codecs::kDecodedPixelBudget);
    EXPECT_EQ(image->pictureScale(), 2);
    ASSERT_TRUE(image);
    EXPECT_NEAR(image->animatedImageDurationAtIndex(2), 0.2, 1e-3);
    EXPECT_EQ(image->animatedImageLoopCount(), 0u);
  }
}

TEST_F(AnimatedWebPBudgetTest, BothPipelinesPlayEveryFrameWithinTheirBudgets) {
  auto serve = [&](const std::string& path, std::string body) {
    testsupport::Reply reply;
    reply.contentType = "image/webp";
    reply.body = std::move(body);
    scripted().route(path, reply);
    return fd::URL::URLWithString(scripted().url(path));
  };
  auto& budget = image::WIAnimationBudget::shared();
  const uint64_t limit = budget.limit();
  // Every frame kept at once while they fit what animations may hold, then decoded as shown.
  for (uint64_t room : {limit, uint64_t(0)}) {
    SCOPED_TRACE(room ? "frames kept" : "frames decoded as shown");
    // Animations other tests left in caches may be let go of meanwhile: none counts against
    // the room given, and no room is none whatever they free.
    budget.setLimit(room ? budget.held() + room : 0);
    Ref<gfx::Image> image;
    bool done = false;
    auto manager = makeManager(makeCache(room ? "kept" : "shown"));
    manager->downloadImageWithURL(
        serve(room ? "/kept.webp" : "/shown.webp", largeAnimation(room ? 0 : 1)), 0, nullptr,
        [&](Ref<gfx::Image> i, Ref<fd::Error>, image::WICacheType, bool finished, Ref<fd::URL>) {
          if (!finished) return;
          image = i;
          done = true;
        });
    ASSERT_TRUE(pump([&] { return done; }));
    expectBoundedFrames(image, gfx::kDisplayPixelBudget);
    EXPECT_EQ(image->images().empty(), room == 0);
    image = nullptr;
  }
  budget.setLimit(limit);
  // The second pipeline decodes its animations within the still budget.
  std::vector<DRReport> reports;
  auto manager = makeDRManager(makeDRCache("large"));
  manager->requestImageWithURL(serve("/second.webp", largeAnimation(2)), 0, nullptr, nullptr, collect(reports));
  ASSERT_TRUE(pump([&] { return hasFinal(reports); }));
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().stage, image::DRWebImageStage::Finished);
  expectBoundedFrames(reports.back().image, gfx::codecs::kDecodedPixelBudget);
}

}  // namespace animated_webp_budget
}  // namespace imagetest
