/*
 * Checks progressive downloads in the first pipeline against a scripted server that sends a JPEG
 * in about five chunks, with a pause between each. A callback with finished false and a non-null
 * image is kept as a partial, and the finished call gives the final image. Partials must keep the
 * picture's full pixel size. For a picture past the pixel budget, partials must be reduced in
 * pixels but keep their size in points.
 */
#include <cstdio>
#include <cstdlib>

#include "image/web/WIWebImageManager.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/values/Data.h"
#include "platform/graphics/ImageData.h"
#include "platform/graphics/codecs/Codec.h"
#include "platform/foundation/threads/Thread.h"
#include "tests/image/ImageTestFixture.h"
#include "tests/image/ProgressiveJpeg.h"

namespace imagetest {
namespace {

using namespace image;

// Takes the top byte of the 32-bit pixel value, which the tests read as alpha: 0xFF where a row
// was drawn, 0 where nothing arrived yet.
uint32_t alphaAt(const Ref<gfx::Image>& image, size_t x, size_t y) { return image->CGImage()->pixel(x, y) >> 24; }

class WIProgressiveDownloadTest : public ImagePipelineTest {};

TEST_F(WIProgressiveDownloadTest, PartialImagesHaveTheFullSizeWithTheReceivedRowsAtTheTop) {
  auto baseline = sampleBytes("banner/partial.jpg");
  struct Case {
    const char* path;
    std::string body;
    int width, height;
    // Only a baseline JPEG fills rows top to bottom; a progressive one refines the whole picture
    // at each scan, so its partials skip the top-band check.
    bool rowsFromTheTop;
  };
  std::vector<Case> cases = {{"/baseline.jpg", std::string(baseline.begin(), baseline.end()), 750, 400, true},
                             {"/progressive.jpg", progressiveJPEG(640, 480), 640, 480, false}};
  auto manager = makeManager(makeCache("progressive"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    testsupport::Reply reply;
    reply.contentType = "image/jpeg";
    reply.body = c.body;
    // Gives at most five chunks: a 1000-byte body gets chunks of 201 bytes, four full ones and a
    // last one of 196; the +1 keeps the size above zero.
    reply.chunkSize = c.body.size() / 5 + 1;
    reply.delayBetweenChunks = 0.15;
    scripted().route(c.path, reply);
    int calls = 0;
    bool onMain = true;
    std::vector<Ref<gfx::Image>> partials;
    Ref<gfx::Image> final;
    manager->downloadImageWithURL(fd::URL::URLWithString(scripted().url(c.path)), WIManagerProgressive, nullptr,
                                  [&](Ref<gfx::Image> image, Ref<fd::Error>, WICacheType, bool finished, Ref<fd::URL>) {
                                    onMain = onMain && fd::Thread::isMainThread();
                                    if (finished) {
                                      ++calls;
                                      final = image;
                                    } else if (image) {
                                      partials.push_back(image);
                                    }
                                  });
    ASSERT_TRUE(pump([&] { return calls > 0; }));
    EXPECT_TRUE(onMain);
    ASSERT_TRUE(final);
    EXPECT_EQ(final->pixelSize().width, c.width);
    ASSERT_FALSE(partials.empty());
    bool topOnly = false;
    for (const auto& p : partials) {
      EXPECT_EQ(p->pixelSize().width, c.width);
      EXPECT_EQ(p->pixelSize().height, c.height);
      EXPECT_EQ(p->scale(), 1);
      // A partial shows a top band when a pixel two rows from the top is opaque and one two rows
      // from the bottom is fully transparent.
      if (alphaAt(p, 2, 2) == 0xFF && alphaAt(p, 2, size_t(c.height) - 2) == 0) topOnly = true;
    }
    if (c.rowsFromTheTop) {
      EXPECT_TRUE(topOnly) << "no partial image shows its received rows at the top";
    }
    if (const char* dir = std::getenv("KD_ARTIFACT_DIR")) {
      auto png = gfx::UIImagePNGRepresentation(partials.front());
      // substr(1) drops the leading slash, so "/baseline.jpg" is saved as
      // "wi-partialbaseline.jpg.png".
      std::FILE* f = std::fopen((std::string(dir) + "/wi-partial" + std::string(c.path).substr(1) + ".png").c_str(), "wb");
      if (f && png) std::fwrite(png->bytes(), 1, png->length(), f);
      if (f) std::fclose(f);
    }
  }
}

TEST_F(WIProgressiveDownloadTest, PartialImagesOfAPicturePastThePixelBudgetAreReducedAndKeepTheirSizeInPoints) {
  // 16.8 megapixels: each partial image used to be drawn out to the size the header claims.
  const int W = 4200, H = 4000;
  testsupport::Reply reply;
  reply.contentType = "image/jpeg";
  reply.body = progressiveJPEG(W, H);
  reply.chunkSize = reply.body.size() / 5 + 1;
  reply.delayBetweenChunks = 0.15;
  scripted().route("/large.jpg", reply);
  auto manager = makeManager(makeCache("progressive-large"));
  int calls = 0;
  std::vector<Ref<gfx::Image>> partials;
  Ref<gfx::Image> final;
  manager->downloadImageWithURL(fd::URL::URLWithString(scripted().url("/large.jpg")), WIManagerProgressive, nullptr,
                                [&](Ref<gfx::Image> image, Ref<fd::Error>, WICacheType, bool finished, Ref<fd::URL>) {
                                  if (finished) ++calls, final = image;
                                  else if (image) partials.push_back(image);
                                });
  ASSERT_TRUE(pump([&] { return calls > 0; }));
  ASSERT_TRUE(final);
  ASSERT_FALSE(partials.empty());
  // The final image is appended so it meets the same budget and point-size checks as the partials.
  partials.push_back(final);
  for (const auto& p : partials) {
    const auto pixels = p->pixelSize();
    EXPECT_LT(pixels.width, W);
    EXPECT_LE(uint64_t(pixels.width) * uint64_t(pixels.height), gfx::codecs::kDecodedPixelBudget);
    // Fewer pixels but the same size in points, so a reduced image still lays out at the claimed
    // 4200 × 4000.
    EXPECT_EQ(p->size(), (gfx::Size{double(W), double(H)}));
  }
}

}  // namespace
}  // namespace imagetest
