// The second pipeline decodes a picture to be shown as the first one does: within the display
// budget, keeping its size in points, from the network and from its disk level alike; a flat
// picture that claims 16384 x 16384 in a few hundred arithmetic-coded bytes included.
#include <string>
#include <vector>

#include "image/web2/DRImageCache.h"
#include "image/web2/DRWebImageManager.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/threads/RunLoopDriver.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "tests/image/web2/DRWebImageTestFixture.h"
#include "tests/support/ImageFileBuilders.h"

namespace imagetest {
namespace display_budget {

using namespace image;

// Copies encoder output into the string body that a scripted reply takes.
std::string asText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class DRDisplayBudgetTest : public DRWebImageTest {};

TEST_F(DRDisplayBudgetTest, DownloadsAndTheirDiskCopiesAreDecodedWithinTheDisplayBudget) {
  // A 64 × 64 picture of one colour, arithmetic-coded; lyingJpeg later gives it a header claiming
  // 16384 × 16384.
  const auto flat = testsupport::writeJpeg(64, 64, false, 90, [](uint32_t, uint32_t) { return 0x8090a0u; },
                                           testsupport::arithmeticCoding);
  // Checkerboard of 8-pixel squares: x=8, y=0 gives (1 + 0) % 2 = 1, the dark grey; x=0, y=0 gives
  // 0, the light one.
  const auto grey = [](uint32_t x, uint32_t y) { return ((x / 8 + y / 8) % 2 ? 0x404040u : 0xc0c0c0u); };
  struct Case {
    const char* path;
    std::string bytes;
    uint32_t width, height;  // as the file claims
  } cases[] = {
      {"/claim.jpg", asText(testsupport::lyingJpeg(flat, 16384, 16384)), 16384, 16384},
      {"/photo.jpg", asText(testsupport::writeJpeg(4800, 3600, false, 80, grey)), 4800, 3600},
      {"/progressive.jpg", asText(testsupport::writeJpeg(4800, 3600, true, 80, grey)), 4800, 3600},
      // Under the budget: decoded whole.
      {"/small.jpg", asText(testsupport::writeJpeg(1600, 1200, false, 80, grey)), 1600, 1200},
  };
  auto& server = scripted();
  for (const auto& c : cases) {
    testsupport::Reply reply;
    reply.contentType = "image/jpeg";
    reply.body = c.bytes;
    server.route(c.path, reply);
  }
  const double scale = gfx::mainScreenScale();
  auto cache = makeDRCache("display-budget");
  auto manager = makeDRManager(cache);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string url = server.url(c.path);
    // Each case runs once with default options and once with DRWebImageOptionFirstFrameOnly, and
    // both runs meet the same checks.
    for (DRWebImageOptions options : {DRWebImageOptions(0), DRWebImageOptions(DRWebImageOptionFirstFrameOnly)}) {
      SCOPED_TRACE(options);
      // Removing the URL's entry first makes each request a download, so the answer must come from
      // Remote.
      cache->removeImageForKey(fd::String(url));
      std::vector<DRReport> reports;
      manager->requestImageWithURL(fd::URL::URLWithString(url), options, nullptr, nullptr, collect(reports));
      ASSERT_TRUE(pump([&] { return hasFinal(reports); }, 60));
      const auto image = reports.back().image;
      ASSERT_TRUE(image && image->CGImage());
      EXPECT_EQ(reports.back().from, DRWebImageFrom::Remote);
      const uint64_t pixels = uint64_t(image->CGImage()->width()) * image->CGImage()->height();
      EXPECT_LE(pixels, gfx::kDisplayPixelBudget);
      // Only a claimed size within the budget must decode at full width; a larger one only has to
      // fit the budget.
      if (uint64_t(c.width) * c.height <= gfx::kDisplayPixelBudget) {
        EXPECT_EQ(image->CGImage()->width(), c.width);
      }
      // Size in points comes from the claimed pixel size, not the decoded one: at scale 2, 4800 ×
      // 3600 must give 2400 × 1800.
      EXPECT_EQ(image->size(), (gfx::Size{c.width / scale, c.height / scale}));

      // The disk copy is written after the answer. Once it is there, reading it from the disk
      // level alone must give the same pixel and point sizes.
      ASSERT_TRUE(pump([&] { return cache->containsImageForKey(fd::String(url), DRImageCacheTypeDisk); }, 30));
      auto fromDisk = cache->getImageForKey(fd::String(url), DRImageCacheTypeDisk);
      ASSERT_TRUE(fromDisk && fromDisk->CGImage());
      EXPECT_EQ(fromDisk->CGImage()->width(), image->CGImage()->width());
      EXPECT_EQ(fromDisk->CGImage()->height(), image->CGImage()->height());
      EXPECT_EQ(fromDisk->size(), image->size());
    }
  }
}

}  // namespace display_budget
}  // namespace imagetest
