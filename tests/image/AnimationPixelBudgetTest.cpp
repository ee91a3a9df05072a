// Animated pictures keep their frames decoded for as long as they live: frames that would hold
// more pixels than one picture may show the first frame, still, whether the bytes come from a
// file or from a server on 127.0.0.1; animations within the budget keep every frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/web/Image+GIF.h"
#include "image/web/Image+MultiFormat.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/values/Data.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/ImageTypes.h"
#include "tests/image/ImageTestFixture.h"
#include "tests/platform/graphics/CodecSamples.h"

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
// frame, each decoded to the whole canvas.
std::string craftedGif(uint32_t width, uint32_t height, size_t frames) {
  std::string out = "GIF89a";
  put16(out, width);
  put16(out, height);
  out += std::string("\x80\x00\x00", 3);                       // a global table of two colours
  out += std::string("\x00\x00\x00\xff\xff\xff", 6);
  for (size_t i = 0; i < frames; ++i) {
    out += std::string("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);  // 0.1 s
    out += std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
    out += std::string("\x02\x02\x44\x01", 4);                  // one pixel of colour 0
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
      {false, 4096, 4096, 4, true},  // exactly the budget
      {false, 700, 700, 140, false},
      {true, 700, 700, 140, false},
      {false, 700, 700, 1000, false},
      {true, 700, 700, 1000, false},
      {false, 8192, 8192, 2, false},
      {false, 1, 1, 1000, true},
  };
  return all;
}

TEST(AnimationPixelBudgetTest, FramesBeyondOnePicturesPixelsShowTheFirstFrameStill) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(nameOf(c));
    auto data = dataOf(c.webp ? craftedWebP(c.width, c.height, c.frames) : craftedGif(c.width, c.height, c.frames));
    auto source = gfx::ImageSource::createWithData(data);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->count(), c.frames);
    EXPECT_EQ(source->pixelCountOfFrames(), uint64_t(c.width) * c.height * c.frames);
    // The platform decode and the pipeline's (which reads GIFs itself) agree.
    using Decode = Ref<gfx::Image> (*)(const Ref<fd::Data>&);
    for (Decode decode : {Decode(&gfx::Image::imageWithData), Decode(&image::wi_imageWithData)}) {
      auto image = decode(data);
      ASSERT_TRUE(image);
      EXPECT_EQ(image->pixelSize(), (gfx::Size{double(c.width), double(c.height)}));
      EXPECT_EQ(image->images().size(), c.animated ? c.frames : 0u);
      EXPECT_LE(heldPixels(image), gfx::kMaxAnimationPixels);
    }
  }
}

class AnimationFromServerTest : public ImagePipelineTest {};

TEST_F(AnimationFromServerTest, AGIFOfAThousandLargeFramesArrivesAsItsFirstFrame) {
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
    size_t frames;
  };
  for (const Expectation& e : {Expectation{"/frames.gif", 700, 0}, Expectation{"/small.gif", 70, 1000}}) {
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
    EXPECT_EQ(image->images().size(), e.frames);
    EXPECT_LE(heldPixels(image), gfx::kMaxAnimationPixels);
  }
}

}  // namespace animation_budget
}  // namespace imagetest
