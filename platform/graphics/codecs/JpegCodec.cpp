#include "platform/graphics/codecs/JpegCodec.h"

#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstring>
#include <string>

#include "platform/graphics/codecs/ByteOrder.h"
#include "platform/graphics/codecs/PixelRows.h"
#include "platform/graphics/codecs/RowReducer.h"

static_assert(std::endian::native == std::endian::little, "BGRA output is read as native ARGB words");

namespace gfx::codecs {

namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  // Where the data of a scan first ran out (0: it never did): the scan and the rows of blocks
  // it had whole.
  int dataEndedInScan = 0;
  JDIMENSION dataEndedAtBlockRow = 0;
};

void onError(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }
void onMessage(j_common_ptr) {}
// libjpeg warns when a scan's decoding wants bits where a marker stands: its data ends there,
// and the blocks after are read as zeros.
void onEmit(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (level >= 0 || err->pub.msg_code != JWRN_HIT_MARKER || !cinfo->is_decompressor || err->dataEndedInScan) return;
  const auto* c = reinterpret_cast<j_decompress_ptr>(cinfo);
  err->dataEndedInScan = c->input_scan_number;
  err->dataEndedAtBlockRow = c->input_iMCU_row;
}

// Memory source that suspends at the end of the bytes instead of inventing an end marker, so
// the decoder stops exactly where the data does.
struct MemorySource {
  jpeg_source_mgr pub;
  bool endMarker = false;  // an end marker is due where the bytes end
};
void initSource(j_decompress_ptr) {}
boolean fillInput(j_decompress_ptr) { return FALSE; }
boolean fillWhole(j_decompress_ptr cinfo) {
  static const JOCTET kEnd[] = {0xff, 0xd9};
  auto* src = reinterpret_cast<MemorySource*>(cinfo->src);
  if (!src->endMarker) return FALSE;
  src->endMarker = false;
  src->pub.next_input_byte = kEnd;
  src->pub.bytes_in_buffer = sizeof kEnd;
  return TRUE;
}
void skipInput(j_decompress_ptr cinfo, long n) {
  auto* src = cinfo->src;
  if (n <= 0) return;
  if (size_t(n) > src->bytes_in_buffer) {
    src->next_input_byte += src->bytes_in_buffer;
    src->bytes_in_buffer = 0;
  } else {
    src->next_input_byte += n;
    src->bytes_in_buffer -= size_t(n);
  }
}
boolean resync(j_decompress_ptr cinfo, int desired) { return jpeg_resync_to_restart(cinfo, desired); }
void termSource(j_decompress_ptr) {}

// Where decoded scanlines go: straight into the canvas, or through a reducer when even the
// codec's smallest scaling leaves the picture past the budget.
struct Scanlines {
  Raster* out = nullptr;
  RowReducer reducer;
  std::vector<uint32_t> line;
  bool cmyk = false;
  bool reduce = false;

  // Sizes the canvas for the output the decompressor was set up for.
  void start(const jpeg_decompress_struct& c, uint64_t budget) {
    reduce = uint64_t(c.output_width) * c.output_height > budget;
    if (reduce) {
      const PixelSize size = sizeWithinBudget(c.output_width, c.output_height, budget);
      reducer.start(c.output_width, c.output_height, size.width, size.height, *out);
      line.resize(c.output_width);
    } else {
      out->reset(c.output_width, c.output_height);
    }
    out->cmyk = cmyk;
  }
};

