// PNGs that end early: judged by the rows their data holds, while a file whose image data is
// whole and cannot fill the rows it claims is refused at once.
#include <gtest/gtest.h>


#include <string>
#include <vector>

#include "platform/foundation/values/Data.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/codecs/Codec.h"
#include "tests/support/ImageFileBuilders.h"
#include "tests/support/PngRows.h"

namespace png_cut_short_test {

using gfx::codecs::Raster;

// The first `rows` rows (clear) of a `side` x `side` RGBA picture, as far as a writer cut off
// there has sent them: no end.
std::vector<uint8_t> firstRows(uint32_t side, uint32_t rows) {
  return testsupport::writePngRows(side, side, [](uint32_t, uint32_t) { return 0u; }, {.level = 9, .rows = rows});
}

std::vector<uint8_t> withoutEnd(std::vector<uint8_t> png) {
  png.resize(png.size() - 12);  // the end chunk
  return png;
}

std::vector<uint8_t> ended(std::vector<uint8_t> png) {
  testsupport::pngChunk(png, "IEND", {});
  return png;
}

std::unique_ptr<gfx::codecs::IncrementalDecoder> fed(const std::vector<uint8_t>& bytes, size_t piece) {
  auto decoder = gfx::codecs::codecFor(gfx::ImageFormat::PNG)->incremental();
  decoder->setPixelBudget(gfx::kDisplayPixelBudget);
  for (size_t n = std::min(piece, bytes.size());; n = std::min(n + piece, bytes.size())) {
    decoder->feed(bytes.data(), n);
    if (n == bytes.size()) break;
  }
  return decoder;
}

TEST(PngCutShort, AFileHoldingNoRowMakesNoCanvasHoweverItEnds) {
  std::vector<uint8_t> endless = withoutEnd(testsupport::lyingPng(16384, 16384));
  // A last chunk claiming more bytes than follow: the file looks cut inside it.
  std::vector<uint8_t> overlong = endless;
  testsupport::putBE32(overlong, 0x7fffffffu);
  overlong.insert(overlong.end(), {'I', 'D', 'A', 'T', 0, 0, 0, 0});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  for (const Case& c : {Case{"cut after its data", endless}, Case{"cut inside a chunk", overlong},
                        Case{"whole", testsupport::lyingPng(16384, 16384)}}) {
    SCOPED_TRACE(c.name);
    auto decoder = gfx::codecs::codecFor(gfx::ImageFormat::PNG)->decoder(c.bytes.data(), c.bytes.size(), true);
    decoder->setPixelBudget(gfx::kDisplayPixelBudget);
    Raster r;
    EXPECT_FALSE(decoder->decode(0, r));
    EXPECT_EQ(r.pixels.capacity(), 0u) << "a canvas was made";
    EXPECT_EQ(fed(c.bytes, 7)->canvas(), nullptr);
    EXPECT_FALSE(gfx::Image::imageWithData(fd::Data::create(c.bytes), 1, gfx::kDisplayPixelBudget));
  }
}

TEST(PngCutShort, AFileCutShortShowsTheRowsItHoldsWhereItsWholeDataWouldBeRefused) {
  // Up to 1,000 rows of a 16384 x 16384 picture (the writer keeps the last few KB it
  // compressed): 60 MB inflated from 57 KB.
  const uint32_t side = 16384;
  const std::vector<uint8_t> cut = firstRows(side, 1000);
  // Ended there, the same data claims far more rows than it can fill.
  auto whole = gfx::ImageSource::createWithData(fd::Data::create(ended(cut)));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status(), gfx::kCGImageStatusInvalidData);

  const auto size = gfx::codecs::sizeWithinBudget(side, side, gfx::kDisplayPixelBudget);
  auto decoder = gfx::codecs::codecFor(gfx::ImageFormat::PNG)->decoder(cut.data(), cut.size(), true);
  decoder->setPixelBudget(gfx::kDisplayPixelBudget);
  Raster r;
  ASSERT_TRUE(decoder->decode(0, r));
  EXPECT_EQ(r.width, size.width);
  EXPECT_GT(r.rows, 0u);
  EXPECT_LE(r.rows, 1000 * size.height / side);
  EXPECT_LE(r.pixels.capacity(), gfx::kDisplayPixelBudget);
  // Fed in pieces, it shows the same rows.
  auto stream = fed(cut, cut.size() / 3 + 1);
  ASSERT_TRUE(stream->canvas());
  EXPECT_EQ(stream->canvas()->rows, r.rows);
  // Shown, those rows keep the width of the picture in points and the height of the rows they reduce.
  auto image = gfx::Image::imageWithData(fd::Data::create(cut), 2, gfx::kDisplayPixelBudget);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->CGImage()->height(), r.rows);
  EXPECT_EQ(image->size(), (gfx::Size{side / 2.0, double(uint64_t(r.rows) * side / size.height) / 2}));
}

}  // namespace png_cut_short_test
