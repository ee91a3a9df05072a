// Progressive JPEGs cut where one of their scans ends (a download cut short there): the picture
// shows every row its scans hold, at the file's size in points, as libjpeg's own reader shows
// the same bytes; cut within the first scan, the rows whose blocks that scan holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

#include <string>
#include <vector>

#include "platform/foundation/values/Data.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/codecs/Codec.h"
#include "tests/platform/graphics/CodecSamples.h"
#include "tests/support/ImageFileBuilders.h"

namespace {

using namespace codec_samples;

struct Scan {
  size_t start, end;  // of its coded data
};

// Each scan's coded data: from its header to the first marker that is neither a restart nor a
// stuffed byte.
std::vector<Scan> scansOf(const std::vector<uint8_t>& jpeg) {
  std::vector<Scan> scans;
  size_t p = 2;
  while (p + 4 <= jpeg.size() && jpeg[p] == 0xff) {
    const uint8_t m = jpeg[p + 1];
    if (m == 0xd9) break;
    p += 2 + (size_t(jpeg[p + 2]) << 8 | jpeg[p + 3]);
    if (m != 0xda) continue;
    const size_t start = p;
    while (p + 1 < jpeg.size() && !(jpeg[p] == 0xff && jpeg[p + 1] != 0 && (jpeg[p + 1] < 0xd0 || jpeg[p + 1] > 0xd7))) ++p;
    scans.push_back({start, p});
  }
  return scans;
}

// A photo's worth of detail: gradients under a fine texture.
uint32_t photo(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  const uint32_t r = x * 255 / w, g = y * 255 / h, b = ((x * 7) ^ (y * 13)) & 0xff;
  return r << 16 | g << 8 | b;
}

void fullChroma(jpeg_compress_struct& c) {
  for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
}

// `cut` as libjpeg alone decodes it at `eighths` / 8 of its size, and as a source within
// `budget` pixels decodes it.
struct Decoded {
  std::vector<uint32_t> plain;
  uint32_t width = 0, height = 0;
  Ref<gfx::BitmapImage> bitmap;
};

Decoded decode(const std::vector<uint8_t>& cut, uint64_t budget, unsigned eighths) {
  Decoded d;
  d.plain = testsupport::plainJpegDecode(cut.data(), cut.size(), eighths, d.width, d.height);
  auto source = gfx::ImageSource::createWithData(fd::Data::create(cut));
  source->setPixelBudget(budget);
  d.bitmap = source->createImageAtIndex(0);
  return d;
}

struct Picture {
  const char* name;
  uint32_t width, height;
  testsupport::JpegSetup setup;
  uint32_t blockRows;  // pixel rows a row of blocks of the first scan holds
  bool everyScan;      // cut after every scan, else after the first only
};

struct Budget {
  uint64_t pixels;
  unsigned eighths;  // libjpeg's scaling that fits it
};

TEST(ProgressiveJpegCut, ACutWhereAScanEndsShowsEveryRowAtTheFilesSizeInPointsAsLibjpegReadsIt) {
  const std::vector<Picture> pictures = {
      {"1600 x 1200 at 4:2:0", 1600, 1200, nullptr, 16, true},
      {"999 x 777 at 4:4:4", 999, 777, fullChroma, 8, true},
      {"4800 x 3600 at 4:2:0", 4800, 3600, nullptr, 16, false},
  };
  for (const Picture& p : pictures) {
    SCOPED_TRACE(p.name);
    const auto file = testsupport::writeJpeg(
        p.width, p.height, true, 85, [&](uint32_t x, uint32_t y) { return photo(x, y, p.width, p.height); }, p.setup);
    const auto scans = scansOf(file);
    ASSERT_GE(scans.size(), 6u);
    std::vector<Budget> budgets = {{gfx::codecs::kDecodedPixelBudget, 8}};
    if (uint64_t(p.width) * p.height > gfx::codecs::kDecodedPixelBudget)
      budgets = {{gfx::codecs::kDecodedPixelBudget, 7}, {gfx::kDisplayPixelBudget, 3}};
    const size_t cuts = p.everyScan ? scans.size() - 1 : 1;  // the last scan's end is the whole file
    for (size_t k = 0; k < cuts; ++k) {
      SCOPED_TRACE("cut after scan " + std::to_string(k + 1));
      const std::vector<uint8_t> cut(file.begin(), file.begin() + long(scans[k].end));
      for (const Budget& b : budgets) {
        SCOPED_TRACE("within " + std::to_string(b.pixels) + " pixels");
        const Decoded d = decode(cut, b.pixels, b.eighths);
        ASSERT_TRUE(d.bitmap);
        ASSERT_EQ(d.bitmap->width(), d.width);
        ASSERT_EQ(d.bitmap->height(), d.height);
        EXPECT_EQ(maxDifference(*d.bitmap, d.plain, d.width), 0);
        auto image = gfx::Image::imageWithData(fd::Data::create(cut), 2, b.pixels);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), (gfx::Size{p.width / 2.0, p.height / 2.0}));
      }
    }
    // Cut within its first scan: the rows of the blocks it holds, as libjpeg shows them, and
    // the part of the picture's height in points they stand for.
    const size_t middle = (scans[0].start + scans[0].end) / 2;
    const std::vector<uint8_t> cut(file.begin(), file.begin() + long(middle));
    const Budget b = budgets.front();
    const Decoded d = decode(cut, b.pixels, b.eighths);
    ASSERT_TRUE(d.bitmap);
    const uint32_t rows = uint32_t(d.bitmap->height());
    EXPECT_GT(rows, d.height / 4);
    EXPECT_LT(rows, d.height * 3 / 4);
    EXPECT_EQ(rows % (p.blockRows * b.eighths / 8), 0u);
    EXPECT_EQ(maxDifference(*d.bitmap, d.plain, d.width), 0);
    auto image = gfx::Image::imageWithData(fd::Data::create(cut), 1, b.pixels);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, p.width);
    EXPECT_EQ(image->size().height, double(uint64_t(p.height) * rows / d.height));
  }
}