// Reads scanlines until the last (or `last`, when fewer) or until the data runs out, counting
// the canvas rows done in `rows` as it goes: an error that ends the decoding midway keeps the
// rows before it.
void readScanlines(jpeg_decompress_struct& c, Scanlines& sink, uint32_t last = UINT32_MAX) {
  Raster& out = *sink.out;
  if (!sink.reduce) out.rows = c.output_scanline;
  const uint32_t end = std::min<uint32_t>(c.output_height, last);
  while (c.output_scanline < end) {
    uint32_t y = c.output_scanline;
    JDIMENSION got;
    if (sink.cmyk || sink.reduce) {
      // Kept as CMYK; Adobe files store ink inverted.
      JSAMPROW row = reinterpret_cast<JSAMPROW>(sink.reduce ? sink.line.data() : out.row(y));
      got = jpeg_read_scanlines(&c, &row, 1);
      if (got && sink.cmyk && c.saw_Adobe_marker)
        for (uint32_t i = 0; i < c.output_width * 4; ++i) row[i] = uint8_t(255 - row[i]);
      if (got && sink.reduce) sink.reducer.addRow(sink.line.data(), y);
    } else {
      JSAMPROW rows[16];
      uint32_t n = std::min<uint32_t>(16, end - y);
      for (uint32_t i = 0; i < n; ++i) rows[i] = reinterpret_cast<JSAMPROW>(out.row(y + i));
      got = jpeg_read_scanlines(&c, rows, n);
    }
    if (got == 0) break;  // suspended: the data ends here
    if (!sink.reduce) out.rows = c.output_scanline;
  }
}

// The most memory the coefficients of a file of several scans may take. libjpeg keeps every
// coefficient of such a file (two bytes each, for the picture at its own size, whatever size
// it is decoded to) until its last scan is in: a 100-megapixel photo at 4:2:0 takes 300 MB
// and is let in with a quarter to spare; a 16384 x 16384 file at 4:4:4 would take 1.5 GB.
constexpr uint64_t kMaxCoefficientBytes = uint64_t(3) << 27;

// The coefficient memory libjpeg allocates for a file of several scans: each component's
// blocks, rounded up to whole units of its sampling.
uint64_t coefficientBytes(const jpeg_decompress_struct& c) {
  auto roundUp = [](uint64_t v, uint64_t unit) { return unit ? (v + unit - 1) / unit * unit : v; };
  uint64_t blocks = 0;
  for (int i = 0; i < c.num_components; ++i) {
    const jpeg_component_info& k = c.comp_info[i];
    blocks += roundUp(k.width_in_blocks, uint64_t(k.h_samp_factor)) * roundUp(k.height_in_blocks, uint64_t(k.v_samp_factor));
  }
  return blocks * sizeof(JBLOCK);
}

enum class Verdict {
  Decode,  // the canvas may be made
  NotYet,  // the bytes so far cannot fill the picture: a growing file waits, a whole one is refused
  Never,   // no bytes could make this file decodable within the bounds
};

std::string sizeText(const jpeg_decompress_struct& c) {
  return std::to_string(c.image_width) + " x " + std::to_string(c.image_height);
}

// After the header: whether the picture may be decoded at all, and at what size; `why` says
// what refused it. The codec scales by eighths as it decodes: the largest that fits the
// budget is taken.
//
// Every block of a Huffman-coded scan costs at least one bit, so `scanBytes` after the header
// that cannot hold one bit for each block of the first scan cannot fill the picture claimed;
// then no canvas (nor the coefficient memory of a progressive file) is made. Arithmetic coding
// takes a small fraction of a bit for a block like its neighbours, and by its convention data
// that ends early reads as zeros to the end of the scan: no count of bytes tells an honest
// file from a short one there. Such a file of one scan costs no more than its canvas, which
// the budget bounds, and one of several scans no more than the coefficient bound.
Verdict prepareOutput(jpeg_decompress_struct& c, size_t scanBytes, uint64_t budget, std::string& why) {
  if (uint64_t(c.image_width) * c.image_height > kMaxDeclaredPixels) {
    why = "JPEG of " + sizeText(c) + " pixels not decoded: pictures are read up to 16384 x 16384";
    return Verdict::Never;
  }
  if (jpeg_has_multiple_scans(&c) && coefficientBytes(c) > kMaxCoefficientBytes) {
    why = "JPEG of " + sizeText(c) + " pixels in several scans not decoded: its coefficients would take " +
          std::to_string(coefficientBytes(c) >> 20) + " MB, past the " + std::to_string(kMaxCoefficientBytes >> 20) +
          " MB such a file may take";
    return Verdict::Never;
  }
  if (!c.arith_code) {
    uint64_t blocks = 0;
    for (int i = 0; i < c.comps_in_scan; ++i)
      blocks += uint64_t(c.cur_comp_info[i]->width_in_blocks) * c.cur_comp_info[i]->height_in_blocks;
    if (uint64_t(scanBytes) * 8 < blocks) {
      why = "JPEG of " + sizeText(c) + " pixels not decoded: its " + std::to_string(scanBytes) +
            " bytes of data cannot fill the picture its header claims";
      return Verdict::NotYet;
    }
  }
  for (unsigned eighths = 8; eighths >= 1; --eighths) {
    c.scale_num = eighths;
    c.scale_denom = 8;
    jpeg_calc_output_dimensions(&c);
    if (uint64_t(c.output_width) * c.output_height <= budget) break;
  }
  return Verdict::Decode;
}

