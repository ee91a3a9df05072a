/*
 * A two-level image cache. storeImage puts the image in the memory level on the caller's thread,
 * and animated images also go into a weak table; the file is then encoded and written on the
 * serial IO queue. Reads try memory, the weak table, the default folder and then each read-only
 * folder. Whatever comes from disk is decoded, scaled by key, optionally force-decoded, and put
 * back into memory. One of the init overloads must run before any other call, since it makes the
 * queue, the memory level, the folder path and the file manager. Memory warnings clear memory,
 * termination cleans the disk, and entering the background cleans it inside a background task.
 */
#include "image/web/WIImageCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <typeinfo>

#include "image/web/Image+ForceDecode.h"
#include "image/web/Image+GIF.h"
#include "image/web/Image+MultiFormat.h"
#include "image/web/WIImageScaledForKey.h"
#include "platform/crypto/Digest.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/files/FileManager.h"
#include "platform/foundation/files/Paths.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Data.h"
#include "platform/graphics/ImageData.h"
#include "platform/ui/host/Application.h"

namespace image {

namespace fs = std::filesystem;

namespace {

// Prefixed to the namespace to name the memory level and the folder inside the directory. Example:
// init("default") passes the caches folder plus "default" as directory, so files land in a
// subfolder of it named by the prefix plus "default".
constexpr const char* kNamespacePrefix = "com.dolvaring.WIWebImageCache.";
constexpr const char* kIOQueueLabel = "com.dolvaring.WIWebImageCache";
constexpr uint8_t kPNGSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// The memory level takes object keys, so the string is boxed on every store, read and removal.
Ref<rt::Object> boxedKey(const fd::String& key) { return fd::StringObject::create(key); }

bool isHidden(const fs::path& p) {
  auto name = p.filename().string();
  return !name.empty() && name[0] == '.';
}

struct FileFacts {
  fs::path path;
  double modified = 0;  // seconds since 1970
  // Blocks × 512 bytes, the space the file takes on disk, which the clean's size limit counts;
  // size is the byte length that getSize and calculateSize add up.
  uint64_t allocated = 0;
  uint64_t size = 0;
  bool directory = false;
};

std::optional<FileFacts> factsOf(const fs::path& p) {
  struct stat st {};
  // lstat describes a symbolic link as itself rather than following it; an entry that vanished or
  // can't be read is skipped.
  if (::lstat(p.c_str(), &st) != 0) return std::nullopt;
  FileFacts f;
  f.path = p;
  f.modified = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
  f.allocated = uint64_t(st.st_blocks) * 512u;
  f.size = uint64_t(st.st_size);
  f.directory = S_ISDIR(st.st_mode);
  return f;
}

/// Every entry below `root`, depth first; hidden entries (and what lies in hidden folders)
/// only when asked.
std::vector<FileFacts> enumerate(const fs::path& root, bool includeHidden) {
  std::vector<FileFacts> out;
  std::error_code ec;
  // Permission errors skip a folder; any other error ends the walk and keeps what was gathered so
  // far.
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (!includeHidden && isHidden(p)) {
      // Not descending keeps a hidden folder's contents out too.
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (auto f = factsOf(p)) out.push_back(std::move(*f));
  }
  return out;
}

// Wall-clock seconds since 1970, the same basis as FileFacts::modified, so the expiry compares
// like with like.
double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

Ref<fd::Data> WIPNGSignatureData() { return fd::Data::create(kPNGSignature, sizeof kPNGSignature); }

// Null data, or data shorter than the signature, gives false.
bool WIDataHasPNGSignature(const Ref<fd::Data>& data) {
  return data && data->length() >= sizeof kPNGSignature &&
         std::equal(kPNGSignature, kPNGSignature + sizeof kPNGSignature, data->bytes());
}

RT_IMPLEMENT(WIImageCache) {}

Ref<WIImageCache> WIImageCache::sharedImageCache() {
  // A heap Ref that is never freed, so the shared cache outlives static destruction; the static is
  // initialised once, even across threads.
  static Ref<WIImageCache>& shared = *new Ref<WIImageCache>(rt::make<WIImageCache>());
  return shared;
}

void WIImageCache::init() { init(fd::String("default")); }

void WIImageCache::init(const fd::String& ns) { init(ns, makeDiskCachePath(ns)); }

void WIImageCache::init(const fd::String& ns, const std::optional<fd::String>& directory) {
  const fd::String fullNamespace = fd::String(kNamespacePrefix) + ns;
  // The queue must exist before the sync below, and diskCachePath_ is set before any queued work
  // reads it.
  ioQueue_ = dispatch::Queue::createSerial(kIOQueueLabel);
  memCache_ = AutoPurgeCache::create();
  memCache_->setName(fullNamespace);
  memCache_->setTotalCostLimit(kDefaultMaxMemoryCost);
  diskCachePath_ = directory ? directory->stringByAppendingPathComponent(fullNamespace) : makeDiskCachePath(ns);
  // Synchronous, so fileManager_ is set before init returns and is made on the queue that uses it.
  ioQueue_->sync([this] { fileManager_ = rt::make<fd::FileManager>(); });

  auto center = fd::NotificationCenter::defaultCenter();
  // The handlers hold the cache weakly and do nothing once it is gone; shared_from_this needs the
  // cache to be owned by a shared pointer already.
  Weak<WIImageCache> weak = std::static_pointer_cast<WIImageCache>(shared_from_this());
  auto self = shared_from_this();
  center->addObserver(
      self, [weak](const Ref<fd::Notification>&) { if (auto s = weak.lock()) s->clearMemory(); },
      fd::String(ui::UIApplicationDidReceiveMemoryWarningNotification), nullptr);
  center->addObserver(
      self, [weak](const Ref<fd::Notification>&) { if (auto s = weak.lock()) s->cleanDisk(); },
      fd::String(ui::UIApplicationWillTerminateNotification), nullptr);
  center->addObserver(
      self, [weak](const Ref<fd::Notification>&) { if (auto s = weak.lock()) s->backgroundCleanDisk(); },
      fd::String(ui::UIApplicationDidEnterBackgroundNotification), nullptr);
}

WIImageCache::~WIImageCache() = default;

fd::String WIImageCache::makeDiskCachePath(const fd::String& component) const {
  return fd::cachesDirectory().stringByAppendingPathComponent(component);
}

void WIImageCache::addReadOnlyCachePath(const fd::String& path) {
  std::lock_guard lock(customPathsMutex_);
  if (std::find(customPaths_.begin(), customPaths_.end(), path) == customPaths_.end()) customPaths_.push_back(path);
}

std::vector<fd::String> WIImageCache::customPaths() const {
  std::lock_guard lock(customPathsMutex_);
  return customPaths_;
}

fd::String WIImageCache::cachedFileNameForKey(const WICacheKey& key) {
  // With no key, empty bytes are hashed, so every absent key maps to one and the same file name.
  const std::string utf8 = key ? key->utf8() : std::string();
  return fd::String(crypto::hexString(crypto::Digest::of(crypto::DigestAlgorithm::MD5, utf8)));
}

fd::String WIImageCache::cachePathForKey(const WICacheKey& key, const fd::String& folder) const {
  return folder.stringByAppendingPathComponent(cachedFileNameForKey(key));
}

fd::String WIImageCache::defaultCachePathForKey(const WICacheKey& key) const {
  return cachePathForKey(key, diskCachePath_);
}

uint64_t WIImageCache::costForImage(const Ref<gfx::Image>& image) {
  if (!image) return 0;
  const gfx::Size size = image->size();
  const double scale = image->scale();
  // An animation decoded on demand has images() empty and counts as one frame. Example: 100 × 50
  // points at scale 2 with 10 frames cost 100·50·4·10 = 200000.
  const double frames = image->images().empty() ? 1 : double(image->images().size());
  const double pixels = size.width * size.height * scale * scale * frames;
  // Zero, negative and NaN products all cost 0.
  return pixels > 0 ? static_cast<uint64_t>(pixels) : 0;
}

void WIImageCache::storeInMemory(const Ref<gfx::Image>& image, const fd::String& key) const {
  memCache_->setObject(image, boxedKey(key), costForImage(image));
  // Still images stop here; only animations enter the weak table.
  if (!wi_isAnimated(image)) return;
  std::lock_guard lock(liveMutex_);
  liveAnimations_[key.utf8()] = image;
  // Entries of animations gone are swept whenever the table has doubled: linear in all.
  if (liveAnimations_.size() >= 2 * std::max<size_t>(liveSwept_, 16)) {
    std::erase_if(liveAnimations_, [](const auto& entry) { return entry.second.expired(); });
    liveSwept_ = liveAnimations_.size();
  }
}

void WIImageCache::storeImage(const Ref<gfx::Image>& image, bool recalculate, const Ref<fd::Data>& data,
                              const WICacheKey& key, bool toDisk) {
  // Null image or no key: nothing is stored anywhere.
  if (!image || !key) return;
  storeInMemory(image, *key);
  if (!toDisk) return;
  auto self = std::static_pointer_cast<WIImageCache>(shared_from_this());
  // Holds the cache strongly until the write is done; the memory entry is visible before the file
  // exists.
  ioQueue_->async([self, image, recalculate, data, key] {
    Ref<fd::Data> bytes = data;
    // Bytes are re-encoded when asked or when none were given; otherwise the given bytes are
    // written unchanged.
    if (recalculate || !data) {
      bool png;
      // Without usable bytes the format follows the bitmap: PNG when it has an alpha channel, JPEG
      // otherwise. With bytes, PNG is used only if they start with the PNG signature;
      // recalculating a JPEG download gives JPEG at quality 1.0.
      if (!data || data->length() < sizeof kPNGSignature) {
        const auto& cg = image->CGImage();
        const uint32_t alpha = cg ? cg->alphaInfo() : gfx::ImageAlphaNone;
        png = alpha == gfx::ImageAlphaPremultipliedLast || alpha == gfx::ImageAlphaPremultipliedFirst ||
              alpha == gfx::ImageAlphaLast || alpha == gfx::ImageAlphaFirst || alpha == gfx::ImageAlphaOnly;
      } else {
        png = WIDataHasPNGSignature(data);
      }
      bytes = png ? gfx::UIImagePNGRepresentation(image) : gfx::UIImageJPEGRepresentation(image, 1.0);
    }
    if (!bytes) return;
    // Made on each write, since clearDisk may have removed the folder.
    self->fileManager_->createDirectoryAtPath(self->diskCachePath_, true);
    self->writeFile(self->defaultCachePathForKey(key), bytes);
  });
}

void WIImageCache::writeFile(const fd::String& path, const Ref<fd::Data>& bytes) const {
  // The temporary name is not hidden, so a file left by a crash is still aged out by the clean.
  const std::string final = path.utf8();
  const std::string temporary = final + ".part";
  // Opened with truncation, so a temporary left over from an earlier write is overwritten.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const uint8_t* p = bytes->bytes();
  size_t left = bytes->length();
  bool ok = true;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    // Interrupted before writing: retry. A short write advances the pointer and loops for the
    // rest.
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes written or any other error abandons the file.
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= size_t(n);
  }
  // A failing close counts as a failed write, since write errors may surface only there.
  ok = (::close(fd) == 0) && ok;
  // The rename replaces any old file in one step; on any failure the temporary is removed and the
  // old file, if any, stays.
  if (!ok || ::rename(temporary.c_str(), final.c_str()) != 0) ::unlink(temporary.c_str());
}

Ref<gfx::Image> WIImageCache::imageFromMemoryCacheForKey(const WICacheKey& key) const {
  if (!key) return nullptr;
  rt::Id object = memCache_->objectForKey(boxedKey(*key));
  // Bound to a name first: a typeid operand holding a call would be an evaluated expression.
  if (object) {
    const auto& value = *object;
    // The exact-type test answers plain images without a conversion; rt::as covers the rest.
    if (typeid(value) == typeid(gfx::Image)) return std::static_pointer_cast<gfx::Image>(object);
    if (auto image = rt::as<gfx::Image>(object)) return image;
  }
  // On a memory miss the weak table answers while the animation is still held elsewhere; that hit
  // is not put back into the memory level.
  std::lock_guard lock(liveMutex_);
  auto live = liveAnimations_.find(key->utf8());
  return live == liveAnimations_.end() ? nullptr : live->second.lock();
}

Ref<gfx::Image> WIImageCache::imageFromDiskCacheForKey(const WICacheKey& key) {
  // Disk work here runs on the calling thread, not on the IO queue.
  if (auto image = imageFromMemoryCacheForKey(key)) return image;
  auto image = diskImageForKey(key);
  if (image && key) storeInMemory(image, *key);
  return image;
}

Ref<fd::Data> WIImageCache::diskImageDataBySearchingAllPathsForKey(const WICacheKey& key) const {
  // The default folder is tried first, then the read-only folders in the order they were added;
  // customPaths() returns a copy, so its lock is not held during reads.
  if (auto data = fd::dataWithContentsOfFile(defaultCachePathForKey(key))) return data;
  for (const auto& folder : customPaths())
    if (auto data = fd::dataWithContentsOfFile(cachePathForKey(key, folder))) return data;
  return nullptr;
}

Ref<gfx::Image> WIImageCache::diskImageForKey(const WICacheKey& key) const {
  auto data = diskImageDataBySearchingAllPathsForKey(key);
  if (!data) return nullptr;
  // wi_imageWithData gives GIFs and animated WebP their frames, the key then sets the scale, and
  // the result is force-decoded when shouldDecompressImages is on.
  auto image = scaledImageForKey(key, wi_imageWithData(data));
  if (shouldDecompressImages()) image = decodedImageWithImage(image);
  return image;
}

Ref<gfx::Image> WIImageCache::scaledImageForKey(const WICacheKey& key, const Ref<gfx::Image>& image) const {
  return WIImageScaledForKey(key, image);
}

Ref<fd::Operation> WIImageCache::queryDiskCacheForKey(const WICacheKey& key, WIImageCacheQueryBlock done) {
  if (!done) return nullptr;
  if (!key) {
    done(nullptr, WICacheTypeNone);
    return nullptr;
  }
  if (auto image = imageFromMemoryCacheForKey(key)) {
    done(image, WICacheTypeMemory);
    return nullptr;
  }
  // Never started: it only carries the caller's cancellation to the read.
  auto operation = rt::make<fd::Operation>();
  auto self = std::static_pointer_cast<WIImageCache>(shared_from_this());
  ioQueue_->async([self, operation, key, done = std::move(done)] {
    // Cancellation counts only up to this check: once the read starts, done is called on the main
    // queue, with a null image on a miss.
    if (operation->isCancelled()) return;
    auto image = self->diskImageForKey(key);
    if (image) self->storeInMemory(image, *key);
    dispatch::mainQueue()->async([done, image] { done(image, WICacheTypeDisk); });
  });
  return operation;
}

bool WIImageCache::diskImageExistsWithKey(const WICacheKey& key) const {
  // Checks only the default folder, on the calling thread and through the default file manager;
  // the asynchronous form uses the queue's own file manager.
  return fd::FileManager::defaultManager()->fileExistsAtPath(defaultCachePathForKey(key));
}

void WIImageCache::diskImageExistsWithKey(const WICacheKey& key, WIImageCacheCheckBlock completion) {
  auto self = std::static_pointer_cast<WIImageCache>(shared_from_this());
  ioQueue_->async([self, key, completion = std::move(completion)] {
    bool exists = self->fileManager_->fileExistsAtPath(self->defaultCachePathForKey(key));
    if (completion) dispatch::mainQueue()->async([completion, exists] { completion(exists); });
  });
}

void WIImageCache::removeImageForKey(const WICacheKey& key, bool fromDisk, std::function<void()> completion) {
  if (!key) return;
  // Memory and the weak table are cleared at once; the file is removed later on the IO queue, from
  // the default folder only. Without disk removal the completion runs on the caller's thread,
  // otherwise on the main queue.
  memCache_->removeObjectForKey(boxedKey(*key));
  {
    std::lock_guard lock(liveMutex_);
    liveAnimations_.erase(key->utf8());
  }
  if (!fromDisk) {
    if (completion) completion();
    return;
  }
  auto self = std::static_pointer_cast<WIImageCache>(shared_from_this());
  ioQueue_->async([self, key, completion = std::move(completion)] {
    self->fileManager_->removeItemAtPath(self->defaultCachePathForKey(key));
    if (completion) dispatch::mainQueue()->async(completion);
  });
}

void WIImageCache::clearMemory() {
  memCache_->removeAllObjects();
  std::lock_guard lock(liveMutex_);
  liveAnimations_.clear();
  // Reset so the next sweep comes at 32 entries again.
  liveSwept_ = 0;
}

void WIImageCache::clearDisk(std::function<void()> completion) {
  auto self = std::static_pointer_cast<WIImageCache>(shared_from_this());
  ioQueue_->async([self, completion = std::move(completion)] {
    // Removes the whole folder, hidden files included, then makes it again, empty.
    self->fileManager_->removeItemAtPath(self->diskCachePath_);
    self->fileManager_->createDirectoryAtPath(self->diskCachePath_, true);
    if (completion) dispatch::mainQueue()->async(completion);
  });
}

void WIImageCache::cleanDisk(std::function<void()> completion) {
  auto self = std::static_pointer_cast<WIImageCache>(shared_from_this());
  ioQueue_->async([self, completion = std::move(completion)] {
    self->cleanNow();
    if (completion) dispatch::mainQueue()->async(completion);
  });
}

void WIImageCache::cleanNow() {
  // Files modified at or before this instant are expired; maxCacheAge is in seconds.
  const double expiration = nowSeconds() - double(maxCacheAge());
  std::vector<FileFacts> kept;
  uint64_t currentSize = 0;
  // Hidden files are neither aged out nor counted toward the size.
  for (auto& f : enumerate(diskCachePath_.utf8(), false)) {
    if (f.directory) continue;
    std::error_code ec;
    // True exactly when modified ≤ expiration.
    if (std::max(f.modified, expiration) == expiration) {
      fs::remove(f.path, ec);
    } else {
      currentSize += f.allocated;
      kept.push_back(std::move(f));
    }
  }
  const uint64_t limit = maxCacheSize();
  // A limit of 0 means there is no size limit.
  if (limit == 0 || currentSize <= limit) return;
  // The clean goes well below the limit: with a 100 MB limit and 130 MB left, it deletes the
  // oldest files until under 50 MB.
  const uint64_t target = limit / 2;
  // Oldest first; the sort is stable, so equal times keep enumeration order.
  std::stable_sort(kept.begin(), kept.end(), [](const FileFacts& a, const FileFacts& b) { return a.modified < b.modified; });
  for (const auto& f : kept) {
    std::error_code ec;
    // A file that can't be removed is not counted off, and the subtraction is clamped at zero.
    if (fs::remove(f.path, ec)) {
      currentSize -= std::min(currentSize, f.allocated);
      if (currentSize < target) break;
    }
  }
}

void WIImageCache::backgroundCleanDisk() {
  auto app = ui::Application::sharedApplication();
  // Without an application there is no clean at all.
  if (!app) return;
  // Shared between the expiration handler and the completion: whichever runs first ends it.
  auto task = std::make_shared<std::atomic<ui::BackgroundTaskIdentifier>>(ui::UIBackgroundTaskInvalid);
  // Only the first of the expiration handler and the completion ends the task, since exchange
  // leaves the invalid identifier behind.
  auto end = [app, task] {
    auto id = task->exchange(ui::UIBackgroundTaskInvalid);
    if (id != ui::UIBackgroundTaskInvalid) app->endBackgroundTask(id);
  };
  // Stored before the clean is queued, so the completion finds the identifier.
  task->store(app->beginBackgroundTaskWithExpirationHandler(end));
  cleanDisk(end);
}

uint64_t WIImageCache::getSize() const {
  uint64_t size = 0;
  // Adds byte lengths, hidden files included, and blocks the caller until the queue reaches this
  // work.
  ioQueue_->sync([&] {
    for (const auto& f : enumerate(diskCachePath_.utf8(), true))
      if (!f.directory) size += f.size;
  });
  return size;
}

uint64_t WIImageCache::getDiskCount() const {
  uint64_t count = 0;
  // Counts every entry, folders and hidden ones included.
  ioQueue_->sync([&] { count = enumerate(diskCachePath_.utf8(), true).size(); });
  return count;
}

void WIImageCache::calculateSize(WIImageCacheSizeBlock completion) const {
  auto self = std::static_pointer_cast<const WIImageCache>(shared_from_this());
  ioQueue_->async([self, completion = std::move(completion)] {
    uint64_t count = 0, size = 0;
    // Unlike getSize, this skips hidden entries; folders count toward count but not toward size.
    for (const auto& f : enumerate(self->diskCachePath_.utf8(), false)) {
      ++count;
      if (!f.directory) size += f.size;
    }
    if (completion) dispatch::mainQueue()->async([completion, count, size] { completion(count, size); });
  });
}

}  // namespace image
