#include "platform/graphics/codecs/GifStream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/graphics/codecs/ByteOrder.h"

namespace gfx::codecs {

namespace {

// An image's colour indexes in memory of their own, written in the order they arrive: the
// pages of rows a picture of colours holds already go back to the system a batch at a time, so
// that the picture is never held whole in both forms. Pages of rows still to come are never
// touched.
class PageMemory {
 public:
  PageMemory() = default;
  PageMemory(const PageMemory&) = delete;
  PageMemory& operator=(const PageMemory&) = delete;
  ~PageMemory() { reset(); }

  explicit operator bool() const { return bytes_ != nullptr; }
  uint8_t* get() const { return bytes_; }

  bool allocate(size_t size) {
    reset();
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    bytes_ = static_cast<uint8_t*>(p);
    size_ = size;
    return true;
  }

  // The bytes before `end` are read no more: their whole pages go back, a batch at a time.
  void giveBack(size_t end) {
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t upTo = std::min(end, size_) / page * page;
    if (upTo < givenBack_ + (size_t(1) << 20) && upTo < size_ / page * page) return;
    if (upTo > givenBack_) madvise(bytes_ + givenBack_, upTo - givenBack_, MADV_DONTNEED);
    givenBack_ = std::max(givenBack_, upTo);
  }

  void reset() {
    if (bytes_) munmap(bytes_, size_);
    bytes_ = nullptr;
    size_ = givenBack_ = 0;
  }

 private:
  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
  size_t givenBack_ = 0;
};

constexpr int kMaxCode = 4095;       // the largest code a 12-bit table holds
constexpr int kNoCode = 4098;        // no code at all: after a clear, before the first
constexpr uint32_t kCodeBits = 12;

// A GIF's first image decoded as its bytes arrive: the blocks before it are read once whole,
// its data sub-blocks one at a time, and the LZW decoding keeps its table, the bits of a code a
// block's end cut and the string it was handing out from one block to the next. The picture is
// the first frame as the whole-file decoder gives it for the same bytes: its rows on the canvas
// (at its own size, or reduced: each block of the screen the average of what the frame painted
// on it), a row counting once its last pixel is decoded, the last once the data's end is in.
// The picture is made in colour only as its rows are asked for, and the decoder keeps of it
// only what the last partial image made does not hold (keptIn): the rows arrived since, as
// colour indexes at its own size, as rows of blocks reduced (the row of blocks being summed as
// its sums); rows that image holds are shown from it. An interlaced reduced picture keeps the
// indexes of every row arrived, as its blocks are summed again as each pass reaches them. The
// partial images hold the picture in colour already: a canvas of colours beside them, or the
// indexes of rows they hold, were memory the whole-file decoder never held.
// Codes are read as giflib reads them (the same widths, the same table, kept as it is once
// full until a clear); a fault it would meet on its own way (a code past the table, the end
// code or the data's end before the last pixel) or any structure it would refuse leaves the
// file to the whole-file decoder, which shows what the bytes before the fault hold, as does a
// second image (an animation): the picture made so far goes then.
class IncrementalGifDecoder final : public IncrementalDecoder {
 public:
  State feed(const uint8_t* data, size_t size) override {
    if (phase_ == Phase::End || size <= fed_) return state_;
    fed_ = size;
    data_ = data;
    size_ = size;
    while (phase_ != Phase::End && step()) {
    }
    data_ = nullptr;
    return state_;
  }

  State state() const override { return state_; }

  const Raster* canvas() override {
    if (!haveImage_) return nullptr;
    // Rows shown only from the last partial image, which its owner let go (starting over): the
    // file goes to the whole-file decoder.
    if (heldRows_ > 0 && kept_.expired()) return leave(), nullptr;
    if (reduced_ && interlaced_) {
      if (touchedFrom_ != kNone) {
        remade(touchedFrom_, touchedTo_);
        unheldFrom_ = std::min(unheldFrom_, touchedFrom_);
        unheldTo_ = unheldTo_ == kNone ? touchedTo_ : std::max(unheldTo_, touchedTo_);
        touchedFrom_ = touchedTo_ = kNone;
      }
    } else if (reduced_ && bandChanged_) {
      remade(bandRow_, bandRow_ + 1);
      bandChanged_ = false;
    }
    return &canvas_;
  }

