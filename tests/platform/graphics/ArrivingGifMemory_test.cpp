// A large GIF arriving in pieces, a partial image after each held until the next replaces it
// (as a view holds the picture it shows): the process holds, beyond the bytes, the two
// pictures and what the decoder cannot do without, reduced or at its own size, interlaced or
// not; and what it shows is what the same bytes show read whole, down to the finished picture.
// The memory is the process's resident anonymous memory, read from the system.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/foundation/values/Data.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/codecs/Codec.h"
#include "tests/support/FreshProcess.h"

namespace arriving_gif_memory_test {

using gfx::ImageSource;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KD_ARRIVING_GIF_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KD_ARRIVING_GIF_ASAN 1
#endif

// The process's resident anonymous memory now, in bytes: pages of the program and its libraries
// that the system dropped under memory pressure and reads again are not what it holds. Under the
// address sanitizer its shadow, an eighth of every byte the program touches, is the sanitizer's
// and not counted.
size_t resident() {
  std::ifstream maps("/proc/self/smaps");
  std::string line;
  size_t total = 0;
  bool counted = true;
  while (std::getline(maps, line)) {
    unsigned long long from = 0, to = 0;
    char dash = 0;
    if (std::isxdigit(static_cast<unsigned char>(line[0])) && std::sscanf(line.c_str(), "%llx%c%llx", &from, &dash, &to) == 3 &&
        dash == '-') {
#ifdef KD_ARRIVING_GIF_ASAN
      counted = to <= 0x7fff8000ull || from >= 0x10007fff8000ull;  // x86-64's shadow and its gap
#endif
      continue;
    }
    if (counted && line.rfind("Anonymous:", 0) == 0) total += size_t(std::stoull(line.substr(10))) * 1024;
  }
  return total;
}

// The resident bytes of a picture's pixels: the system may back them with pages larger than
// they need, or not yet all of them.
size_t resident(const gfx::BitmapImage* image) {
  if (!image) return 0;
  static const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const uintptr_t from = reinterpret_cast<uintptr_t>(image->bytes()) / page * page;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(image->bytes()) + image->byteLength() + page - 1) / page * page;
  std::vector<unsigned char> in((to - from) / page);
  if (mincore(reinterpret_cast<void*>(from), to - from, in.data()) != 0) return image->byteLength();
  return size_t(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; })) * page;
}

int appendGif(GifFileType* gif, const GifByteType* bytes, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + n);
  return n;
}

// Shading with grain in 256 colours, a fifth of a byte a pixel or so once compressed, as a
// dithered photo is.
std::vector<uint8_t> photoGif(uint16_t width, uint16_t height, bool interlaced) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, appendGif, &error);
  std::vector<GifColorType> colours(256);
  for (int i = 0; i < 256; ++i) colours[i] = {uint8_t(i & 0xe0), uint8_t((i << 3) & 0xe0), uint8_t((i << 6) & 0xc0)};
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, width, height, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr);
  const uint32_t start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
  std::vector<GifPixelType> line(width);
  for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass)
    for (uint32_t y = interlaced ? start[pass] : 0; y < height; y += interlaced ? step[pass] : 1) {
      for (uint32_t x = 0; x < width; ++x) {
        uint32_t grain = (x * 73856093u) ^ (y * 19349663u);
        grain = (grain ^ (grain >> 13)) * 0x5bd1e995u;
        const uint32_t r = x * 8 / width, g = y * 8 / height, b = ((x + y) / 64) % 4;
        line[x] = GifPixelType((r << 5 | g << 2 | b) ^ ((grain >> 28) & 1 ? 0x24 : 0));
      }
      EGifPutLine(gif, line.data(), width);
    }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

struct Shape {
  const char* name;
  uint16_t width, height;
  bool interlaced;
};

