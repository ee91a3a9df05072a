#include "platform/graphics/codecs/WebPCodec.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <utility>

#include "platform/graphics/codecs/PixelRows.h"

namespace gfx::codecs {

namespace {

// Sets `config` to decode into `out`, sized `w` x `h`: the bitstream's own size, or smaller
// for libwebp to scale to as it decodes (averaging, row by row).
bool configure(WebPDecoderConfig& config, Raster& out, uint32_t w, uint32_t h, bool scale) {
  if (!WebPInitDecoderConfig(&config)) return false;
  out.reset(w, h);
  const size_t stride = size_t(w) * 4;
  config.output.colorspace = MODE_bgrA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = reinterpret_cast<uint8_t*>(out.pixels.data());
  config.output.u.RGBA.stride = int(stride);
  config.output.u.RGBA.size = stride * h;
  if (scale) {
    config.options.use_scaling = 1;
    config.options.scaled_width = int(w);
    config.options.scaled_height = int(h);
  }
  return true;
}

// Decodes one WebP bitstream into premultiplied ARGB at `w` x `h` (scaled when `scale`); a
// cut-short stream gives its first rows.
bool decodeStill(const uint8_t* data, size_t size, uint32_t w, uint32_t h, bool scale, Raster& out) {
  WebPDecoderConfig config;
  if (!configure(config, out, w, h, scale)) return false;
  if (WebPDecode(data, size, &config) == VP8_STATUS_OK) {
    out.rows = h;
    return true;
  }
  WebPIDecoder* idec = WebPIDecode(nullptr, 0, &config);
  if (!idec) return false;
  WebPIUpdate(idec, data, size);
  int lastY = 0;
  WebPIDecGetRGB(idec, &lastY, nullptr, nullptr, nullptr);
  WebPIDelete(idec);
  out.rows = uint32_t(std::clamp(lastY, 0, int(h)));
  return out.rows > 0;
}

class WebPDecoder final : public Decoder {
 public:
  WebPDecoder(const uint8_t* d, size_t n) : data_(d), size_(n) {}
  ~WebPDecoder() override {
    if (demux_) WebPDemuxDelete(demux_);
  }

  bool readInfo(ImageInfo& info) override {
    if (!open()) return false;
    uint32_t count = WebPDemuxGetI(demux_, WEBP_FF_FRAME_COUNT);
    uint32_t flags = WebPDemuxGetI(demux_, WEBP_FF_FORMAT_FLAGS);
    info.frames.clear();
    WebPIterator it;
    if (WebPDemuxGetFrame(demux_, 1, &it)) {
      do {
        FrameInfo f;
        f.width = canvasW_;
        f.height = canvasH_;
        if (reduced()) f.decodedWidth = outW_, f.decodedHeight = outH_;
        f.hasAlpha = (flags & ALPHA_FLAG) || it.has_alpha;
        if (animated_) f.delay = it.duration / 1000.0;
        info.frames.push_back(f);
      } while (info.frames.size() < count && WebPDemuxNextFrame(&it));
      WebPDemuxReleaseIterator(&it);
    }
    if (animated_) info.loopCount = int(WebPDemuxGetI(demux_, WEBP_FF_LOOP_COUNT));
    return !info.frames.empty();
  }

  bool decode(size_t index, Raster& out) override {
    if (!open()) return false;
    if (!animated_) {
      // The whole file: the decoder wants the container around an alpha chunk.
      const PixelSize size = sizeWithinBudget(canvasW_, canvasH_, budget_);
      const bool scale = size.width != canvasW_ || size.height != canvasH_;
      return index == 0 && decodeStill(data_, size_, size.width, size.height, scale, out);
    }
    if (index < next_) {
      next_ = 0;
      canvas_.assign(size_t(outW_) * outH_, 0u);
    }
    bool ok = true;
    while (ok && next_ <= index) ok = composeNext();
    if (!ok) return false;
    out.width = outW_;
    out.height = outH_;
    out.rows = lastRows_;
    out.pixels = canvas_;
    return true;
  }