  // The picture is made in colour a row at a time, the memory of the rows made given back as
  // it goes; reduced in order with no partial image made, the rows laid are the picture.
  Raster takeCanvas() override {
    Raster whole;
    whole.width = canvas_.width;
    whole.height = canvas_.height;
    whole.rows = canvas_.rows;
    if (reduced_ && !interlaced_ && heldRows_ == 0) {
      whole.pixels = std::move(laid_);
      whole.pixels.resize(size_t(whole.width) * whole.height);  // clear below
      if (bandRow_ != kNone) layBlocks(bandRow_, sums_.data(), whole.row(bandRow_));
      return whole;
    }
    whole.pixels.reserve(size_t(whole.width) * whole.height);
    const size_t w = x1_ > left_ ? x1_ - left_ : 0;
    for (uint32_t y = 0; y < whole.height; ++y) {
      whole.pixels.resize(whole.pixels.size() + whole.width);
      show(canvas_, y, y + 1, whole.row(y));
      if (interlaced_) continue;
      if (!reduced_ && indexes_ && y >= top_ && y < y1_) indexes_.giveBack(size_t(y + 1 - top_) * w);
    }
    indexes_.reset();
    laid_ = std::vector<uint32_t>();
    return whole;
  }

  // Rows the last partial image holds as they will stay come from it; the rest from what the
  // decoder keeps.
  void show(const Raster& shown, uint32_t from, uint32_t to, uint32_t* into) const override {
    const size_t width = shown.width;
    const std::shared_ptr<const uint32_t> kept = kept_.lock();
    for (uint32_t y = from; y < to; ++y, into += width) {
      if (held(y)) {
        const uint32_t* row = kept ? kept.get() + y * width : nullptr;
        if (!row) std::fill(into, into + width, 0u);  // not reached: canvas() leaves first
        else if (row != into) std::copy(row, row + width, into);
      } else if (!reduced_) {
        showIndexes(y, into);
      } else {
        std::fill(into, into + width, 0u);
        if (interlaced_) {
          resummed_.assign(sums_.size(), 0);
          sumPasses(y, resummed_.data());
          layBlocks(y, resummed_.data(), into);
        } else if (bandRow_ != kNone && y < bandRow_ && size_t(y - heldRows_) * width < laid_.size()) {
          // Above the first row of blocks laid the picture is clear.
          const uint32_t* row = laid_.data() + size_t(y - heldRows_) * width;
          std::copy(row, row + width, into);
        } else if (y == bandRow_) {
          layBlocks(y, sums_.data(), into);
        }
      }
    }
  }

  // The rows the picture shows now are those of the partial image just made: those that will
  // not change again go from the decoder's memory.
  void keptIn(std::weak_ptr<const uint32_t> picture) override {
    if (!haveImage_) return;
    kept_ = std::move(picture);
    if (!reduced_) {
      heldRows_ = stored_;
      if (indexes_) indexes_.giveBack(size_t(heldRows_) * (x1_ - left_));
    } else if (!interlaced_) {
      heldRows_ = bandRow_ == kNone ? 0 : bandRow_;
      laid_.clear();  // its memory serves the rows laid next
    } else {
      everKept_ = true;
      unheldFrom_ = unheldTo_ = kNone;
    }
  }
  uint32_t rowsShown(const Raster& shown) const override {
    return std::max(shown.rows, bandRow_ == kNone ? 0 : bandRow_ + 1);
  }
  size_t bytesRead() const override { return read_; }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  enum class Phase { Header, Blocks, Data, After, End };

  // Takes the next whole unit of the file (the header, an extension, the image's descriptor, a
  // data sub-block); false when the bytes so far do not hold it.
  bool step() {
    switch (phase_) {
      case Phase::Header: return readHeader();
      case Phase::Blocks: return readBlock();
      case Phase::Data: return readData();
      case Phase::After: return readAfter();
      case Phase::End: return false;
    }
    return false;
  }

  bool have(size_t n) const { return size_ - pos_ >= n; }
  void take(size_t n) {
    pos_ += n;
    read_ = pos_;
  }
  // The file goes to the whole-file decoder, and the picture made so far with it.
  void leave() {
    state_ = State::Unsupported;
    phase_ = Phase::End;
    indexes_.reset();
    laid_ = std::vector<uint32_t>();
    kept_.reset();
    heldRows_ = 0;
    canvas_ = Raster();
    haveImage_ = false;
  }