// Past the budget the first two are reduced (to about 2508x1672); the last is at its own size.
const Shape kShapes[] = {
    {"3000x2000 reduced", 3000, 2000, false},
    {"3000x2000 reduced, interlaced", 3000, 2000, true},
    {"2000x2000 at its own size", 2000, 2000, false},
    {"2000x2000 at its own size, interlaced", 2000, 2000, true},
};
constexpr uint64_t kBudget = uint64_t(1) << 22;
constexpr size_t kPieces = 24;

// The lengths the file has arrived at, `pieces` even pieces in all, the last not among them.
std::vector<size_t> arrivals(size_t length, size_t pieces = kPieces) {
  std::vector<size_t> at;
  for (size_t i = 1; i < pieces; ++i) at.push_back(length * i / pieces);
  return at;
}

TEST(ArrivingGifMemory, TheProcessHoldsThePicturesShownAndWhatTheDecoderCannotDoWithout) {
  // The pictures the caller holds at its height are the one shown and the one just made. The
  // decoder's own share: the bytes, the rows arrived since the last partial image, and for an
  // interlaced picture reduced the colour indexes of the rows arrived (a byte a pixel of the
  // file), which its blocks are summed from again as each pass comes. A canvas of colours kept
  // beside the partial images held a whole picture more; the indexes of rows they hold, a
  // byte a pixel more.
  // The count is the whole process's: what cases before this one left on other threads, and
  // what they let go of there while this one runs, would count too. Under the address sanitizer
  // what is freed waits in its quarantine, still resident, and is recycled at times of its own:
  // the count then swung by two megabytes from run to run. Without the quarantine what is freed
  // goes back at once, as it does without the sanitizer.
  const char* options = std::getenv("ASAN_OPTIONS");
  if (testsupport::ranInAFreshProcess("ASAN_OPTIONS='" + std::string(options ? options : "") +
                                      ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0'"))
    return;
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    const std::vector<uint8_t> bytes = photoGif(shape.width, shape.height, shape.interlaced);
    const gfx::codecs::PixelSize made = gfx::codecs::sizeWithinBudget(shape.width, shape.height, kBudget);
    const bool reduced = made.width < shape.width;
    const size_t picture = size_t(made.width) * made.height * 4;
    const size_t needed = shape.interlaced && reduced ? size_t(shape.width) * shape.height : 0;
    // Every piece made before the count starts: copies made on the way would count.
    std::vector<Ref<fd::Data>> pieces;
    for (size_t n : arrivals(bytes.size())) pieces.push_back(fd::Data::create(bytes.data(), n));
    const size_t before = resident();
    size_t most = 0, shown = 0;
    {
      auto source = ImageSource::createIncremental();
      source->setPixelBudget(kBudget);
      Ref<gfx::BitmapImage> image;
      for (const Ref<fd::Data>& piece : pieces) {
        source->updateData(piece, false);
        auto next = source->createImageAtIndex(0);
        if (next) {
          ++shown;
          EXPECT_EQ(next->byteLength(), picture);
        }
        const size_t now = resident(), pictures = resident(image.get()) + resident(next.get());
        most = std::max(most, now > before + pictures ? now - before - pictures : 0);
        image = std::move(next);  // the one shown goes only now
      }
    }
    ASSERT_GT(shown, kPieces / 2);
    // The decoder's own beyond what it cannot do without: the rows arrived since the last
    // picture (a piece's share of them); and three megabytes for its pages given back a
    // megabyte at a time, the source's small allocations and the sanitizer's. A canvas of
    // colours is 16.8 MB here; the indexes of rows the pictures hold, up to 4 MB.
    const size_t rows = reduced ? picture : size_t(shape.width) * shape.height;
    const size_t bound = needed + bytes.size() + rows / kPieces + (size_t(3) << 20);
    EXPECT_LE(most, bound) << "held " << most << " bytes beyond the pictures, of which " << needed
                           << " the indexes needed and " << bytes.size() << " the file";
  }
}

// Whether `image`, made as the file arrived, shows what its first `n` bytes show read whole:
// the rows those show, and nothing below but a reduced picture's row of blocks still being
// summed.
::testing::AssertionResult showsWhatTheBytesShowEnded(const gfx::BitmapImage& image, const std::vector<uint8_t>& bytes,
                                                      size_t n, bool reduced) {
  auto ended = ImageSource::createWithData(fd::Data::create(bytes.data(), n));
  ended->setPixelBudget(kBudget);
  auto expected = ended->createImageAtIndex(0);
  if (!expected) return ::testing::AssertionFailure() << "the bytes read whole show nothing";
  if (image.width() != expected->width() || image.height() < expected->height())
    return ::testing::AssertionFailure() << "another size";
  const size_t rowBytes = image.width() * 4;
  for (size_t y = 0; y < image.height(); ++y) {
    const uint8_t* row = image.bytes() + y * image.bytesPerRow();
    if (y < expected->height() ? std::memcmp(row, expected->bytes() + y * expected->bytesPerRow(), rowBytes) != 0
                               : (y > expected->height() || !reduced) &&
                                     !std::all_of(row, row + rowBytes, [](uint8_t v) { return v == 0; }))
      return ::testing::AssertionFailure() << "row " << y << " differs";
  }
  return ::testing::AssertionSuccess();
}

TEST(ArrivingGifMemory, WhatTheDecoderLetGoOfShowsFromThePartialImages) {
  // Rows the decoder no longer keeps come from the memory of the last partial image: every
  // picture shows what the bytes show read whole, the finished one too, whether it is made in
  // the memory of a partial image let go or, every partial image still held, anew.
  // Reduced and at its own size, the finished picture is made once in the memory let go and
  // once anew.
  for (size_t s = 0; s < std::size(kShapes); ++s) {
    const Shape& shape = kShapes[s];
    const bool holdAll = s % 2 == 1;
    {
      SCOPED_TRACE(std::string(shape.name) + (holdAll ? ", every image held" : ""));
      const std::vector<uint8_t> bytes = photoGif(shape.width, shape.height, shape.interlaced);
      const bool reduced = gfx::codecs::sizeWithinBudget(shape.width, shape.height, kBudget).width < shape.width;
      auto source = ImageSource::createIncremental();
      source->setPixelBudget(kBudget);
      std::vector<Ref<gfx::BitmapImage>> held;
      const std::vector<size_t> at = arrivals(bytes.size(), 12);
      for (size_t i = 0; i < at.size(); ++i) {
        source->updateData(fd::Data::create(bytes.data(), at[i]), false);
        auto image = source->createImageAtIndex(0);
        ASSERT_TRUE(image || i < 2);
        // One of them: each read whole costs the whole picture.
        if (image && i == at.size() * 2 / 3) {
          EXPECT_TRUE(showsWhatTheBytesShowEnded(*image, bytes, at[i], reduced)) << "after " << at[i];
          auto thumbnail = source->createThumbnailAtIndex(0);  // the picture so far made whole
          ASSERT_TRUE(thumbnail && thumbnail->byteLength() == image->byteLength());
          EXPECT_EQ(std::memcmp(thumbnail->bytes(), image->bytes(), image->byteLength()), 0) << "after " << at[i];
        }
        if (holdAll || held.empty()) held.push_back(image);
        else held.back() = image;
      }
      source->updateData(fd::Data::create(bytes), true);
      auto finished = source->createImageAtIndex(0);
      ASSERT_TRUE(finished);
      EXPECT_TRUE(showsWhatTheBytesShowEnded(*finished, bytes, bytes.size(), reduced));
      auto thumbnail = source->createThumbnailAtIndex(0);
      ASSERT_TRUE(thumbnail);
      EXPECT_EQ(std::memcmp(thumbnail->bytes(), finished->bytes(), finished->byteLength()), 0);
    }
  }
}

}  // namespace arriving_gif_memory_test