 private:
  bool open() {
    if (demux_) return true;
    if (failed_) return false;
    WebPData d{data_, size_};
    WebPDemuxState state;
    demux_ = WebPDemuxPartial(&d, &state);
    if (!demux_ || state < WEBP_DEMUX_PARSED_HEADER) {
      failed_ = true;
      return false;
    }
    canvasW_ = WebPDemuxGetI(demux_, WEBP_FF_CANVAS_WIDTH);
    canvasH_ = WebPDemuxGetI(demux_, WEBP_FF_CANVAS_HEIGHT);
    animated_ = (WebPDemuxGetI(demux_, WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG) != 0;
    // A still is reduced as it decodes. An animation's frames that do not cover its canvas are
    // decoded at their own size before they are laid on it, reduced or not: its canvas is
    // capped as other formats' pictures are.
    const uint64_t most = animated_ ? kMaxPixels : kMaxDeclaredPixels;
    if (canvasW_ == 0 || canvasH_ == 0 || uint64_t(canvasW_) * canvasH_ > most) {
      failed_ = true;
      return false;
    }
    if (animated_) {
      // A canvas past the pixel budget is composed reduced, as a GIF's screen is: every frame
      // comes out within the budget and no full-size canvas is held.
      const PixelSize out = sizeWithinBudget(canvasW_, canvasH_, budget_);
      outW_ = out.width;
      outH_ = out.height;
      canvas_.assign(size_t(outW_) * outH_, 0u);
      if (reduced()) {
        columnFirst_.resize(size_t(outW_) + 1);
        for (size_t x = 0; x <= outW_; ++x) columnFirst_[x] = uint32_t(uint64_t(x) * canvasW_ / outW_);
        rowFirst_.resize(size_t(outH_) + 1);
        for (size_t y = 0; y <= outH_; ++y) rowFirst_[y] = uint32_t(uint64_t(y) * canvasH_ / outH_);
      }
    }
    return true;
  }

  bool reduced() const { return outW_ != canvasW_ || outH_ != canvasH_; }

  // Applies the previous frame's disposal, then draws frame `next_` (blending as it asks).
  bool composeNext() {
    WebPIterator it;
    if (!WebPDemuxGetFrame(demux_, int(next_) + 1, &it)) return false;
    if (reduced()) {
      const bool ok = it.width > 0 && it.height > 0 && composeReduced(it);
      WebPDemuxReleaseIterator(&it);
      return ok;
    }
    if (next_ > 0 && prevDispose_ == WEBP_MUX_DISPOSE_BACKGROUND) clearRect(prevX_, prevY_, prevW_, prevH_);
    Raster frame;
    uint32_t fw = uint32_t(it.width), fh = uint32_t(it.height);
    bool ok = fw > 0 && fh > 0 && decodeStill(it.fragment.bytes, it.fragment.size, fw, fh, false, frame);
    if (ok) {
      uint32_t x0 = uint32_t(it.x_offset), y0 = uint32_t(it.y_offset);
      const bool blend = it.blend_method != WEBP_MUX_NO_BLEND;
      for (uint32_t y = 0; y < frame.rows && y0 + y < canvasH_; ++y) {
        uint32_t* dst = canvas_.data() + size_t(y0 + y) * canvasW_;
        const uint32_t* src = frame.row(y);
        for (uint32_t x = 0; x < fw && x0 + x < canvasW_; ++x) dst[x0 + x] = blend ? over(src[x], dst[x0 + x]) : src[x];
      }
      lastRows_ = frame.rows == fh ? canvasH_ : std::min(canvasH_, y0 + frame.rows);
      prevDispose_ = it.dispose_method;
      prevX_ = uint32_t(it.x_offset);
      prevY_ = uint32_t(it.y_offset);
      prevW_ = fw;
      prevH_ = fh;
      ++next_;
    }
    WebPDemuxReleaseIterator(&it);
    return ok;
  }

  // Draws frame `it` on the reduced canvas. A frame that covers the canvas is decoded scaled
  // to it by libwebp, as a still is; a smaller one at its own size, each block it touches then
  // taking the frame's pixels over its part and keeping its average over the rest.
  bool composeReduced(const WebPIterator& it) {
    if (next_ > 0 && prevDispose_ == WEBP_MUX_DISPOSE_BACKGROUND) clearReduced(prevX_, prevY_, prevW_, prevH_);
    const uint32_t fw = uint32_t(it.width), fh = uint32_t(it.height);
    const uint32_t x0 = uint32_t(it.x_offset), y0 = uint32_t(it.y_offset);
    const bool blend = it.blend_method != WEBP_MUX_NO_BLEND;
    Raster frame;
    uint32_t sourceRows = 0;  // of the canvas, from the top, the frame has reached
    if (x0 == 0 && y0 == 0 && fw == canvasW_ && fh == canvasH_) {
      if (!decodeStill(it.fragment.bytes, it.fragment.size, outW_, outH_, true, frame)) return false;
      for (uint32_t y = 0; y < frame.rows; ++y) {
        const uint32_t* src = frame.row(y);
        uint32_t* dst = canvas_.data() + size_t(y) * outW_;
        for (uint32_t x = 0; x < outW_; ++x) dst[x] = blend ? over(src[x], dst[x]) : src[x];
      }
      sourceRows = frame.rows == outH_ ? canvasH_ : rowFirst_[frame.rows];
    } else {
      if (!decodeStill(it.fragment.bytes, it.fragment.size, fw, fh, false, frame)) return false;
      layReduced(frame, x0, y0, blend);
      sourceRows = frame.rows == fh ? canvasH_ : std::min(canvasH_, y0 + frame.rows);
    }
    // The output rows whose every source row the frames so far have reached.
    uint32_t rows = 0;
    while (rows < outH_ && rowFirst_[rows + 1] <= sourceRows) ++rows;
    lastRows_ = rows;
    prevDispose_ = it.dispose_method;
    prevX_ = x0;
    prevY_ = y0;
    prevW_ = fw;
    prevH_ = fh;
    ++next_;
    return true;
  }

  // Premultiplied `s` over `d`.
  static uint32_t over(uint32_t s, uint32_t d) {
    if ((s >> 24) == 255) return s;
    if ((s >> 24) == 0) return d;
    const uint32_t inv = 255 - (s >> 24);
    const uint32_t a = (s >> 24) + mulDiv255(d >> 24, inv);
    const uint32_t r = ((s >> 16) & 0xff) + mulDiv255((d >> 16) & 0xff, inv);
    const uint32_t g = ((s >> 8) & 0xff) + mulDiv255((d >> 8) & 0xff, inv);
    const uint32_t b = (s & 0xff) + mulDiv255(d & 0xff, inv);
    return (a << 24) | (r << 16) | (g << 8) | b;
  }

  // The reduced canvas's blocks that [x0, x0 + w) x [y0, y0 + h) of the canvas touches:
  // [*bx0, *bx1) x [*by0, *by1).
  void blocksOf(uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, uint32_t* bx0, uint32_t* bx1, uint32_t* by0,
                uint32_t* by1) const {
    const uint32_t x1 = std::min(canvasW_, x0 + w), y1 = std::min(canvasH_, y0 + h);
    auto blockOf = [](const std::vector<uint32_t>& first, uint32_t v) {
      return uint32_t(std::upper_bound(first.begin(), first.end(), v) - first.begin()) - 1;
    };
    *bx0 = blockOf(columnFirst_, x0);
    *by0 = blockOf(rowFirst_, y0);
    *bx1 = x1 > x0 ? blockOf(columnFirst_, x1 - 1) + 1 : *bx0;
    *by1 = y1 > y0 ? blockOf(rowFirst_, y1 - 1) + 1 : *by0;
  }

  // Lays the decoded rows of a frame at (x0, y0) over the reduced canvas: each block the
  // rows reach takes the average of what they make of it (the frame over the block's average,
  // or the frame alone) over the part they cover, and keeps its own over the rest.
  void layReduced(const Raster& frame, uint32_t x0, uint32_t y0, bool blend) {
    if (frame.rows == 0) return;
    uint32_t bx0, bx1, by0, by1;
    blocksOf(x0, y0, frame.width, frame.rows, &bx0, &bx1, &by0, &by1);
    const uint32_t x1 = std::min(canvasW_, x0 + frame.width), y1 = std::min(canvasH_, y0 + frame.rows);
    std::vector<uint64_t> sums(size_t(bx1 - bx0) * 5);  // four channels, and the alpha the frame leaves
    for (uint32_t by = by0; by < by1; ++by) {
      std::fill(sums.begin(), sums.end(), 0);
      const uint32_t top = std::max(rowFirst_[by], y0), bottom = std::min(rowFirst_[by + 1], y1);
      for (uint32_t y = top; y < bottom; ++y) {
        const uint32_t* src = frame.pixels.data() + size_t(y - y0) * frame.width;
        for (uint32_t bx = bx0; bx < bx1; ++bx) {
          uint64_t* s = &sums[size_t(bx - bx0) * 5];
          const uint32_t left = std::max(columnFirst_[bx], x0), right = std::min(columnFirst_[bx + 1], x1);
          for (uint32_t x = left; x < right; ++x) {
            const uint32_t v = src[x - x0];
            s[0] += v >> 24, s[1] += (v >> 16) & 0xff, s[2] += (v >> 8) & 0xff, s[3] += v & 0xff;
            s[4] += blend ? 255 - (v >> 24) : 0;
          }
        }
      }
      for (uint32_t bx = bx0; bx < bx1; ++bx) {
        const uint64_t* s = &sums[size_t(bx - bx0) * 5];
        const uint64_t area = uint64_t(rowFirst_[by + 1] - rowFirst_[by]) * (columnFirst_[bx + 1] - columnFirst_[bx]);
        const uint64_t covered = uint64_t(bottom - top) *
                                 (std::min(columnFirst_[bx + 1], x1) - std::max(columnFirst_[bx], x0));
        // The block's own average shows through the frame (by its alpha) and beside it.
        const uint64_t through = s[4] + 255 * (area - covered);
        uint32_t& d = canvas_[size_t(by) * outW_ + bx];
        uint32_t out = 0;
        for (int c = 0, shift = 24; c < 4; ++c, shift -= 8) {
          const uint64_t own = (d >> shift) & 0xff;
          out |= uint32_t((s[c] * 255 + own * through + 255 * area / 2) / (255 * area)) << shift;
        }
        d = out;
      }
    }
  }

  // Clears [x0, x0 + w) x [y0, y0 + h) of the canvas on the reduced canvas: a block it covers
  // in part keeps its average over the rest.
  void clearReduced(uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
    uint32_t bx0, bx1, by0, by1;
    blocksOf(x0, y0, w, h, &bx0, &bx1, &by0, &by1);
    const uint32_t x1 = std::min(canvasW_, x0 + w), y1 = std::min(canvasH_, y0 + h);
    for (uint32_t by = by0; by < by1; ++by)
      for (uint32_t bx = bx0; bx < bx1; ++bx) {
        const uint64_t area = uint64_t(rowFirst_[by + 1] - rowFirst_[by]) * (columnFirst_[bx + 1] - columnFirst_[bx]);
        const uint64_t covered = uint64_t(std::min(rowFirst_[by + 1], y1) - std::max(rowFirst_[by], y0)) *
                                 (std::min(columnFirst_[bx + 1], x1) - std::max(columnFirst_[bx], x0));
        uint32_t& d = canvas_[size_t(by) * outW_ + bx];
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8)
          out |= uint32_t((((d >> shift) & 0xff) * (area - covered) + area / 2) / area) << shift;
        d = out;
      }
  }

