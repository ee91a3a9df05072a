#pragma once
// Animated WebPs assembled chunk by chunk around stills the platform encodes: frames of any
// size at any (even) place on the canvas, blended over it or not, disposed or not, which the
// platform's own encoder, whose frames all cover the canvas, never writes.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/values/Data.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageTypes.h"

namespace testsupport {

struct WebPFrame {
  Ref<gfx::BitmapImage> pixels;  // encoded losslessly
  uint32_t x = 0, y = 0;         // even: the file keeps half of each
  bool blend = false;            // over the canvas, else in place of it
  bool dispose = false;          // cleared once the next frame comes
  uint32_t durationMs = 100;
};

namespace webp_files {

inline void putLE(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xff);
}

inline std::string chunk(const char* fourcc, const std::string& body) {
  std::string out(fourcc, 4);
  putLE(out, uint32_t(body.size()), 4);
  out += body;
  if (body.size() % 2) out += '\0';
  return out;
}

// The image chunks (and alpha chunk) of a still the platform encodes losslessly.
inline std::string imageChunks(const Ref<gfx::BitmapImage>& bitmap) {
  auto out = fd::MutableData::create();
  auto dest = gfx::ImageDestination::createWithData(out, gfx::kUTTypeWebP, 1);
  dest->addImage(bitmap, nullptr);
  if (!dest->finalize()) return {};
  const std::string file(reinterpret_cast<const char*>(out->bytes()), out->length());
  std::string chunks;
  for (size_t at = 12; at + 8 <= file.size();) {
    const std::string fourcc = file.substr(at, 4);
    const uint32_t size = uint32_t(uint8_t(file[at + 4])) | uint32_t(uint8_t(file[at + 5])) << 8 |
                          uint32_t(uint8_t(file[at + 6])) << 16 | uint32_t(uint8_t(file[at + 7])) << 24;
    const size_t whole = 8 + size_t(size) + (size % 2);
    if (fourcc == "VP8 " || fourcc == "VP8L" || fourcc == "ALPH") chunks += file.substr(at, whole);
    at += whole;
  }
  return chunks;
}

}  // namespace webp_files

/// An animated WebP of `frames` on a `width` x `height` canvas, looping forever.
inline std::string animatedWebP(uint32_t width, uint32_t height, const std::vector<WebPFrame>& frames) {
  using namespace webp_files;
  std::string header;
  header += '\x12';  // animation, alpha
  header += std::string(3, '\0');
  putLE(header, width - 1, 3);
  putLE(header, height - 1, 3);
  std::string anim(4, '\0');  // background colour
  putLE(anim, 0, 2);          // loop count
  std::string body = "WEBP" + chunk("VP8X", header) + chunk("ANIM", anim);
  for (const WebPFrame& f : frames) {
    std::string frame;
    putLE(frame, f.x / 2, 3);
    putLE(frame, f.y / 2, 3);
    putLE(frame, uint32_t(f.pixels->width()) - 1, 3);
    putLE(frame, uint32_t(f.pixels->height()) - 1, 3);
    putLE(frame, f.durationMs, 3);
    frame += char((f.blend ? 0 : 2) | (f.dispose ? 1 : 0));
    body += chunk("ANMF", frame + imageChunks(f.pixels));
  }
  std::string out = "RIFF";
  putLE(out, uint32_t(body.size()), 4);
  return out + body;
}

inline Ref<fd::Data> dataOf(const std::string& bytes) { return fd::Data::create(bytes.data(), bytes.size()); }

}  // namespace testsupport