// For a file of `n` bytes whose first scan's data starts at `p`: where the scan or segment
// that the bytes end in begins, everything before it being whole; `n` when the end marker is
// in, 0 when the bytes end within the first scan. With `partialScans`, bytes that end within
// a scan's data are all kept (`n`): only a segment cut in two is left out.
size_t wholeScansEnd(const uint8_t* d, size_t n, size_t p, bool partialScans) {
  size_t scan = 0;  // the marker of the scan being read; 0 for the first
  for (;;) {
    // Entropy-coded data runs to the first marker that is not a stuffed byte or a restart.
    for (;; ++p) {
      if (p + 1 >= n) return partialScans ? n : scan;
      if (d[p] != 0xff) continue;
      const uint8_t m = d[p + 1];
      if (m == 0 || (m >= 0xd0 && m <= 0xd7)) ++p;
      else if (m != 0xff) break;
    }
    // Tables and other segments up to the next scan's data.
    for (;;) {
      if (p + 2 > n || d[p] != 0xff) return p;
      const uint8_t m = d[p + 1];
      if (m == 0xff) {
        ++p;
        continue;
      }
      if (m == 0xd9) return n;
      if (p + 4 > n) return p;
      const size_t end = p + 2 + be16(d + p + 2);
      if (end > n) return p;
      if (m == 0xda) {
        scan = p;
        p = end;
        break;
      }
      p = end;
    }
  }
}

struct DecodeState {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  MemorySource src;
  Scanlines rows;
};

class JpegDecoder final : public Decoder {
 public:
  JpegDecoder(const uint8_t* d, size_t n) : data_(d), size_(n) {}

  bool readInfo(ImageInfo& info) override;
  DecodeMemory memoryToDecode(size_t index, const ImageInfo& info) override;
  bool decode(size_t index, Raster& out) override {
    if (index != 0) return false;
    out = Raster();
    failure_.clear();
    auto st = std::make_unique<DecodeState>();
    run(*st, out);
    jpeg_destroy_decompress(&st->cinfo);
    return out.height != 0 && out.rows != 0;
  }

 private:
  void run(DecodeState& st, Raster& out);
  const uint8_t* data_;
  size_t size_;
  // From the frame header, for what a decode holds: each component's sampling, and whether
  // the file comes in several scans (progressive, or its components in scans of their own).
  struct Sampling {
    uint8_t h = 1, v = 1;
  };
  std::vector<Sampling> sampling_;
  bool severalScans_ = false;
  bool headerRead_ = false;
};