  bool readHeader() {
    if (!have(13)) return false;
    const uint8_t* d = data_ + pos_;
    if (std::memcmp(d, "GIF87a", 6) != 0 && std::memcmp(d, "GIF89a", 6) != 0) return leave(), false;
    screenW_ = le16(d + 6);
    screenH_ = le16(d + 8);
    const size_t table = (d[10] & 0x80) ? size_t(3) << ((d[10] & 7) + 1) : 0;
    if (!have(13 + table)) return false;
    colours_.assign(d + 13, d + 13 + table);
    take(13 + table);
    phase_ = Phase::Blocks;
    return true;
  }

  // An extension, kept only for the graphic control before the image, or the image's
  // descriptor with its colour table and code size.
  bool readBlock() {
    if (!have(1)) return false;
    const uint8_t* d = data_ + pos_;
    if (d[0] == 0x21) {
      if (!have(2)) return false;
      // Its sub-blocks are walked once, however many pieces they come in.
      const size_t first = pos_ + 2;
      size_t& q = extensionAt_;
      if (q < first) q = first;
      while (q < size_ && data_[q] != 0) q += size_t(data_[q]) + 1;
      if (q >= size_) return false;  // its end has not arrived
      if (d[1] == 0xf9 && data_[first] >= 4) {
        transparent_ = (data_[first + 1] & 1) ? data_[first + 4] : -1;
      }
      take(q + 1 - pos_);
      return true;
    }
    if (d[0] != 0x2c) return leave(), false;  // the file's end before an image, or garbage
    if (!have(10)) return false;
    const size_t table = (d[9] & 0x80) ? size_t(3) << ((d[9] & 7) + 1) : 0;
    if (!have(10 + table + 1)) return false;
    left_ = le16(d + 1), top_ = le16(d + 3), width_ = le16(d + 5), height_ = le16(d + 7);
    interlaced_ = (d[9] & 0x40) != 0;
    const int codeSize = d[10 + table];
    if (width_ == 0 || height_ == 0 || codeSize < 2 || codeSize > 8) return leave(), false;
    if (table) colours_.assign(d + 10, d + 10 + table);  // the image's own colours
    take(10 + table + 1);
    // A screen of no size takes the image's.
    if (screenW_ == 0 || screenH_ == 0) screenW_ = left_ + width_, screenH_ = top_ + height_;
    if (uint64_t(screenW_) * screenH_ > kMaxPixels) return leave(), false;
    startCodes(codeSize);
    phase_ = Phase::Data;
    return true;
  }

  // A screen past the decoding budget must be one the image's data can fill (a byte of LZW
  // data gives at most 16384 pixels), as the whole-file decoder asks, before anything is made.
  bool canFillScreen() const {
    const uint64_t screen = uint64_t(screenW_) * screenH_;
    if (screen <= kDecodedPixelBudget) return true;
    uint64_t bytes = 0;
    for (size_t q = pos_; q < size_ && data_[q] != 0 && bytes * 16384 < screen; q += size_t(data_[q]) + 1)
      bytes += std::min<size_t>(data_[q], size_ - q - 1);
    return bytes * 16384 >= screen;
  }

  bool readData() {
    if (!haveImage_) {
      if (!canFillScreen() || !startImage()) return false;
    }
    if (!have(1)) return false;
    const size_t n = data_[pos_];
    if (!have(1 + n)) return false;
    const uint8_t* block = data_ + pos_ + 1;
    if (n == 0) {
      // The image's data ends: its last row is in only now, as for the whole-file decoder.
      if (!allOut()) return leave(), false;
      take(1);
      finishRow();
      phase_ = Phase::After;
      canvas_.rows = canvas_.height;
      state_ = State::Done;
      return true;
    }
    // Past the last pixel the data is only read through.
    if (!allOut() && !decodeBlock(block, n)) return leave(), false;
    take(1 + n);
    return true;
  }