// libjpeg's own program on the same bytes: the first scan of a photo, cut right after it.
TEST(ProgressiveJpegCut, TheFirstScanAloneShowsAsDjpegShowsIt) {
  if (!haveTool("djpeg")) GTEST_SKIP() << "djpeg not installed";
  const uint32_t W = 1600, H = 1200;
  const auto file = testsupport::writeJpeg(W, H, true, 85, [](uint32_t x, uint32_t y) { return photo(x, y, W, H); });
  const auto scans = scansOf(file);
  ASSERT_FALSE(scans.empty());
  TempDir dir;
  writeFile(dir.file("cut.jpg"), *fd::Data::create(std::vector<uint8_t>(file.begin(), file.begin() + long(scans[0].end))));
  // djpeg warns that the file ends early, and says so in its exit status.
  ASSERT_TRUE(run("djpeg -pnm -outfile " + dir.file("cut.ppm") + " " + dir.file("cut.jpg") + "; test -s " +
                  dir.file("cut.ppm")));
  auto ppm = readFile(dir.file("cut.ppm"));
  ASSERT_TRUE(ppm && ppm->length() >= size_t(W) * H * 3);
  const uint8_t* rgb = ppm->bytes() + ppm->length() - size_t(W) * H * 3;
  std::vector<uint32_t> reference(size_t(W) * H);
  for (size_t i = 0; i < reference.size(); ++i)
    reference[i] = 0xff000000u | uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
  auto bitmap = gfx::ImageSource::createWithFile(dir.file("cut.jpg"))->createImageAtIndex(0);
  ASSERT_TRUE(bitmap);
  ASSERT_EQ(bitmap->height(), H);
  EXPECT_EQ(maxDifference(*bitmap, reference, W), 0);
}

}  // namespace