  void clearRect(uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
    for (uint32_t y = y0; y < std::min(canvasH_, y0 + h); ++y)
      std::fill(canvas_.begin() + long(size_t(y) * canvasW_ + x0),
                canvas_.begin() + long(size_t(y) * canvasW_ + std::min(canvasW_, x0 + w)), 0u);
  }

  const uint8_t* data_;
  size_t size_;
  WebPDemuxer* demux_ = nullptr;
  bool failed_ = false;
  bool animated_ = false;
  uint32_t canvasW_ = 0, canvasH_ = 0;
  uint32_t outW_ = 0, outH_ = 0;  // the canvas as composed: its own size, or reduced
  // Of a reduced canvas: block (x, y) covers columns [columnFirst_[x], columnFirst_[x + 1])
  // and rows [rowFirst_[y], rowFirst_[y + 1]) of the canvas.
  std::vector<uint32_t> columnFirst_, rowFirst_;
  std::vector<uint32_t> canvas_;
  size_t next_ = 0;
  uint32_t lastRows_ = 0;
  WebPMuxAnimDispose prevDispose_ = WEBP_MUX_DISPOSE_NONE;
  uint32_t prevX_ = 0, prevY_ = 0, prevW_ = 0, prevH_ = 0;
};

// A still decoded by libwebp's incremental decoder straight into the canvas. It reads the
// file so far where the caller keeps it (libwebp follows the bytes when they move), so no
// byte is copied, and goes on from where the last update stopped. The decoder is made once
// the header gives the size the canvas needs.
class IncrementalWebPDecoder final : public IncrementalDecoder {
 public:
  ~IncrementalWebPDecoder() override {
    if (idec_) WebPIDelete(idec_);
  }

