// Files arriving in many small pieces, a partial image after each, cost about what they cost in
// a few large ones: each image takes again only the rows its update changed, whatever memory it
// is made in, and the source copies only the bytes it has not seen. Work is counted, not timed.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/values/Data.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/codecs/GifStream.h"
#include "tests/platform/graphics/CodecSamples.h"
#include "tests/support/HeapInUse.h"
#include "tests/support/ImageFileBuilders.h"
#include "tests/support/PngRows.h"

namespace arriving_in_pieces_test {

using codec_samples::prefix;
using codec_samples::samePixels;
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

// One image of `width` x `height` at (left, top) on a screen of `screenW` x `screenH` (none
// given when 0), in 256 colours from the photo, index 3 transparent when asked.
struct GifShape {
  uint16_t screenW, screenH, left, top, width, height;
  bool interlaced, transparent;
};

int appendGif(GifFileType* gif, const GifByteType* bytes, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + n);
  return n;
}

GifPixelType indexAt(uint32_t x, uint32_t y) {
  const uint32_t v = photo(x, y);
  return GifPixelType(((v >> 16) & 0xe0) | ((v >> 11) & 0x1c) | ((v >> 6) & 0x03));
}

std::vector<uint8_t> gifFile(const GifShape& s) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, appendGif, &error);
  std::vector<GifColorType> colours(256);
  for (int i = 0; i < 256; ++i) colours[i] = {uint8_t(i & 0xe0), uint8_t((i << 3) & 0xe0), uint8_t((i << 6) & 0xc0)};
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, s.screenW, s.screenH, 8, 0, map);
  if (s.transparent) {
    GraphicsControlBlock control{};
    control.TransparentColor = 3;
    GifByteType extension[4];
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(EGifGCBToExtension(&control, extension)), extension);
  }
  EGifPutImageDesc(gif, s.left, s.top, s.width, s.height, s.interlaced, nullptr);
  // giflib takes an interlaced image's rows in the order of its passes.
  std::vector<uint32_t> order;
  const uint32_t start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
  for (int pass = 0; pass < (s.interlaced ? 4 : 1); ++pass)
    for (uint32_t y = s.interlaced ? start[pass] : 0; y < s.height; y += s.interlaced ? step[pass] : 1) order.push_back(y);
  std::vector<GifPixelType> line(s.width);
  for (uint32_t y : order) {
    for (uint32_t x = 0; x < s.width; ++x) line[x] = indexAt(x, y);
    EGifPutLine(gif, line.data(), s.width);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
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
      {"GIF", gifFile({kW, kH, 0, 0, kW, kH, false, true}), 0},
      {"interlaced GIF past the budget", gifFile({kW, kH, 0, 0, kW, kH, true, false}), past},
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

// A GIF whose LZW data is never cleared: once its table is full, its codes go on at 12 bits
// from the table as it is.
std::vector<uint8_t> gifNeverCleared(uint16_t w, uint16_t h) {
  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0xf7, 0, 0};
  for (int i = 0; i < 256; ++i) out.insert(out.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
  out.insert(out.end(), {0x2c, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0, 8});
  std::map<std::pair<int, int>, int> table;
  int next = 258, bits = 9, string = -1;
  std::vector<uint8_t> codes;
  uint32_t pending = 0, pendingBits = 0;
  auto put = [&](int code) {
    pending |= uint32_t(code) << pendingBits;
    for (pendingBits += bits; pendingBits >= 8; pendingBits -= 8, pending >>= 8) codes.push_back(uint8_t(pending));
  };
  put(256);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const int pixel = indexAt(x, y) & 15;
      if (string < 0) {
        string = pixel;
      } else if (auto found = table.find({string, pixel}); found != table.end()) {
        string = found->second;
      } else {
        put(string);
        if (next < 4096) {
          table[{string, pixel}] = next++;
          if (next > (1 << bits) && bits < 12) ++bits;
        }
        string = pixel;
      }
    }
  put(string);
  put(257);
  if (pendingBits) codes.push_back(uint8_t(pending));
  for (size_t i = 0; i < codes.size(); i += 255) {
    const size_t n = std::min<size_t>(255, codes.size() - i);
    out.push_back(uint8_t(n));
    out.insert(out.end(), codes.begin() + long(i), codes.begin() + long(i + n));
  }
  out.insert(out.end(), {0, 0x3b});
  return out;
}