// Walks the markers up to the first scan: size, components, progressive, orientation, density.
bool JpegDecoder::readInfo(ImageInfo& info) {
  if (size_ < 4 || data_[0] != 0xff || data_[1] != 0xd8) return false;
  FrameInfo f;
  bool haveFrame = false;
  size_t p = 2;
  while (p + 4 <= size_) {
    if (data_[p] != 0xff) return haveFrame && (info.frames = {f}, true);
    uint8_t m = data_[p + 1];
    if (m == 0xff) {
      ++p;
      continue;
    }
    if (m == 0xd8 || (m >= 0xd0 && m <= 0xd7) || m == 0x01) {
      p += 2;
      continue;
    }
    size_t len = be16(data_ + p + 2);
    if (len < 2) break;
    const uint8_t* seg = data_ + p + 4;
    size_t segLen = std::min(len - 2, size_ - (p + 4));
    bool isSof = m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc;
    if (isSof && segLen >= 6) {
      f.height = be16(seg + 1);
      f.width = be16(seg + 3);
      int comps = seg[5];
      info.progressive = m == 0xc2 || m == 0xc6 || m == 0xca || m == 0xce;
      info.model = comps == 1 ? ColorModel::Gray : comps == 4 ? ColorModel::CMYK : ColorModel::RGB;
      info.depth = seg[0];
      haveFrame = f.width != 0 && f.height != 0;
      sampling_.clear();
      for (int i = 0; i < comps && segLen >= size_t(6 + 3 * i + 3); ++i) {
        const uint8_t factors = seg[6 + 3 * i + 1];
        sampling_.push_back({uint8_t(std::max(1, factors >> 4)), uint8_t(std::max(1, factors & 15))});
      }
      severalScans_ = info.progressive;
    } else if (m == 0xe1 && segLen > 6 && std::memcmp(seg, "Exif\0\0", 6) == 0) {
      int o = exifOrientation(seg + 6, segLen - 6);
      if (o) f.orientation = o;
    } else if (m == 0xe0 && segLen >= 12 && std::memcmp(seg, "JFIF\0", 5) == 0) {
      int unit = seg[7];
      double x = be16(seg + 8), y = be16(seg + 10);
      if (unit == 1) info.dpiX = x, info.dpiY = y;
      if (unit == 2) info.dpiX = x * 2.54, info.dpiY = y * 2.54;
    } else if (m == 0xda) {
      // A first scan of fewer components than the frame's leaves the rest to scans after it.
      if (segLen >= 1 && seg[0] < sampling_.size()) severalScans_ = true;
      break;
    }
    p += 2 + len;
  }
  if (!haveFrame) return false;
  info.frames = {f};
  headerRead_ = true;
  return true;
}

// Measured with the process's heap at a decode's height, libjpeg holds little beside the
// picture it makes (a few rows of samples) for a file of one scan; one of several scans holds
// every coefficient of the file at its own size as well, whatever size it is decoded to.
DecodeMemory JpegDecoder::memoryToDecode(size_t index, const ImageInfo& info) {
  ImageInfo read;
  if (!headerRead_ && !readInfo(read)) return Decoder::memoryToDecode(index, info);
  if (index != 0 || info.frames.empty()) return {};
  const uint32_t width = info.frames[0].width, height = info.frames[0].height;
  const uint64_t pixels = uint64_t(width) * height;
  // The size prepareOutput chooses: the largest eighth within the budget, the smallest
  // reduced further row by row where even that is past it.
  uint64_t w = 0, h = 0;
  for (unsigned eighths = 8; eighths >= 1; --eighths) {
    w = (uint64_t(width) * eighths + 7) / 8, h = (uint64_t(height) * eighths + 7) / 8;
    if (w * h <= budget_) break;
  }
  DecodeMemory memory;
  if (w * h <= budget_) {
    memory.picture = w * h * 4;
  } else {
    const PixelSize size = sizeWithinBudget(uint32_t(w), uint32_t(h), budget_);
    memory.picture = uint64_t(size.width) * size.height * 4;
    memory.buffers = w * 4 + uint64_t(size.width) * 4 * sizeof(uint64_t);  // a row, and the sums of the reducer
  }
  if (severalScans_ && !sampling_.empty()) {
    uint32_t hMax = 1, vMax = 1;
    for (const Sampling& k : sampling_) hMax = std::max<uint32_t>(hMax, k.h), vMax = std::max<uint32_t>(vMax, k.v);
    auto roundUp = [](uint64_t v, uint64_t unit) { return (v + unit - 1) / unit * unit; };
    uint64_t blocks = 0;
    for (const Sampling& k : sampling_) {
      const uint64_t across = (uint64_t(width) * k.h + hMax * 8 - 1) / (hMax * 8);
      const uint64_t down = (uint64_t(height) * k.v + vMax * 8 - 1) / (vMax * 8);
      blocks += roundUp(across, k.h) * roundUp(down, k.v);
    }
    const uint64_t coefficients = blocks * sizeof(JBLOCK);
    // A file the codec refuses makes nothing: it need not wait for room it will not take.
    if (coefficients > kMaxCoefficientBytes) return {};
    memory.buffers += coefficients;
  }
  if (pixels > kMaxDeclaredPixels) return {};
  return memory;
}

