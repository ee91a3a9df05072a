// Files arriving in many small pieces, a partial image after each, cost about what they cost in
// a few large ones: each image takes again only the rows its update changed, whatever memory it
// is made in, and the source copies only the bytes it has not seen. Work is counted, not timed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/values/Data.h"
#include "platform/graphics/ImageSource.h"
#include "tests/platform/graphics/CodecSamples.h"
#include "tests/support/ImageFileBuilders.h"
#include "tests/support/PngRows.h"

namespace arriving_in_pieces_test {

using codec_samples::prefix;
using gfx::ImageSource;

constexpr uint32_t kW = 240, kH = 180;

// Shading, edges and grain, so that every pass and scan carries something of every row.
uint32_t photo(uint32_t x, uint32_t y) {
  uint32_t grain = (x * 73856093u) ^ (y * 19349663u);
  grain = (grain ^ (grain >> 13)) * 0x5bd1e995u;
  const uint32_t n = (grain >> 24) % 48;
  const bool edge = ((x + 2 * y) / 19) % 2 == 0;
  const uint32_t r = std::min<uint32_t>(255, x + n), g = std::min<uint32_t>(255, (edge ? 200 : 40) + n / 2),
                 b = std::min<uint32_t>(255, 2 * (y % 100) + n);
  const uint32_t a = 128 + (x * 127) / kW;  // used by the files with alpha
  return a << 24 | r << 16 | g << 8 | b;
}

struct Case {
  const char* name;
  std::vector<uint8_t> bytes;
  uint64_t budget;  // 0: the still budget
};

std::vector<Case> cases() {
  const uint64_t past = uint64_t(kW) * kH / 9;  // a third of each side
  return {
      {"interlaced PNG", testsupport::writePngRows(kW, kH, photo, {.alpha = false, .interlaced = true}), 0},
      {"interlaced PNG with alpha past the budget",
       testsupport::writePngRows(kW, kH, photo, {.alpha = true, .interlaced = true}), past},
      {"progressive JPEG", testsupport::writeJpeg(kW, kH, true, 90, photo), 0},
      // Past even the smallest scaling: the rows are averaged as they come, from the top at each scan.
      {"progressive JPEG past the budget", testsupport::writeJpeg(kW, kH, true, 90, photo), 300},
      {"PNG", testsupport::writePngRows(kW, kH, photo, {.alpha = true}), 0},
      {"JPEG", testsupport::writeJpeg(kW, kH, false, 90, photo), 0},
  };
}

// The lengths the file arrives at: `pieces` pieces of uneven sizes, so that cuts fall anywhere.
std::vector<size_t> arrivals(size_t length, size_t pieces) {
  std::vector<size_t> at;
  const size_t mean = std::max<size_t>(1, length / pieces);
  size_t n = 0;
  for (size_t i = 0; n < length; ++i) {
    n = std::min(length, n + mean / 2 + (i * 7919) % (mean + 1));
    at.push_back(n);
  }
  return at;
}

// Feeds `c` arriving at `at`, a partial image after each update but the last, each kept until
// `kept` later ones are made (a view keeps the one it shows until the next); `seen` gets each.
Ref<ImageSource> feed(const Case& c, const std::vector<size_t>& at, size_t kept,
                      const std::function<void(size_t, const gfx::BitmapImage&)>& seen = nullptr) {
  auto source = ImageSource::createIncremental();
  if (c.budget) source->setPixelBudget(c.budget);
  auto data = fd::Data::create(c.bytes);
  std::deque<Ref<gfx::BitmapImage>> shown;
  for (size_t i = 0; i + 1 < at.size(); ++i) {
    source->updateData(prefix(data, at[i]), false);
    auto image = source->createImageAtIndex(0);
    if (!image) continue;
    if (seen) seen(i, *image);
    shown.push_back(std::move(image));
    while (shown.size() > kept) shown.pop_front();
  }
  return source;
}

TEST(ArrivingInPieces, PartialImagesWriteRowsThatFollowTheFileNotTheNumberOfPieces) {
  // Copying every row into every partial image made the count follow the pieces: four times
  // the rows in four times the pieces. Now an update's image takes the rows it changed: those
  // a decoder going down the picture added, the rows a pass reached (and the few below whose
  // blocks they touch), or every row once a progressive file's scan is in, a handful of times
  // in all; twice over for an image made in the memory of the one before the last.
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    auto more = feed(c, arrivals(c.bytes.size(), 200), 1), fewer = feed(c, arrivals(c.bytes.size(), 50), 1);
    ASSERT_GT(fewer->partialRowsWritten(), 0u);
    EXPECT_LE(more->partialRowsWritten(), 2 * fewer->partialRowsWritten())
        << "in 200 pieces " << more->partialRowsWritten() << " rows, in 50 pieces " << fewer->partialRowsWritten();
  }
}