  State feed(const uint8_t* data, size_t size) override {
    if (state_ != State::Reading || size <= fed_) return state_;
    fed_ = size;
    if (!idec_ && !start(data, size)) return state_;
    // libwebp goes on from where the last update left it: only the bytes after that are read.
    read_ += size - std::exchange(given_, size);
    VP8StatusCode status = WebPIUpdate(idec_, data, size);
    int lastY = 0;
    if (WebPIDecGetRGB(idec_, &lastY, nullptr, nullptr, nullptr))
      canvas_.rows = uint32_t(std::clamp(lastY, 0, int(canvas_.height)));
    if (status == VP8_STATUS_OK) {
      canvas_.rows = canvas_.height;
      state_ = State::Done;
    } else if (status != VP8_STATUS_SUSPENDED) {
      state_ = State::Failed;
    }
    return state_;
  }

  State state() const override { return state_; }
  // libwebp hands out finished rows only, top to bottom: the rows it adds are all that change.
  const Raster* canvas() override { return canvas_.height ? &canvas_ : nullptr; }
  Raster takeCanvas() override { return std::move(canvas_); }
  size_t bytesRead() const override { return read_; }

 private:
  // Reads the features once enough of the header is in; false while it is not (or is bad).
  bool start(const uint8_t* data, size_t size) {
    WebPBitstreamFeatures features;
    VP8StatusCode status = WebPGetFeatures(data, size, &features);
    if (status == VP8_STATUS_NOT_ENOUGH_DATA) return false;
    if (status != VP8_STATUS_OK || features.width <= 0 || features.height <= 0 ||
        uint64_t(features.width) * uint64_t(features.height) > kMaxDeclaredPixels) {
      state_ = State::Failed;
      return false;
    }
    if (features.has_animation) {
      state_ = State::Unsupported;
      return false;
    }
    const uint32_t w = uint32_t(features.width), h = uint32_t(features.height);
    const PixelSize shown = sizeWithinBudget(w, h, budget_);
    if (configure(config_, canvas_, shown.width, shown.height, shown.width != w || shown.height != h))
      idec_ = WebPIDecode(nullptr, 0, &config_);
    if (!idec_) state_ = State::Failed;
    return idec_ != nullptr;
  }