void JpegDecoder::run(DecodeState& st, Raster& out) {
  auto& c = st.cinfo;
  c.err = jpeg_std_error(&st.err.pub);
  st.err.pub.error_exit = onError;
  st.err.pub.output_message = onMessage;
  st.err.pub.emit_message = onEmit;
  jpeg_create_decompress(&c);
  st.src.pub.init_source = initSource;
  st.src.pub.fill_input_buffer = fillWhole;
  st.src.pub.skip_input_data = skipInput;
  st.src.pub.resync_to_restart = resync;
  st.src.pub.term_source = termSource;
  st.src.pub.next_input_byte = data_;
  st.src.pub.bytes_in_buffer = size_;
  c.src = &st.src.pub;
  if (setjmp(st.err.jump)) return;  // out keeps the rows decoded before the error
  if (jpeg_read_header(&c, TRUE) != JPEG_HEADER_OK) return;
  if (prepareOutput(c, st.src.pub.bytes_in_buffer, budget_, failure_) != Verdict::Decode) return;
  const bool cmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
  if (cmyk) {
    c.out_color_space = JCS_CMYK;
  } else {
    // Little-endian BGRA bytes are native ARGB32 words.
    c.out_color_space = JCS_EXT_BGRA;
  }
  const bool progressive = jpeg_has_multiple_scans(&c);
  c.buffered_image = progressive;
  if (progressive && c.arith_code) {
    // Arithmetic decoding cannot stop where the bytes end (it fails there, keeping nothing
    // of the scans): a file cut short is read up to the scan the cut falls in and ended
    // there, so that the scans before it show.
    const size_t at = size_ - st.src.pub.bytes_in_buffer;
    const size_t end = wholeScansEnd(data_, size_, at, false);
    if (end > at && end < size_) {
      st.src.pub.bytes_in_buffer = end - at;
      st.src.endMarker = true;
    }
  } else if (progressive) {
    // A file cut short is ended with a marker of ours where its bytes end (before a segment
    // cut in two), as libjpeg's own reader ends one: the scan being read then shows as far as
    // its data goes. Left waiting for more, libjpeg would hold back the rows of blocks near
    // where the data ends, leaving a first scan that arrived whole short of its last two.
    const size_t at = size_ - st.src.pub.bytes_in_buffer;
    const size_t end = wholeScansEnd(data_, size_, at, true);
    if (end > at) st.src.pub.bytes_in_buffer = end - at;
    st.src.endMarker = true;
  }
  if (!jpeg_start_decompress(&c)) return;
  st.rows.out = &out;
  st.rows.cmyk = cmyk;
  st.rows.start(c, budget_);
  if (!progressive) {
    readScanlines(c, st.rows);
    return;
  }
  // Take in all the scans there are, then show the last one: a file of Huffman-coded scans cut
  // short has been ended with a marker of ours, so it shows as far as its data goes; a first
  // scan cut short shows the rows whose blocks it holds.
  while (!jpeg_input_complete(&c))
    if (jpeg_consume_input(&c) == JPEG_SUSPENDED) break;
  int scan = c.input_scan_number;
  if (!jpeg_input_complete(&c) && scan > 1) --scan;
  uint32_t shown = UINT32_MAX;
  if (st.err.dataEndedInScan == 1) {
#if JPEG_LIB_VERSION >= 70
    const uint32_t rowsPerBlockRow = uint32_t(c.max_v_samp_factor * c.min_DCT_v_scaled_size);
#else
    const uint32_t rowsPerBlockRow = uint32_t(c.max_v_samp_factor * c.min_DCT_scaled_size);
#endif
    shown = st.err.dataEndedAtBlockRow * rowsPerBlockRow;
  }
  jpeg_start_output(&c, scan);
  readScanlines(c, st.rows, shown);
}