TEST(ArrivingInPieces, AGrowingGifShowsAtEveryUpdateWhatItsBytesShowEnded) {
  // The first image is decoded as its bytes arrive, no longer from the first byte at every
  // update: what it shows must not tell. The same bytes read whole (by giflib) show the rows
  // the arriving picture shows, and nothing below them but a reduced picture's row of blocks
  // still being summed (every budget here reduces).
  struct Gif {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Gif gifs[] = {
      {"plain", gifFile({kW, kH, 0, 0, kW, kH, false, false})},
      {"interlaced", gifFile({kW, kH, 0, 0, kW, kH, true, true})},
      {"placed inside the screen", gifFile({kW, kH, 17, 23, 150, 100, false, true})},
      {"interlaced, past the screen's edges", gifFile({kW, kH, 190, 130, 120, 90, true, false})},
      {"with a screen of no size", gifFile({0, 0, 5, 7, 150, 100, false, false})},
      {"with a table never cleared", gifNeverCleared(kW, kH)},
  };
  const uint64_t pixels = uint64_t(kW) * kH;
  for (const Gif& gif : gifs)
    for (uint64_t budget : {uint64_t(0), pixels / 9, pixels / 200})
      for (size_t pieces : {20, 150}) {
        SCOPED_TRACE(std::string(gif.name) + ", budget " + std::to_string(budget) + ", " + std::to_string(pieces) +
                     " pieces");
        auto data = fd::Data::create(gif.bytes);
        auto source = ImageSource::createIncremental();
        if (budget) source->setPixelBudget(budget);
        size_t shown = 0;
        for (size_t n : arrivals(gif.bytes.size(), pieces)) {
          if (n == gif.bytes.size()) break;
          SCOPED_TRACE("after " + std::to_string(n) + " bytes");
          source->updateData(prefix(data, n), false);
          auto image = source->createImageAtIndex(0);
          auto ended = ImageSource::createWithData(prefix(data, n));
          if (budget) ended->setPixelBudget(budget);
          auto expected = ended->createImageAtIndex(0);
          ASSERT_EQ(bool(image), bool(expected));
          if (!image) continue;
          ++shown;
          ASSERT_EQ(image->width(), expected->width());
          ASSERT_GE(image->height(), expected->height());
          const size_t rowBytes = image->width() * 4;
          for (size_t y = 0; y < image->height(); ++y) {
            const uint8_t* row = image->bytes() + y * image->bytesPerRow();
            if (y < expected->height()) {
              ASSERT_EQ(std::memcmp(row, expected->bytes() + y * expected->bytesPerRow(), rowBytes), 0) << "row " << y;
            } else if (y > expected->height() || budget == 0) {
              ASSERT_TRUE(std::all_of(row, row + rowBytes, [](uint8_t v) { return v == 0; })) << "row " << y;
            }
          }
        }
        EXPECT_GT(shown, pieces / 3);
      }
}

// Large enough that its partial images are mapped memory of their own, not the heap's.
constexpr uint16_t kLargeW = 1200, kLargeH = 1000;

TEST(ArrivingInPieces, AGrowingGifAtItsOwnSizeIsHeldAsItsColourIndexes) {
  // While the file arrives, what the heap holds beyond the bytes handed over is the source's:
  // the decoder's picture, a byte a pixel as the file has it. A canvas of colours beside the
  // partial images would be four.
  for (const bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "in order");
    const auto bytes = gifFile({kLargeW, kLargeH, 0, 0, kLargeW, kLargeH, interlaced, false});
    auto data = fd::Data::create(bytes);
    auto source = ImageSource::createIncremental();
    const size_t before = testsupport::heapInUse();
    size_t most = 0, shown = 0;
    Ref<gfx::BitmapImage> image;
    for (size_t n : arrivals(bytes.size(), 12)) {
      if (n == bytes.size()) break;
      source->updateData(prefix(data, n), false);
      image = source->createImageAtIndex(0);  // the last one is let go only now, as a view does
      if (image) ++shown;
      const size_t now = testsupport::heapInUse();
      most = std::max(most, now > before ? now - before : 0);
    }
    ASSERT_GT(shown, 5u);
    EXPECT_LT(most, size_t(kLargeW) * kLargeH * 2) << "held " << most << " bytes";
  }
}