  State state_ = State::Reading;
  size_t fed_ = 0;
  size_t given_ = 0;  // the file's length at the last update of idec_
  size_t read_ = 0;
  WebPIDecoder* idec_ = nullptr;
  WebPDecoderConfig config_;  // idec_ decodes through its options and into its output
  Raster canvas_;
};

// One frame to a WebP bitstream: lossy at the given quality, lossless when none is given.
bool encodeOne(const EncodeFrame& f, WebPMemoryWriter& writer) {
  const Raster& r = *f.raster;
  WebPConfig config;
  const bool lossless = f.quality < 0;
  if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, lossless ? 75.f : float(std::clamp(f.quality, 0.0, 1.0) * 100)))
    return false;
  config.lossless = lossless;
  if (!WebPValidateConfig(&config)) return false;
  WebPPicture pic;
  if (!WebPPictureInit(&pic)) return false;
  pic.width = int(r.width);
  pic.height = int(r.height);
  pic.use_argb = lossless;
  std::vector<uint8_t> rgba(r.pixels.size() * 4);
  premultipliedARGBToRGBA(r.pixels.data(), rgba.data(), r.pixels.size(), false);
  bool ok = WebPPictureImportRGBA(&pic, rgba.data(), int(r.width) * 4);
  if (ok) {
    pic.writer = WebPMemoryWrite;
    pic.custom_ptr = &writer;
    ok = WebPEncode(&config, &pic);
  }
  WebPPictureFree(&pic);
  return ok;
}

}  // namespace