// libjpeg kept across pieces with a suspending source over the bytes not yet consumed: each
// piece resumes where the data ran out. A baseline file adds rows as they come; a progressive
// one takes in its scans and renders the last complete scan when the canvas is asked for.
struct IncrementalSource {
  jpeg_source_mgr pub;
  size_t pendingSkip = 0;  // skipped bytes that had not arrived yet
};

void skipIncremental(j_decompress_ptr cinfo, long n) {
  auto* src = reinterpret_cast<IncrementalSource*>(cinfo->src);
  if (n <= 0) return;
  if (size_t(n) > src->pub.bytes_in_buffer) {
    src->pendingSkip += size_t(n) - src->pub.bytes_in_buffer;
    src->pub.next_input_byte += src->pub.bytes_in_buffer;
    src->pub.bytes_in_buffer = 0;
  } else {
    src->pub.next_input_byte += n;
    src->pub.bytes_in_buffer -= size_t(n);
  }
}

struct IncrementalState {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  IncrementalSource src;
};

class IncrementalJpegDecoder final : public IncrementalDecoder {
 public:
  IncrementalJpegDecoder() : st_(std::make_unique<IncrementalState>()) {
    auto& c = st_->cinfo;
    c.err = jpeg_std_error(&st_->err.pub);
    st_->err.pub.error_exit = onError;
    st_->err.pub.output_message = onMessage;
    jpeg_create_decompress(&c);
    auto& src = st_->src.pub;
    src.init_source = initSource;
    src.fill_input_buffer = fillInput;
    src.skip_input_data = skipIncremental;
    src.resync_to_restart = resync;
    src.term_source = termSource;
    src.next_input_byte = nullptr;
    src.bytes_in_buffer = 0;
    c.src = &src;
  }
  ~IncrementalJpegDecoder() override { jpeg_destroy_decompress(&st_->cinfo); }

  State feed(const uint8_t* data, size_t size) override {
    if (state_ != State::Reading || size <= fed_) return state_;
    auto& src = st_->src;
    // libjpeg resumes at the start of whatever unit it could not finish, kept as an offset in
    // the file: the caller's bytes may have moved since. Bytes it skipped past the end of
    // what it had are dropped from what follows.
    size_t next = next_;
    if (src.pendingSkip) {
      const size_t skip = std::min(src.pendingSkip, size - next);
      next += skip;
      src.pendingSkip -= skip;
    }
    fed_ = size;
    endMarkerIn_ = size >= 2 && data[size - 2] == 0xff && data[size - 1] == 0xd9;
    src.pub.next_input_byte = data + next;
    src.pub.bytes_in_buffer = size - next;
    if (!advance()) state_ = State::Failed;
    const size_t consumed = size_t(src.pub.next_input_byte - data);
    read_ += consumed - next_;
    next_ = consumed;
    src.pub.next_input_byte = nullptr;
    src.pub.bytes_in_buffer = 0;
    return state_;
  }

  State state() const override { return state_; }

  const Raster* canvas() override {
    if (canvas_.height == 0) return nullptr;
    if (state_ == State::Reading && phase_ == Phase::Scans && !render()) state_ = State::Failed;
    return &canvas_;
  }

