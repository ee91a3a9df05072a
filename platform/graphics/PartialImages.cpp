#include "platform/graphics/PartialImages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include <sys/mman.h>

#include "platform/graphics/codecs/Codec.h"

namespace gfx {

namespace {

// Memory a later image is made in keeps the rows no image made since has changed: the changes
// of this many images are kept. Memory older than that (an image held while many more were
// made) takes every row again.
constexpr size_t kChangesKept = 8;

// Frames this large come straight from the system rather than the heap: clear without being
// written, in large pages where the system grants them (one fault per 2 MB rather than per
// 4 KB as the rows arrive: the faults, not the copies, were most of a partial image's cost),
// and given back whole, so that the heap keeps the memory the decoders' canvases reuse.
constexpr size_t kMappedBytes = size_t(1) << 21;

uint32_t* allocateClear(size_t count) {
  const size_t bytes = count * sizeof(uint32_t);
  if (bytes < kMappedBytes) return static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t)));
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  madvise(p, bytes, MADV_HUGEPAGE);  // a wish: small pages without it
  return static_cast<uint32_t*>(p);
}

}  // namespace

// A partial image's pixels and which image they show: shared by the image while it is held, the
// pool while it waits for the next, and the owner while it is the latest made.
struct PartialImages::Buffer {
  uint32_t* pixels = nullptr;
  size_t count = 0;   // words: the canvas's width times its height
  uint64_t made = 0;  // the number of the image

  Buffer(uint32_t* p, size_t n) : pixels(p), count(n) {}
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer();
};

PartialImages::Buffer::~Buffer() {
  const size_t bytes = count * sizeof(uint32_t);
  if (bytes < kMappedBytes) std::free(pixels);
  else munmap(pixels, bytes);
}

struct PartialImages::Pool {
  std::mutex mutex;
  bool open = true;
  std::shared_ptr<Buffer> spare;  // the memory of the partial image let go last

  // Keeps the later of the two images' memory, which has fewer rows to take again.
  void giveBack(std::shared_ptr<Buffer> b) {
    {
      std::lock_guard lock(mutex);
      if (open && (!spare || spare->made < b->made)) std::swap(spare, b);
    }
    b.reset();  // outside the lock: the memory may go back to the system here
  }

  bool holds(size_t count) {
    std::lock_guard lock(mutex);
    return spare && spare->count == count;
  }

  std::shared_ptr<Buffer> take(size_t count) {
    std::lock_guard lock(mutex);
    if (!spare || spare->count != count) return nullptr;
    return std::exchange(spare, nullptr);
  }

  void close() {
    std::shared_ptr<Buffer> b;
    {
      std::lock_guard lock(mutex);
      open = false;
      b = std::exchange(spare, nullptr);
    }
  }
};

PartialImages::PartialImages() : pool_(std::make_shared<Pool>()) {}

PartialImages::~PartialImages() { pool_->close(); }

void PartialImages::reset() {
  pool_->close();
  pool_ = std::make_shared<Pool>();
  latest_.reset();
  changes_.clear();
}

bool PartialImages::lends(const codecs::Raster& canvas) const {
  return pool_->holds(size_t(canvas.width) * canvas.height);
}

Ref<BitmapImage> PartialImages::make(codecs::IncrementalDecoder& decoder, const codecs::Raster& canvas,
                                     const codecs::RowSpans& changed, bool opaque) {
  const size_t count = size_t(canvas.width) * canvas.height;
  std::shared_ptr<Buffer> b = pool_->take(count);
  ++made_;
  changes_.push_back(changed);
  if (changes_.size() > kChangesKept) changes_.pop_front();
  // The rows this memory lacks: those of the canvas so far in fresh memory, every row in
  // memory older than the changes kept, else the rows changed since its image was made.
  codecs::RowSpans lacking;
  if (!b) {
    uint32_t* pixels = allocateClear(count);
    if (!pixels) return nullptr;
    b = std::make_shared<Buffer>(pixels, count);
    lacking.push_back({0, decoder.rowsShown(canvas)});  // the rest is clear already
  } else if (made_ - b->made > changes_.size()) {
    lacking.push_back({0, canvas.height});
  } else {
    for (size_t i = changes_.size() - size_t(made_ - b->made); i < changes_.size(); ++i)
      lacking.insert(lacking.end(), changes_[i].begin(), changes_[i].end());
  }
  b->made = made_;
  std::sort(lacking.begin(), lacking.end(),
            [](const codecs::RowSpan& a, const codecs::RowSpan& b) { return a.from < b.from; });
  const size_t width = canvas.width;
  uint32_t done = 0;  // rows above this are written
  for (const codecs::RowSpan& span : lacking) {
    const uint32_t from = std::max(span.from, done), to = std::min(span.to, canvas.height);
    if (from >= to) continue;
    decoder.show(canvas, from, to, b->pixels + from * width);
    rowsWritten_ += to - from;
    done = to;
  }
  // The picture so far is whole in this memory until the next is made: the decoder may read
  // from it what it need not keep itself.
  latest_ = b;
  decoder.keptIn(std::shared_ptr<const uint32_t>(b, b->pixels));

  PixelFormat f;
  f.width = canvas.width;
  f.height = canvas.height;
  f.bytesPerRow = width * 4;
  f.bitmapInfo = opaque ? BitmapInfoNativeOpaque : BitmapInfoNativePremultiplied;
  f.colorSpace = ColorSpace::deviceRGB();
  if (canvas.cmyk) {
    f.bitmapInfo = ImageAlphaNone;
    f.colorSpace = ColorSpace::deviceCMYK();
  }
  uint32_t* pixels = b->pixels;
  return BitmapImage::createWithBytesNoCopy(f, pixels, [pool = pool_, b = std::move(b)](const void*) mutable {
    pool->giveBack(std::move(b));
  });
}

}  // namespace gfx