std::unique_ptr<Decoder> makeWebPDecoder(const uint8_t* data, size_t size, bool) {
  return std::make_unique<WebPDecoder>(data, size);
}

std::unique_ptr<IncrementalDecoder> makeIncrementalWebPDecoder() {
  return std::make_unique<IncrementalWebPDecoder>();
}

bool encodeWebP(const std::vector<EncodeFrame>& frames, const EncodeOptions& options, std::vector<uint8_t>& out) {
  if (frames.empty()) return false;
  uint32_t w = 0, h = 0;
  for (const auto& f : frames) {
    if (!f.raster || f.raster->width == 0 || f.raster->height == 0 || f.raster->width > 16383 ||
        f.raster->height > 16383)
      return false;
    w = std::max(w, f.raster->width);
    h = std::max(h, f.raster->height);
  }
  if (frames.size() == 1) {
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    bool ok = encodeOne(frames[0], writer);
    if (ok) out.assign(writer.mem, writer.mem + writer.size);
    WebPMemoryWriterClear(&writer);
    return ok;
  }
  std::vector<WebPMemoryWriter> bitstreams(frames.size());
  for (auto& wr : bitstreams) WebPMemoryWriterInit(&wr);
  bool ok = true;
  for (size_t i = 0; ok && i < frames.size(); ++i) ok = encodeOne(frames[i], bitstreams[i]);
  WebPMux* mux = ok ? WebPMuxNew() : nullptr;
  ok = ok && mux;
  for (size_t i = 0; ok && i < frames.size(); ++i) {
    WebPMuxFrameInfo fi{};
    fi.bitstream.bytes = bitstreams[i].mem;
    fi.bitstream.size = bitstreams[i].size;
    fi.id = WEBP_CHUNK_ANMF;
    fi.duration = int(std::clamp(frames[i].delay, 0.0, 16777.0) * 1000 + 0.5);
    fi.dispose_method = WEBP_MUX_DISPOSE_BACKGROUND;
    fi.blend_method = WEBP_MUX_NO_BLEND;
    ok = WebPMuxPushFrame(mux, &fi, 0) == WEBP_MUX_OK;
  }
  WebPMuxAnimParams params{0, std::clamp(options.loopCount, 0, 65535)};
  ok = ok && WebPMuxSetAnimationParams(mux, &params) == WEBP_MUX_OK &&
       WebPMuxSetCanvasSize(mux, int(w), int(h)) == WEBP_MUX_OK;
  WebPData assembled{nullptr, 0};
  ok = ok && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
  if (ok) out.assign(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  if (mux) WebPMuxDelete(mux);
  for (auto& wr : bitstreams) WebPMemoryWriterClear(&wr);
  return ok;
}

}  // namespace gfx::codecs