  Raster takeCanvas() override { return std::move(canvas_); }
  size_t bytesRead() const override { return read_; }

 private:
  enum class Phase { Header, Start, Rows, Scans, Finish, End };

  // Runs as far as the bytes allow; false on an error (the rows decoded before it stay).
  bool advance() {
    auto& c = st_->cinfo;
    if (setjmp(st_->err.jump)) return false;
    for (;;) {
      switch (phase_) {
        case Phase::Header: {
          int r = jpeg_read_header(&c, TRUE);
          if (r == JPEG_SUSPENDED) return true;
          if (r != JPEG_HEADER_OK) return false;
          cmyk_ = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
          // Little-endian BGRA bytes are native ARGB32 words.
          c.out_color_space = cmyk_ ? JCS_CMYK : JCS_EXT_BGRA;
          c.buffered_image = jpeg_has_multiple_scans(&c);
          phase_ = Phase::Start;
          break;
        }
        case Phase::Start:
          // Nothing is made before the bytes so far could fill the first scan: a file that
          // claims more than its data holds waits here, and fails when it ends.
          if (!sized_) {
            std::string why;
            const Verdict verdict = prepareOutput(c, st_->src.pub.bytes_in_buffer, budget_, why);
            if (verdict == Verdict::Never) return false;
            if (verdict == Verdict::NotYet) return true;
            sized_ = true;
          }
          // Arithmetic decoding cannot stop where the bytes end and go on with more: its
          // rows are decoded once the whole file (its end marker) is in.
          if (c.arith_code && !endMarkerIn_) return true;
          if (!jpeg_start_decompress(&c)) return true;
          rows_.out = &canvas_;
          rows_.cmyk = cmyk_;
          rows_.start(c, budget_);
          phase_ = c.buffered_image ? Phase::Scans : Phase::Rows;
          break;
        case Phase::Rows:
          readScanlines(c, rows_);
          if (c.output_scanline < c.output_height) return true;
          phase_ = Phase::Finish;
          break;
        case Phase::Scans:
          while (!jpeg_input_complete(&c)) {
            int r = jpeg_consume_input(&c);
            if (r == JPEG_SUSPENDED) return true;
            if (r == JPEG_REACHED_EOI) break;
          }
          // Every scan is in: the last one is the picture.
          jpeg_start_output(&c, c.input_scan_number);
          restartRows();
          readScanlines(c, rows_);
          jpeg_finish_output(&c);
          phase_ = Phase::Finish;
          break;
        case Phase::Finish:
          if (!jpeg_finish_decompress(&c)) return true;
          phase_ = Phase::End;
          break;
        case Phase::End:
          canvas_.rows = canvas_.height;
          state_ = State::Done;
          return true;
      }
    }
  }

  // Shows the last scan that is wholly in, when it is newer than the one shown.
  bool render() {
    auto& c = st_->cinfo;
    if (setjmp(st_->err.jump)) return false;
    int scan = c.input_scan_number - 1;
    if (scan < 1 || scan <= shownScan_) return true;
    if (!jpeg_start_output(&c, scan)) return true;
    restartRows();
    readScanlines(c, rows_);
    jpeg_finish_output(&c);
    shownScan_ = scan;
    return true;
  }

  // Each rendering of a progressive file's scans goes over the rows from the top again: every
  // row may change, and only then.
  void restartRows() {
    if (rows_.reduce) rows_.start(st_->cinfo, budget_);
    remadeAll();
  }

  std::unique_ptr<IncrementalState> st_;
  size_t fed_ = 0;
  size_t next_ = 0;  // the offset libjpeg goes on from
  // Bytes libjpeg consumed (or skipped); a unit it backs up to finish later counts once.
  size_t read_ = 0;
  Phase phase_ = Phase::Header;
  State state_ = State::Reading;
  Raster canvas_;
  Scanlines rows_;
  bool cmyk_ = false;
  bool sized_ = false;
  bool endMarkerIn_ = false;  // the bytes fed so far end with the file's end marker
  int shownScan_ = 0;
};