  // What follows the image: a second one makes the file an animation, composed by the
  // whole-file decoder once that decoder counts it (its descriptor in), and the picture kept
  // for the first goes. The trailer, or anything else, ends the reading.
  bool readAfter() {
    if (!have(1)) return false;
    const uint8_t* d = data_ + pos_;
    if (d[0] == 0x21) {
      if (!have(2)) return false;
      size_t& q = extensionAt_;
      if (q < pos_ + 2) q = pos_ + 2;
      while (q < size_ && data_[q] != 0) q += size_t(data_[q]) + 1;
      if (q >= size_) return false;  // its end has not arrived
      take(q + 1 - pos_);
      return true;
    }
    if (d[0] == 0x2c) {
      if (have(10)) leave();
      return false;
    }
    phase_ = Phase::End;
    return false;
  }

  // ---- The picture ----

  // False when the memory for the picture cannot be had: the file is left to the whole-file
  // decoder.
  bool startImage() {
    std::fill(std::begin(palette_), std::end(palette_), 0u);
    for (size_t i = 0; i < colours_.size() / 3 && i < 256; ++i)
      palette_[i] =
          0xff000000u | uint32_t(colours_[3 * i]) << 16 | uint32_t(colours_[3 * i + 1]) << 8 | colours_[3 * i + 2];
    if (transparent_ >= 0) palette_[transparent_] = 0;
    const PixelSize out = sizeWithinBudget(screenW_, screenH_, budget_);
    reduced_ = out.width != screenW_ || out.height != screenH_;
    x1_ = std::min<uint32_t>(screenW_, left_ + width_);
    y1_ = std::min<uint32_t>(screenH_, top_ + height_);
    line_.assign(width_, 0);
    // The rows of each pass the screen shows: a pass's rows on it come first.
    static const uint32_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    const uint32_t shownRows = y1_ > top_ ? y1_ - top_ : 0;
    for (int pass = 0; pass < 3; ++pass)
      passRows_[pass] = shownRows > kStart[pass] ? (shownRows - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
    // The indexes of the image's rows, in the order they arrive, as far as the screen shows
    // them: at its own size the rows no partial image holds yet, reduced and interlaced every
    // row until shown. Not cleared: a row is read only once it has arrived, so the memory of
    // rows still to come is never touched.
    const bool onScreen = x1_ > left_ && y1_ > top_;
    const bool keepIndexes = (!reduced_ || interlaced_) && onScreen;
    if (keepIndexes) {
      if (!indexes_.allocate(size_t(x1_ - left_) * (y1_ - top_))) return leave(), false;
      arrived_.assign(height_, false);
    }
    canvas_.width = out.width;
    canvas_.height = out.height;
    canvas_.rows = 0;
    if (reduced_) {
      blocks(screenW_, out.width, colFirst_, colOf_);
      blocks(screenH_, out.height, rowFirst_, rowOf_);
      if (onScreen) {
        blockX0_ = colOf_[left_];
        blockX1_ = colOf_[x1_ - 1] + 1;
        sums_.assign(size_t(blockX1_ - blockX0_) * 4, 0);
        // Room for every row of blocks, of which those laid since the last partial image are
        // written: the memory of those a partial image took serves the next.
        if (!interlaced_) laid_.reserve(size_t(out.width) * out.height);
      }
    }
    haveImage_ = true;
    rowsDone_ = 0;
    stored_ = 0;
    showRows();
    return true;
  }

  static void blocks(uint32_t from, uint32_t to, std::vector<uint32_t>& first, std::vector<uint32_t>& of) {
    first.resize(size_t(to) + 1);
    of.resize(from);
    for (size_t x = 0; x <= to; ++x) first[x] = uint32_t(uint64_t(x) * from / to);
    for (uint32_t x = 0; x < to; ++x) std::fill(of.begin() + first[x], of.begin() + first[x + 1], x);
  }

  // The screen row of the image's row `i`, interlaced in four passes.
  uint32_t screenRow(uint32_t i) const {
    if (!interlaced_) return top_ + i;
    static const uint32_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      const uint32_t count = height_ > kStart[pass] ? (height_ - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
      if (i < count) return top_ + kStart[pass] + i * kStep[pass];
      i -= count;
    }
    return top_ + height_;
  }

  // The row in line_ is whole: into the kept indexes, or summed into its row of blocks.
  void finishRow() {
    const uint32_t y = screenRow(rowsDone_);
    ++rowsDone_;
    if (y < screenH_ && x1_ > left_) {
      if (indexes_) {
        std::copy(line_.begin(), line_.begin() + (x1_ - left_), indexes_.get() + size_t(stored_) * (x1_ - left_));
        arrived_[y - top_] = true;
        ++stored_;
      }
      if (!reduced_) {
        remade(y, y + 1);
      } else if (indexes_) {
        const uint32_t blockRow = rowOf_[y];
        touchedFrom_ = touchedFrom_ == kNone ? blockRow : std::min(touchedFrom_, blockRow);
        touchedTo_ = touchedTo_ == kNone ? blockRow + 1 : std::max(touchedTo_, blockRow + 1);
      } else {
        addRow(y, line_.data());
      }
    }
    showRows();
  }

  // The place of the image's screen row `y` among its rows on the screen in the order they
  // arrive: an interlaced image's come in four passes, each pass's rows on the screen first.
  uint32_t arrivalOf(uint32_t y) const {
    const uint32_t r = y - top_;
    if (!interlaced_) return r;
    if (r % 8 == 0) return r / 8;
    if (r % 8 == 4) return passRows_[0] + r / 8;
    if (r % 4 == 2) return passRows_[0] + passRows_[1] + r / 4;
    return passRows_[0] + passRows_[1] + passRows_[2] + r / 2;
  }

  // The indexes of screen row `y` of the image, once arrived.
  const uint8_t* indexesOf(uint32_t y) const { return indexes_.get() + size_t(arrivalOf(y)) * (x1_ - left_); }

  // Whether row `y` of the picture shows as the last partial image holds it and the decoder no
  // longer keeps it.
  bool held(uint32_t y) const {
    if (!reduced_) {
      if (y < top_ || y >= y1_ || x1_ <= left_ || !arrived_[y - top_]) return false;
      return arrivalOf(y) < heldRows_;
    }
    if (!interlaced_) return y < heldRows_;
    // Summed again from the indexes kept where a pass has reached it since that image.
    auto within = [y](uint32_t from, uint32_t to) { return from != kNone && y >= from && y < to; };
    return everKept_ && !kept_.expired() && !within(unheldFrom_, unheldTo_) && !within(touchedFrom_, touchedTo_);
  }

  // A row of a picture at its own size from its indexes: the image's part of it in its colours
  // once arrived, the rest clear.
  void showIndexes(uint32_t y, uint32_t* into) const {
    const size_t width = canvas_.width, w = x1_ > left_ ? x1_ - left_ : 0;
    if (y < top_ || y >= y1_ || !w || !arrived_[y - top_]) {
      std::fill(into, into + width, 0u);
      return;
    }
    std::fill(into, into + left_, 0u);
    const uint8_t* indexes = indexesOf(y);
    for (size_t x = 0; x < w; ++x) into[left_ + x] = palette_[indexes[x]];
    std::fill(into + x1_, into + width, 0u);
  }

  // The rows the whole-file decoder gives for the rows done so far.
  void showRows() {
    if (interlaced_) {
      canvas_.rows = rowsDone_ ? canvas_.height : 0;
      return;
    }
    const uint64_t reached = uint64_t(top_) + rowsDone_;
    if (reached >= screenH_) canvas_.rows = canvas_.height;
    else canvas_.rows = reduced_ ? rowOf_[reached] : uint32_t(reached);
  }

  // A row of a reduced picture not interlaced: summed into the row of blocks it falls in, which
  // is laid in the decoder's memory once a row of the next comes.
  void addRow(uint32_t y, const uint8_t* indexes) {
    if (rowOf_[y] != bandRow_) {
      if (bandRow_ != kNone) {
        // Rows from the last held to this one (clear above the image).
        laid_.resize(size_t(bandRow_ + 1 - heldRows_) * canvas_.width);
        layBlocks(bandRow_, sums_.data(), laid_.data() + size_t(bandRow_ - heldRows_) * canvas_.width);
        // Unchanged since last shown, it shows as it did.
        if (bandChanged_) remade(bandRow_, bandRow_ + 1);
      }
      bandRow_ = rowOf_[y];
      std::fill(sums_.begin(), sums_.end(), 0);
    }
    addIndexes(indexes, sums_.data());
    bandChanged_ = true;
  }

  // The colours of a row of the image, summed into the blocks they fall in.
  void addIndexes(const uint8_t* indexes, uint64_t* sums) const {
    for (uint32_t x = left_; x < x1_; ++x) {
      const uint32_t c = palette_[indexes[x - left_]];
      if (!c) continue;
      uint64_t* s = &sums[size_t(colOf_[x] - blockX0_) * 4];
      s[0] += c >> 24, s[1] += (c >> 16) & 0xff, s[2] += (c >> 8) & 0xff, s[3] += c & 0xff;
    }
  }

  // Writes a row of blocks from their sums into `row`: each block the average of what the
  // image painted on all of it (the canvas under a first image is clear).
  void layBlocks(uint32_t blockRow, const uint64_t* sums, uint32_t* row) const {
    const uint64_t height = rowFirst_[blockRow + 1] - rowFirst_[blockRow];
    for (uint32_t x = blockX0_; x < blockX1_; ++x) {
      const uint64_t n = height * (colFirst_[x + 1] - colFirst_[x]);
      const uint64_t* s = &sums[size_t(x - blockX0_) * 4];
      uint32_t v = 0;
      for (int k = 0; k < 4; ++k) v |= uint32_t((s[k] + n / 2) / n) << (24 - 8 * k);
      row[x] = v;
    }
  }

  // An interlaced reduced picture: a row of blocks summed over every row of its that has
  // arrived, from the indexes kept.
  void sumPasses(uint32_t blockRow, uint64_t* sums) const {
    if (blockX1_ <= blockX0_) return;
    const uint32_t from = std::max(rowFirst_[blockRow], top_), to = std::min(rowFirst_[blockRow + 1], y1_);
    for (uint32_t y = from; y < to; ++y)
      if (arrived_[y - top_]) addIndexes(indexesOf(y), sums);
  }

  // ---- LZW, as giflib reads it ----

  void startCodes(int codeSize) {
    codeSize_ = codeSize;
    clear_ = 1 << codeSize;
    end_ = clear_ + 1;
    resetTable();
    bits_ = 0;
    bitCount_ = 0;
    stack_.clear();
    column_ = 0;
  }

  void resetTable() {
    std::fill(std::begin(prefix_), std::end(prefix_), uint16_t(kNoCode));
    next_ = end_ + 1;  // giflib's running code: once a code is read, two past the entry it adds
    codeBits_ = uint32_t(codeSize_) + 1;
    limit_ = 1 << codeBits_;
    last_ = kNoCode;
  }

  // Every pixel of the image is decoded (its last row counts once the data's end is in).
  bool allOut() const { return rowsDone_ + 1 == height_ && column_ == width_; }

  // Decodes the codes one data sub-block completes; false at a fault.
  bool decodeBlock(const uint8_t* block, size_t n) {
    for (size_t i = 0; i < n && !allOut(); ++i) {
      bits_ |= uint32_t(block[i]) << bitCount_;
      bitCount_ += 8;
      while (bitCount_ >= codeBits_ && !allOut()) {
        const int code = int(bits_ & ((1u << codeBits_) - 1));
        bits_ >>= codeBits_;
        bitCount_ -= codeBits_;
        // Every code read moves the running code on, and widens the codes past the limit.
        if (next_ < kMaxCode + 2 && ++next_ > limit_ && codeBits_ < kCodeBits) {
          limit_ <<= 1;
          ++codeBits_;
        }
        if (!takeCode(code)) return false;
      }
    }
    return true;
  }

  // The first pixel of the string of `code`.
  int firstOf(int code) const {
    for (int i = 0; code > clear_ && i <= kMaxCode; ++i) code = prefix_[code];
    return code;
  }

  bool takeCode(int code) {
    if (code == end_) return false;  // the data ends before its last pixel
    if (code == clear_) {
      resetTable();
      return true;
    }
    const int entry = next_ - 2;  // the entry this code adds
    if (code < clear_) {
      stack_.push_back(uint8_t(code));
    } else {
      int c = code;
      if (prefix_[code] == kNoCode) {
        // Only the entry being made may be used before it is: the last string and its own
        // first pixel.
        if (code != entry || last_ == kNoCode) return false;
        stack_.push_back(uint8_t(firstOf(last_)));
        c = last_;
      }
      while (c > clear_) {
        if (c > kMaxCode || stack_.size() >= kMaxCode) return false;
        stack_.push_back(suffix_[c]);
        c = prefix_[c];
      }
      if (c >= clear_) return false;
      stack_.push_back(uint8_t(c));
    }
    if (last_ != kNoCode && entry <= kMaxCode && prefix_[entry] == kNoCode) {
      prefix_[entry] = uint16_t(last_);
      suffix_[entry] = uint8_t(code == entry ? firstOf(last_) : firstOf(code));
    }
    last_ = code;
    // The string, first pixel first, into the rows.
    while (!stack_.empty() && !allOut()) {
      line_[column_++] = stack_.back();
      stack_.pop_back();
      if (column_ == width_ && rowsDone_ + 1 < height_) {
        finishRow();
        column_ = 0;
      }
    }
    if (allOut()) stack_.clear();
    return true;
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t fed_ = 0;
  size_t pos_ = 0;   // the next unit of the file to take
  size_t read_ = 0;  // bytes taken
  State state_ = State::Reading;
  Phase phase_ = Phase::Header;

  // The file and its first image.
  uint32_t screenW_ = 0, screenH_ = 0;
  std::vector<uint8_t> colours_;  // the screen's colours, or the image's own
  size_t extensionAt_ = 0;        // the next sub-block of the extension being read
  int transparent_ = -1;
  uint32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  uint32_t x1_ = 0, y1_ = 0;  // where the image ends on the screen
  bool interlaced_ = false;
  uint32_t palette_[256] = {};
  bool haveImage_ = false;
  uint32_t rowsDone_ = 0;
  std::vector<uint8_t> line_;
  uint32_t column_ = 0;  // pixels of line_ decoded

  // The picture, its size and rows without pixels: at the screen's size, or reduced, block
  // column x covering screen columns [colFirst_[x], colFirst_[x + 1]).
  Raster canvas_;
  bool reduced_ = false;
  std::vector<uint32_t> colFirst_, rowFirst_, colOf_, rowOf_;
  uint32_t blockX0_ = 0, blockX1_ = 0;  // the block columns the image touches
  std::vector<uint64_t> sums_;          // four channels a block of the row of blocks summed
  mutable std::vector<uint64_t> resummed_;  // the same for a row of blocks summed again to show it
  uint32_t bandRow_ = kNone;
  bool bandChanged_ = false;  // since last shown
  // Reduced in order: the rows of blocks summed whole since the last partial image, from
  // heldRows_ on.
  std::vector<uint32_t> laid_;
  // The image's indexes over its part of the screen, a row each in the order they arrive (the
  // n-th row in is at arrivalOf(y) == n): at its own size, the rows of an interlaced one kept
  // until shown when reduced.
  PageMemory indexes_;
  std::vector<bool> arrived_;  // the image's rows whose indexes are in
  uint32_t stored_ = 0;        // rows in indexes_
  uint32_t passRows_[3] = {};  // the rows on the screen of the first three passes, interlaced
  uint32_t touchedFrom_ = kNone, touchedTo_ = kNone;  // rows of blocks rows arrived in since the last look
  // The last partial image made, and what the decoder no longer keeps of it: at its own size
  // the rows arrived before it; reduced in order, the rows of blocks above heldRows_; reduced
  // interlaced, the rows of blocks no pass has reached since (unheld: those that one has).
  std::weak_ptr<const uint32_t> kept_;
  uint32_t heldRows_ = 0;
  bool everKept_ = false;
  uint32_t unheldFrom_ = kNone, unheldTo_ = kNone;

  // LZW.
  int codeSize_ = 0, clear_ = 0, end_ = 0, next_ = 0, last_ = kNoCode;
  uint32_t codeBits_ = 0;
  int limit_ = 0;
  uint32_t bits_ = 0, bitCount_ = 0;
  uint16_t prefix_[kMaxCode + 1] = {};
  uint8_t suffix_[kMaxCode + 1] = {};
  std::vector<uint8_t> stack_;
};

}  // namespace

std::unique_ptr<IncrementalDecoder> makeIncrementalGifDecoder() { return std::make_unique<IncrementalGifDecoder>(); }

}  // namespace gfx::codecs