TEST(ArrivingInPieces, PartialImagesMadeInLentMemoryShowWhatImagesInFreshMemoryShow) {
  // Images kept from none to more than the changes remembered: each later image is made in the
  // memory of one made one, two, five or thirteen images before it. The reference keeps every
  // image, so that each of its own is made in fresh memory, every decoded row copied.
  for (const Case& c : cases()) {
    const std::vector<size_t> at = arrivals(c.bytes.size(), 60);
    std::vector<std::vector<uint8_t>> fresh(at.size());
    feed(c, at, at.size(), [&](size_t i, const gfx::BitmapImage& image) {
      fresh[i].assign(image.bytes(), image.bytes() + image.byteLength());
    });
    for (size_t kept : {size_t(0), size_t(1), size_t(4), size_t(12)}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(kept) + " kept");
      size_t compared = 0;
      feed(c, at, kept, [&](size_t i, const gfx::BitmapImage& image) {
        ++compared;
        ASSERT_EQ(image.byteLength(), fresh[i].size()) << "after " << at[i] << " bytes";
        EXPECT_EQ(std::memcmp(image.bytes(), fresh[i].data(), fresh[i].size()), 0) << "after " << at[i] << " bytes";
      });
      EXPECT_GT(compared, at.size() / 2);
    }
  }
}

TEST(ArrivingInPieces, TheSourceKeepsNothingOfTheBytesHandedToIt) {
  // A download hands over a copy of everything so far, or the buffer it goes on filling: the
  // source copies what is new and keeps neither, so a copy goes when its caller lets it go
  // (not at the next update, the whole file's memory handed back inside it), and the buffer
  // needs no copies at all. Both show the same pictures.
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<size_t> at = arrivals(c.bytes.size(), 40);
    auto data = fd::Data::create(c.bytes);
    auto copies = ImageSource::createIncremental(), growing = ImageSource::createIncremental();
    if (c.budget) copies->setPixelBudget(c.budget), growing->setPixelBudget(c.budget);
    auto buffer = fd::MutableData::create();
    size_t shown = 0;
    for (size_t i = 0; i < at.size(); ++i) {
      SCOPED_TRACE("after " + std::to_string(at[i]) + " bytes");
      const bool last = i + 1 == at.size();
      buffer->appendBytes(c.bytes.data() + buffer->length(), at[i] - buffer->length());
      Ref<fd::Data> copy = prefix(data, at[i]);
      Weak<fd::Data> handed = copy;
      copies->updateData(copy, last);
      copy.reset();
      EXPECT_TRUE(handed.expired());
      growing->updateData(buffer, last);
      EXPECT_EQ(growing->status(), copies->status());
      auto expected = copies->createImageAtIndex(0), image = growing->createImageAtIndex(0);
      ASSERT_EQ(bool(image), bool(expected));
      if (!image) continue;
      ++shown;
      EXPECT_TRUE(codec_samples::samePixels(*image, *expected));
    }
    EXPECT_GT(shown, at.size() / 2);
    Weak<fd::MutableData> handed = buffer;
    buffer.reset();
    EXPECT_TRUE(handed.expired());
  }
}

TEST(ArrivingInPieces, AFileEndingEarlyWhileArrivingShowsWhatItShowsEnded) {
  // A download cut short ends the source with its last bytes: the picture is the one the same
  // bytes give read whole. An interlaced PNG's passes were shown as they arrived, and that was
  // no picture to end with: at full size there was none, reduced the averages of the passes.
  for (const Case& c : cases()) {
    for (size_t tenths : {3, 5, 8, 9}) {
      const size_t cut = c.bytes.size() * tenths / 10;
      SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(cut) + " of " + std::to_string(c.bytes.size()));
      auto data = fd::Data::create(c.bytes);
      auto arriving = ImageSource::createIncremental();
      if (c.budget) arriving->setPixelBudget(c.budget);
      for (size_t n : arrivals(cut, 20)) {
        arriving->updateData(prefix(data, n), n == cut);
        if (n < cut) arriving->createImageAtIndex(0);
      }
      auto ended = ImageSource::createWithData(prefix(data, cut));
      if (c.budget) ended->setPixelBudget(c.budget);
      auto expected = ended->createImageAtIndex(0), image = arriving->createImageAtIndex(0);
      ASSERT_EQ(bool(image), bool(expected));
      if (image) {
        EXPECT_TRUE(codec_samples::samePixels(*image, *expected));
      }
    }
  }
}

}  // namespace arriving_in_pieces_test