// Memory destination.
struct VectorDestination {
  jpeg_destination_mgr pub;
  std::vector<uint8_t>* out;
  uint8_t buffer[16384];
};
void initDest(j_compress_ptr c) {
  auto* d = reinterpret_cast<VectorDestination*>(c->dest);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = sizeof d->buffer;
}
boolean emptyDest(j_compress_ptr c) {
  auto* d = reinterpret_cast<VectorDestination*>(c->dest);
  d->out->insert(d->out->end(), d->buffer, d->buffer + sizeof d->buffer);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = sizeof d->buffer;
  return TRUE;
}
void termDest(j_compress_ptr c) {
  auto* d = reinterpret_cast<VectorDestination*>(c->dest);
  d->out->insert(d->out->end(), d->buffer, d->buffer + (sizeof d->buffer - d->pub.free_in_buffer));
}

struct EncodeState {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  VectorDestination dest;
};

}  // namespace

int exifOrientation(const uint8_t* t, size_t n) {
  if (n < 8) return 0;
  bool le;
  if (std::memcmp(t, "II*\0", 4) == 0) le = true;
  else if (std::memcmp(t, "MM\0*", 4) == 0) le = false;
  else return 0;
  auto u16 = [&](size_t o) -> uint32_t { return le ? t[o] | (t[o + 1] << 8) : (t[o] << 8) | t[o + 1]; };
  auto u32 = [&](size_t o) -> uint32_t { return le ? u16(o) | (u16(o + 2) << 16) : (u16(o) << 16) | u16(o + 2); };
  size_t ifd = u32(4);
  if (ifd > n - 2) return 0;
  size_t count = u16(ifd);
  for (size_t i = 0; i < count; ++i) {
    size_t e = ifd + 2 + i * 12;
    if (e + 12 > n) return 0;
    if (u16(e) == 0x0112) {
      uint32_t v = u16(e + 8);
      return v >= 1 && v <= 8 ? int(v) : 0;
    }
  }
  return 0;
}

std::unique_ptr<Decoder> makeJpegDecoder(const uint8_t* data, size_t size, bool) {
  return std::make_unique<JpegDecoder>(data, size);
}

namespace {

// Kept apart so that nothing live in the caller is touched by the error longjmp.
bool compress(EncodeState& st, const Raster& r, int quality) {
  auto& c = st.cinfo;
  if (setjmp(st.err.jump)) return false;
  c.image_width = r.width;
  c.image_height = r.height;
  c.input_components = 4;
  c.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(r.pixels.data()) + size_t(c.next_scanline) * r.width);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  return true;
}

}  // namespace

std::unique_ptr<IncrementalDecoder> makeIncrementalJpegDecoder() { return std::make_unique<IncrementalJpegDecoder>(); }

bool encodeJpeg(const std::vector<EncodeFrame>& frames, const EncodeOptions&, std::vector<uint8_t>& out) {
  if (frames.empty() || !frames[0].raster || frames[0].raster->width == 0 || frames[0].raster->height == 0)
    return false;
  const Raster& r = *frames[0].raster;
  if (r.width > 65500 || r.height > 65500) return false;
  double q = frames[0].quality < 0 ? 0.9 : std::clamp(frames[0].quality, 0.0, 1.0);
  auto st = std::make_unique<EncodeState>();
  auto& c = st->cinfo;
  c.err = jpeg_std_error(&st->err.pub);
  st->err.pub.error_exit = onError;
  st->err.pub.output_message = onMessage;
  jpeg_create_compress(&c);
  st->dest.out = &out;
  st->dest.pub.init_destination = initDest;
  st->dest.pub.empty_output_buffer = emptyDest;
  st->dest.pub.term_destination = termDest;
  c.dest = &st->dest.pub;
  bool ok = compress(*st, r, std::max(1, int(q * 100 + 0.5)));
  jpeg_destroy_compress(&c);
  return ok;
}

}  // namespace gfx::codecs