TEST(ArrivingInPieces, AGifStreamedToItsEndIsFinishedInTheMemoryOfItsLastPartialImage) {
  // The finished picture takes only the rows its last bytes changed, in the memory the last
  // partial image let go; with every partial image still held, the decoder makes it from its
  // own. Either way it shows what the whole file read at once shows, as a thumbnail too.
  for (const bool interlaced : {false, true})
    for (const bool held : {false, true}) {
      SCOPED_TRACE(std::string(interlaced ? "interlaced" : "in order") + (held ? ", every image held" : ""));
      const auto bytes = gifFile({kLargeW, kLargeH, 0, 0, kLargeW, kLargeH, interlaced, true});
      auto data = fd::Data::create(bytes);
      auto source = ImageSource::createIncremental();
      const uint8_t* lent = nullptr;
      std::vector<Ref<gfx::BitmapImage>> kept;
      for (size_t n : arrivals(bytes.size() - bytes.size() / 100, 12)) {
        source->updateData(prefix(data, n), false);
        auto partial = source->createImageAtIndex(0);
        if (partial) lent = partial->bytes();
        if (held) kept.push_back(partial);
      }
      ASSERT_NE(lent, nullptr);
      const size_t rowsBefore = source->partialRowsWritten();
      source->updateData(data, true);
      auto whole = ImageSource::createWithData(data)->createImageAtIndex(0);
      ASSERT_TRUE(whole);
      auto thumbnail = source->createThumbnailAtIndex(0);
      auto image = source->createImageAtIndex(0);
      ASSERT_TRUE(image && thumbnail);
      EXPECT_TRUE(samePixels(*image, *whole));
      EXPECT_TRUE(samePixels(*thumbnail, *whole));
      EXPECT_EQ(source->createImageAtIndex(0), image);  // kept, as a finished picture is
      if (held) {
        EXPECT_NE(image->bytes(), lent);
        EXPECT_EQ(source->partialRowsWritten(), rowsBefore);
      } else {
        EXPECT_EQ(image->bytes(), lent);
        EXPECT_LT(source->partialRowsWritten() - rowsBefore, size_t(kLargeH) / 4);
      }
    }
}

// Frames of `kW` x `kH` filling the screen, each of the photo shifted `frame` columns.
std::vector<uint8_t> animatedGif(int frames) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, appendGif, &error);
  std::vector<GifColorType> colours(256);
  for (int i = 0; i < 256; ++i) colours[i] = {uint8_t(i & 0xe0), uint8_t((i << 3) & 0xe0), uint8_t((i << 6) & 0xc0)};
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, kW, kH, 8, 0, map);
  std::vector<GifPixelType> line(kW);
  for (int f = 0; f < frames; ++f) {
    GraphicsControlBlock control{};
    control.DelayTime = 10;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(EGifGCBToExtension(&control, extension)), extension);
    EGifPutImageDesc(gif, 0, 0, kW, kH, false, nullptr);
    for (uint32_t y = 0; y < kH; ++y) {
      for (uint32_t x = 0; x < kW; ++x) line[x] = indexAt(x + uint32_t(f), y);
      EGifPutLine(gif, line.data(), kW);
    }
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

TEST(ArrivingInPieces, AGrowingAnimatedGifLetsGoOfItsFirstPictureOnceItsSecondImageIsIn) {
  // The reader of the first image leaves an animation to the whole-file decoder, and its
  // picture with it, as soon as that decoder counts a second frame; the source shows at every
  // update what the same bytes show read whole.
  const auto bytes = animatedGif(3);
  // The second image's descriptor: past the header and colours, the first frame's control and
  // descriptor, its data's sub-blocks, and the second frame's control.
  size_t descriptor = 13 + 768 + 8 + 10 + 1;
  while (descriptor < bytes.size() && bytes[descriptor] != 0) descriptor += size_t(bytes[descriptor]) + 1;
  descriptor += 1 + 8;
  ASSERT_LT(descriptor, bytes.size());
  ASSERT_EQ(bytes[descriptor], 0x2c);
  using State = gfx::codecs::IncrementalDecoder::State;
  auto reader = gfx::codecs::makeIncrementalGifDecoder();
  EXPECT_EQ(reader->feed(bytes.data(), descriptor + 9), State::Done);
  ASSERT_TRUE(reader->canvas());
  EXPECT_EQ(reader->feed(bytes.data(), descriptor + 10), State::Unsupported);

  auto data = fd::Data::create(bytes);
  auto source = ImageSource::createIncremental();
  size_t shown = 0;
  for (size_t n : arrivals(bytes.size(), 40)) {
    SCOPED_TRACE("after " + std::to_string(n) + " bytes");
    source->updateData(prefix(data, n), n == bytes.size());
    auto image = source->createImageAtIndex(0);
    auto expected = ImageSource::createWithData(prefix(data, n))->createImageAtIndex(0);
    ASSERT_EQ(bool(image), bool(expected));
    if (!image) continue;
    ++shown;
    // A growing picture keeps its full height, the rows the bytes do not hold yet clear.
    ASSERT_EQ(image->width(), expected->width());
    ASSERT_GE(image->height(), expected->height());
    const size_t rowBytes = image->width() * 4;
    for (size_t y = 0; y < image->height(); ++y) {
      const uint8_t* row = image->bytes() + y * image->bytesPerRow();
      if (y < expected->height())
        ASSERT_EQ(std::memcmp(row, expected->bytes() + y * expected->bytesPerRow(), rowBytes), 0) << "row " << y;
      else
        ASSERT_TRUE(std::all_of(row, row + rowBytes, [](uint8_t v) { return v == 0; })) << "row " << y;
    }
    EXPECT_EQ(source->count(), ImageSource::createWithData(prefix(data, n))->count());
  }
  EXPECT_GT(shown, 20u);
  EXPECT_EQ(source->count(), 3u);
}

}  // namespace arriving_in_pieces_test
