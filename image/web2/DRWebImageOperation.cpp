/*
 * Loads one image: first from the cache's memory level, then from its disk level decoded on a
 * utility queue, then over a URL connection whose callbacks a weak delegate forwards. Connection
 * work and the steps that report a result run on one network thread's run loop, and decoding runs
 * on a utility pool queue; lock_ guards what they share (cancelled_, data_, connection_, the
 * credential). While bytes arrive, partial or blurred pictures may be reported as progress. When
 * loading ends, the bytes are decoded, passed through the transform, written to every cache level
 * and reported as Finished. cancel may come from any thread: it stops pending decodes and posts
 * the teardown to the network thread.
 */
#include "image/web2/DRWebImageOperation.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <set>

#include "base/graphics/Image+DUDer.h"
#include "base/system/Application+DUDer.h"
#include "base/utility/DRDispatchQueuePool.h"
#include "image/codec/DRImage.h"
#include "image/codec/DRImageDecoder.h"
#include "image/codec/Image+DRImageCoder.h"
#include "image/web2/DRImageCache.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/net/CachedURLResponse.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/net/URLAuthenticationChallenge.h"
#include "platform/foundation/net/URLConnection.h"
#include "platform/foundation/net/URLCredential.h"
#include "platform/foundation/net/URLError.h"
#include "platform/foundation/net/URLRequest.h"
#include "platform/foundation/net/URLResponse.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/threads/RunLoop.h"
#include "platform/foundation/threads/RunLoopSource.h"
#include "platform/foundation/threads/Thread.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Number.h"
#include "platform/graphics/DecodeGate.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/ImageTypes.h"
#include "platform/runtime/Exception.h"
#include "platform/ui/view/Screen.h"

namespace image {

namespace {

/// Forwards the connection's callbacks while the operation lives; the connection holds its
/// delegate, and must not keep the operation alive through it.
class _DRConnectionDelegate : public fd::URLConnectionDelegate {
  RT_CLASS(_DRConnectionDelegate, fd::URLConnectionDelegate)
 public:
  void init(const Ref<DRWebImageOperation>& op) { op_ = op; }

  void willSendRequestForAuthenticationChallenge(const Ref<fd::URLConnection>& c,
                                                 const Ref<fd::URLAuthenticationChallenge>& ch) override {
    if (auto op = op_.lock()) op->connectionWillSendRequestForAuthenticationChallenge(c, ch);
  }
  bool connectionShouldUseCredentialStorage(const Ref<fd::URLConnection>&) override {
    auto op = op_.lock();
    return op && op->shouldUseCredentialStorage();
  }
  void didReceiveResponse(const Ref<fd::URLConnection>& c, const Ref<fd::URLResponse>& r) override {
    if (auto op = op_.lock()) op->connectionDidReceiveResponse(c, r);
  }
  void didReceiveData(const Ref<fd::URLConnection>& c, const Ref<fd::Data>& d) override {
    if (auto op = op_.lock()) op->connectionDidReceiveData(c, d);
  }
  Ref<fd::CachedURLResponse> willCacheResponse(const Ref<fd::URLConnection>& c,
                                               const Ref<fd::CachedURLResponse>& r) override {
    auto op = op_.lock();
    // A null answer keeps the response out of the URL cache, as it also does once the operation is
    // gone.
    return op ? op->connectionWillCacheResponse(c, r) : nullptr;
  }
  void connectionDidFinishLoading(const Ref<fd::URLConnection>& c) override {
    if (auto op = op_.lock()) op->connectionDidFinishLoading(c);
  }
  void didFailWithError(const Ref<fd::URLConnection>& c, const Ref<fd::Error>& e) override {
    if (auto op = op_.lock()) op->connectionDidFailWithError(c, e);
  }

 private:
  Weak<DRWebImageOperation> op_;
};

// Registers with the runtime the seven callbacks this class overrides; each key names one of them.
RT_IMPLEMENT(_DRConnectionDelegate) {
  using D = fd::URLConnectionDelegate;
  D::implement(c.cls(), {D::kWillSendRequestForAuthenticationChallenge, D::kShouldUseCredentialStorage,
                         D::kDidReceiveResponse, D::kDidReceiveData, D::kWillCacheResponse, D::kDidFinishLoading,
                         D::kDidFailWithError});
}

// Errors carry their text under the localized-description key, so a completion block can show it.
Ref<fd::Error> describedError(const char* domain, int64_t code, const char* description) {
  auto info = fd::MutableDictionary::create();
  info->setObjectForKey(fd::StringObject::create(description), fd::String(fd::NSLocalizedDescriptionKey));
  return fd::Error::create(fd::String(domain), code, info);
}

// Seconds on the steady clock; only the difference between two calls means anything, as in the
// progressive-decode throttle.
double mediaTime() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double mainScreenScale() {
  auto screen = ui::Screen::mainScreen();
  return screen && screen->scale() > 0 ? screen->scale() : 1;
}

// The utility-priority pool queue on which disk lookups, decoding and cache writes run.
Ref<dispatch::Queue> imageQueue() { return base::DRQueuePoolGetQueueForQOS(base::DRQualityOfServiceUtility); }

// Absolute strings of URLs that failed, shared by every operation in the process and guarded by
// the mutex; nothing here removes an entry, and the list is never destroyed.
struct Blacklist {
  std::mutex mutex;
  std::set<std::string> urls;
};
Blacklist& blacklist() {
  static Blacklist* list = new Blacklist;
  return *list;
}

// True only when properties holds the named sub-dictionary and that key is a nonzero number; any
// missing level reads as false.
bool propertyIsTrue(const Ref<fd::Dictionary>& properties, const char* dictionary, const char* key) {
  if (!properties) return false;
  auto sub = properties->objectForKeyAs<fd::Dictionary>(fd::String(dictionary));
  if (!sub) return false;
  auto value = sub->objectForKeyAs<fd::Number>(fd::String(key));
  return value && value->integerValue() != 0;
}

}  // namespace

RT_IMPLEMENT(DRWebImageOperation) {}

void DRWebImageOperation::init() {
  rt::raise("DRWebImageOperation init error",
            "DRWebImageOperation must be initialized with a request. Use the designated initializer to init.");
}

bool DRWebImageOperation::init(Ref<fd::URLRequest> request, DRWebImageOptions options, Ref<DRImageCache> cache,
                               std::optional<fd::String> cacheKey, DRWebImageProgressBlock progress,
                               DRWebImageTransformBlock transform, DRWebImageCompletionBlock completion) {
  // Every decode made for this load runs under this one object, so cancel() can stop all of them
  // through it.
  decodes_ = std::make_shared<gfx::DecodeCancellation>();
  if (!request) return false;
  fd::Operation::init();
  request_ = std::move(request);
  options_ = options;
  cache_ = std::move(cache);
  // Without a key the URL's absolute string serves; with no URL either, the key stays empty and
  // the cache ignores it.
  if (cacheKey) cacheKey_ = *cacheKey;
  else if (request_->URL()) cacheKey_ = request_->URL()->absoluteString();
  progress_ = std::move(progress);
  transform_ = std::move(transform);
  completion_ = std::move(completion);
  return true;
}

DRWebImageOperation::~DRWebImageOperation() {
  std::lock_guard lock(lock_);
  endBackgroundTask();
  // Only a load still running is ended here: the block captures the connection, not this, and
  // cancels it on the network thread; the caller then hears Cancelled.
  if (isExecuting() && !cancelled_) {
    cancelled_ = true;
    if (auto connection = std::move(connection_)) {
      if (indicatorApplies()) changeIndicator(false);
      networkRunLoop()->performBlock([connection] { connection->cancel(); });
    }
    if (completion_) completion_(nullptr, url(), DRWebImageFrom::None, DRWebImageStage::Cancelled, nullptr);
  }
}

Ref<fd::URL> DRWebImageOperation::url() const { return request_ ? request_->URL() : nullptr; }

bool DRWebImageOperation::isStarted() const {
  std::lock_guard lock(lock_);
  return started_;
}

Ref<fd::URLCredential> DRWebImageOperation::credential() const {
  std::lock_guard lock(lock_);
  return credential_;
}

void DRWebImageOperation::setCredential(Ref<fd::URLCredential> credential) {
  std::lock_guard lock(lock_);
  credential_ = std::move(credential);
}

fd::String DRWebImageOperation::description() const {
  return fd::String::format("<%s: %p  executing:%s finished:%s cancelled:%s>", "DRWebImageOperation", this,
                            isExecuting() ? "YES" : "NO", isFinished() ? "YES" : "NO", isCancelled() ? "YES" : "NO");
}

Ref<fd::RunLoop> DRWebImageOperation::networkRunLoop() {
  // One thread serves all operations, made on first use and never destroyed; the promise holds the
  // first caller until that thread has published its run loop.
  static Ref<fd::RunLoop>& loop = *new Ref<fd::RunLoop>([] {
    auto ready = std::make_shared<std::promise<Ref<fd::RunLoop>>>();
    auto thread = fd::Thread::create([ready] {
      auto current = fd::RunLoop::currentRunLoop();
      // A port that never fires keeps the loop running while no connection is open.
      current->addPort(fd::Port::port(), fd::String(fd::NSDefaultRunLoopMode));
      ready->set_value(current);
      // run returns whenever the loop has nothing to do, so it is called again without end.
      for (;;) current->run();
    });
    thread->setName("com.kestrum.durar.webimage.request");
    thread->start();
    return ready->get_future().get();
  }());
  return loop;
}

bool DRWebImageOperation::blacklistContains(const Ref<fd::URL>& url) {
  if (!url) return false;
  auto& list = blacklist();
  std::lock_guard lock(list.mutex);
  // Matched by exact absolute string, so the same image under another query string is a separate
  // entry.
  return list.urls.count(url->absoluteString().utf8()) > 0;
}

void DRWebImageOperation::blacklistAdd(const Ref<fd::URL>& url) {
  if (!url) return;
  auto& list = blacklist();
  std::lock_guard lock(list.mutex);
  list.urls.insert(url->absoluteString().utf8());
}

void DRWebImageOperation::onNetworkThread(void (DRWebImageOperation::*step)()) {
  // The block holds a strong reference, so the operation lives until the step has run even if
  // every other holder lets go.
  auto self = selfRef();
  networkRunLoop()->performBlock([self, step] { (self.get()->*step)(); });
}

void DRWebImageOperation::report(const Ref<gfx::Image>& image, DRWebImageFrom from, DRWebImageStage stage,
                                 const Ref<fd::Error>& error) {
  if (completion_) completion_(image, url(), from, stage, error);
}

bool DRWebImageOperation::indicatorApplies() const {
  // File URLs never move the network activity indicator.
  return (options_ & DRWebImageOptionNetworkIndicator) && url() && !url()->isFileURL();
}

void DRWebImageOperation::changeIndicator(bool up) {
  // Counts change on the main queue; the raise in startRequest is matched by one lowering when the
  // connection finishes, fails or is cancelled.
  dispatch::mainQueue()->async([up] {
    if (auto app = base::sharedExtensionApplication()) {
      if (up) base::incrementNetworkActivityCount(*app);
      else base::decrementNetworkActivityCount(*app);
    }
  });
}

void DRWebImageOperation::start() {
  std::lock_guard lock(lock_);
  started_ = true;
  // Cancelled before its queue started it: the network thread reports Cancelled, and the operation
  // finishes so its queue can drop it.
  if (cancelled_) {
    onNetworkThread(&DRWebImageOperation::cancelOperation);
    setFinished(true);
    return;
  }
  // A second start, or one made before the operation is ready, does nothing.
  if (!isReady() || isFinished() || isExecuting()) return;
  if (!request_) {
    setFinished(true);
    report(nullptr, DRWebImageFrom::None, DRWebImageStage::Finished,
           describedError(fd::NSURLErrorDomain, fd::NSURLErrorFileDoesNotExist, "request in nil"));
    return;
  }
  setExecuting(true);
  onNetworkThread(&DRWebImageOperation::startOperation);
  // When the background task expires, the load is cancelled and finished; endBackgroundTask ends
  // the task when the load ends any other way.
  if ((options_ & DRWebImageOptionBackgroundTask) && !base::isAppExtension() && taskID_ == ui::UIBackgroundTaskInvalid) {
    if (auto app = ui::Application::sharedApplication()) {
      Weak<DRWebImageOperation> weak = selfRef();
      taskID_ = app->beginBackgroundTaskWithExpirationHandler([weak] {
        if (auto self = weak.lock()) {
          self->cancel();
          self->setFinished(true);
        }
      });
    }
  }
}

void DRWebImageOperation::cancel() {
  std::lock_guard lock(lock_);
  if (cancelled_) return;
  fd::Operation::cancel();
  cancelled_ = true;
  // Stops a disk or download decode running under this load's scope, so a load scrolled past
  // releases the decoder sooner.
  if (decodes_) decodes_->cancel();
  if (isExecuting()) {
    setExecuting(false);
    onNetworkThread(&DRWebImageOperation::cancelOperation);
  }
  // A load not yet started is finished later, when its queue calls start and start sees
  // cancelled_.
  if (started_) setFinished(true);
}

void DRWebImageOperation::startOperation() {
  {
    std::lock_guard lock(lock_);
    if (cancelled_) return;
  }
  // The URL-cache and reload options go straight to the network without reading the image cache.
  if (cache_ && !(options_ & (DRWebImageOptionURLCache | DRWebImageOptionReloadCache))) {
    // The memory lookup decodes nothing, so it runs on the network thread itself.
    if (auto image = cache_->getImageForKey(cacheKey_, DRImageCacheTypeMemory)) {
      std::lock_guard lock(lock_);
      if (!cancelled_) {
        report(image, DRWebImageFrom::MemoryCache, DRWebImageStage::Finished, nullptr);
        finish();
      }
      return;
    }
    if (!(options_ & DRWebImageOptionSkipDiskCache)) {
      Weak<DRWebImageOperation> weak = selfRef();
      // Disk reads decode, so they run on the utility queue under this load's cancellation scope;
      // there the operation is held weakly, and then strongly again for the hop back.
      imageQueue()->async([weak] {
        auto self = weak.lock();
        if (!self || self->isCancelled()) return;
        gfx::DecodeCancellation::Scope forThisLoad(self->decodes_);
        auto image = self->cache_->getImageForKey(self->cacheKey_, DRImageCacheTypeDisk);
        if (image) {
          // The disk hit goes into the memory level so that the next request finds it there.
          self->cache_->setImage(image, nullptr, self->cacheKey_, DRImageCacheTypeMemory);
          networkRunLoop()->performBlock([self, image] { self->didReceiveImageFromDiskCache(image); });
        } else {
          // A miss falls through to the download, on the network thread.
          self->onNetworkThread(&DRWebImageOperation::startRequest);
        }
      });
      return;
    }
  }
  startRequest();
}

void DRWebImageOperation::didReceiveImageFromDiskCache(const Ref<gfx::Image>& image) {
  std::lock_guard lock(lock_);
  if (cancelled_) return;
  if (image) {
    report(image, DRWebImageFrom::DiskCache, DRWebImageStage::Finished, nullptr);
    finish();
  } else {
    startRequest();
  }
}

void DRWebImageOperation::startRequest() {
  if (isCancelled()) return;
  // A URL that failed before fails again at once, without sending a request.
  if ((options_ & DRWebImageOptionBlacklistFailures) && blacklistContains(url())) {
    std::lock_guard lock(lock_);
    if (!cancelled_) {
      report(nullptr, DRWebImageFrom::None, DRWebImageStage::Finished,
             describedError(fd::NSURLErrorDomain, fd::NSURLErrorFileDoesNotExist, "Failed to load URL, blacklisted."));
      finish();
    }
    return;
  }
  if (url() && url()->isFileURL()) {
    struct stat st {};
    // A file's size comes from stat, so progress has a total; -1 (unknown) when stat fails.
    expectedSize_ = ::stat(url()->path().utf8().c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
  }
  std::lock_guard lock(lock_);
  if (cancelled_) return;
  // The delegate holds the operation weakly, so the connection kept in connection_ does not keep
  // the operation alive in turn.
  connection_ = fd::URLConnection::create(request_, rt::make<_DRConnectionDelegate>(selfRef()), false);
  if (!connection_) {
    report(nullptr, DRWebImageFrom::None, DRWebImageStage::Finished,
           describedError(fd::NSURLErrorDomain, fd::NSURLErrorUnsupportedURL, "unsupported URL"));
    finish();
    return;
  }
  // The picture is held in memory until it is whole: an answer that never ends must fail
  // rather than grow without end.
  connection_->setMaximumResponseDataLength(fd::kDefaultMaximumResponseDataLength);
  connection_->start();
  // Raised only once the connection has started; each path that ends the connection lowers it
  // again.
  if (indicatorApplies()) changeIndicator(true);
}

void DRWebImageOperation::connectionDidReceiveResponse(const Ref<fd::URLConnection>& c,
                                                       const Ref<fd::URLResponse>& response) {
  if (auto http = rt::as<fd::HTTPURLResponse>(response)) {
    const int64_t status = http->statusCode();
    // An error status or 304 Not Modified ends the load, since neither brings a body to decode;
    // the status itself becomes the error code, so a 404 is reported with code 404.
    if (status > 399 || status == 304) {
      c->cancel();
      connectionDidFailWithError(c, fd::Error::create(fd::String(fd::NSURLErrorDomain), status, nullptr));
      return;
    }
  }
  std::lock_guard lock(lock_);
  const int64_t length = response ? response->expectedContentLength() : -1;
  // A zero length keeps the size stat found for a file; a negative length means unknown and is
  // stored as -1.
  if (length != 0) expectedSize_ = length < 0 ? -1 : length;
  // The announced length is the server's word only: reserve no more than a sane picture needs.
  data_ = fd::MutableData::dataWithCapacity(size_t(std::clamp<int64_t>(expectedSize_, 0, kDRMaxReservedImageBytes)));
  if (progress_ && !cancelled_) progress_(0, expectedSize_);
}

void DRWebImageOperation::connectionDidReceiveData(const Ref<fd::URLConnection>&, const Ref<fd::Data>& chunk) {
  std::lock_guard lock(lock_);
  if (cancelled_ || !chunk) return;
  if (!data_) data_ = fd::MutableData::dataWithCapacity(0);
  data_->appendData(*chunk);
  if (progress_) progress_(int64_t(data_->length()), expectedSize_);
  // The checks below run cheapest first and decide whether a partial decode is worth making.
  if (!completion_ || !(options_ & (DRWebImageOptionProgressiveDisplay | DRWebImageOptionBlurredProgressive))) return;
  const bool blur = options_ & DRWebImageOptionBlurredProgressive;
  const double now = mediaTime();
  // A chunk of 16 bytes or less adds too little to redraw; a chunk carrying 99% or more of the
  // announced size means the whole picture is about to be decoded anyway.
  if (chunk->length() <= 16) return;
  if (expectedSize_ > 0 && double(chunk->length()) >= 0.99 * double(expectedSize_)) return;
  if (progressiveIgnored_) return;
  // At most one partial decode every 0.2 s, or every 0.4 s when blurred: a chunk 0.3 s after the
  // last blurred picture is skipped.
  if (now - lastProgressiveDecodeTimestamp_ < (blur ? 0.4 : 0.2)) return;
  partialImage(now);
}

void DRWebImageOperation::partialImage(double now) {
  const bool blur = options_ & DRWebImageOptionBlurredProgressive;
  // Once this gives up, progressiveIgnored_ stops every later chunk from trying again.
  auto giveUp = [this] {
    progressiveDecoder_.reset();
    progressiveIgnored_ = true;
  };
  if (!progressiveDecoder_) {
    progressiveDecoder_ = gfx::ImageSource::createIncremental();
    progressiveDecoder_->setPixelBudget(gfx::kDisplayPixelBudget);  // as the whole picture will be
  }
  // The decoder copies only the bytes it has not seen and keeps none of these, which go on
  // growing: a copy of them all at every update cost the download the square of its size.
  progressiveDecoder_->updateData(data_, false);
  if (cancelled_) return;
  const DRImageFileType type = DRImageTypeFromData(data_.get());
  // WebP and unknown formats get no partial pictures, and a blurred one comes only from JPEG or
  // PNG.
  if (type == DRImageFileTypeUnknown || type == DRImageFileTypeWebP || type == DRImageFileTypeOther ||
      (blur && type != DRImageFileTypeJPEG && type != DRImageFileTypePNG))
    return giveUp();
  if (progressiveDecoder_->count() == 0) return;
  auto properties = progressiveDecoder_->copyPropertiesAtIndex(0);
  // Decided once per load: a JPEG must be progressive and a PNG interlaced, or blurring is
  // dropped.
  if (blur && !progressiveDetected_) {
    const bool progressive =
        type == DRImageFileTypeJPEG
            ? propertyIsTrue(properties, gfx::kCGImagePropertyJFIFDictionary, gfx::kCGImagePropertyJFIFIsProgressive)
            : propertyIsTrue(properties, gfx::kCGImagePropertyPNGDictionary, gfx::kCGImagePropertyPNGInterlaceType);
    if (!progressive) return giveUp();
    progressiveDetected_ = true;
  }
  if (blur && type == DRImageFileTypeJPEG) {
    // A blurred picture only when a new scan has begun since the last search.
    const uint64_t length = data_->length();
    const uint64_t searched = progressiveScanedLength_;
    // At least 7 new bytes past the last search are needed before looking: with 100 searched, 106
    // bytes return here and 107 search.
    if (int64_t(length) - int64_t(searched) - 4 < 3) return;
    const auto* bytes = static_cast<const uint8_t*>(data_->bytes());
    bool found = false;
    for (uint64_t i = searched; i + 1 < length - 4 + 1 && i + 1 < length; ++i) {
      // The JPEG start-of-scan marker: a new scan means a sharper picture is ready to show.
      if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) {
        found = true;
        break;
      }
    }
    // The search moves on to the current length, so bytes already searched are not searched again.
    progressiveScanedLength_ = length;
    if (!found || cancelled_) return;
  }
  // The full pixel size is read once, from the first properties that carry it; until then no
  // partial picture is made.
  if (fullWidth_ <= 0 || fullHeight_ <= 0) {
    if (properties) {
      if (auto w = properties->objectForKeyAs<fd::Number>(fd::String(gfx::kCGImagePropertyPixelWidth)))
        fullWidth_ = w->integerValue();
      if (auto h = properties->objectForKeyAs<fd::Number>(fd::String(gfx::kCGImagePropertyPixelHeight)))
        fullHeight_ = h->integerValue();
    }
    if (fullWidth_ <= 0 || fullHeight_ <= 0) return;
  }
  // The picture so far as the decoder bounds it: nothing where the data cannot fill the size
  // claimed, reduced past the pixel budget, the rows not yet decoded clear. A reduced one
  // keeps its size in points, each point holding fewer pixels.
  auto frame = progressiveDecoder_->createImageAtIndex(0);
  if (!frame || frame->width() == 0 || frame->height() == 0) return;
  // Made at the main screen's scale, with the size the decoder reports for the pixels it shows.
  Ref<gfx::Image> partial = gfx::Image::imageWithCGImage(frame, mainScreenScale(), gfx::ImageOrientation::Up,
                                                         progressiveDecoder_->pixelsShownBy(0, *frame));
  if (!partial) return;
  if (!blur) {
    report(partial, DRWebImageFrom::Remote, DRWebImageStage::Progress, nullptr);
    lastProgressiveDecodeTimestamp_ = now;
    return;
  }
  // Blurred pictures wait until the decoded area reaches the bottom-right corner.
  if ((frame->pixel(frame->width() - 1, frame->height() - 1) >> 24) == 0) return;
  const uint64_t n = ++progressiveDisplayCount_;
  double radius = 32.0 / double(n);
  // The radius shrinks as the download grows. With 100000 bytes expected, 50000 received give 32 ×
  // (1/2.1 − 0.25) ≈ 7.2, and all 100000 give about 0.9. With no length known, the nth blurred
  // picture uses 32/n: first 32, then 16.
  if (expectedSize_ > 0)
    radius = 32.0 * (1.0 / (3.0 * double(data_->length()) / double(expectedSize_) + 0.6) - 0.25);
  auto blurred = base::imageByBlurRadius(*partial, radius, nullptr, gfx::BlendMode(0), 1.0, nullptr);
  if (!blurred) return;
  report(blurred, DRWebImageFrom::Remote, DRWebImageStage::Progress, nullptr);
  lastProgressiveDecodeTimestamp_ = now;
}

void DRWebImageOperation::connectionDidFinishLoading(const Ref<fd::URLConnection>&) {
  std::lock_guard lock(lock_);
  connection_.reset();
  if (cancelled_) return;
  Weak<DRWebImageOperation> weak = selfRef();
  // Decoding leaves the network thread for the utility queue; it is held weakly, so a load
  // released meanwhile decodes nothing.
  imageQueue()->async([weak] {
    if (auto self = weak.lock()) self->decode();
  });
  if (indicatorApplies()) changeIndicator(false);
}

void DRWebImageOperation::decode() {
  Ref<fd::Data> data;
  {
    std::lock_guard lock(lock_);
    // Cancelled before its turn came: a load scrolled past makes nothing, and the decode
    // gate's line is not made longer by it.
    if (cancelled_) return;
    // The bytes are taken under the lock and decoded outside it, so the connection callbacks are
    // not held up by a long decode.
    data = data_;
  }
  // cancel() can stop this decode through the shared cancellation object.
  gfx::DecodeCancellation::Scope forThisLoad(decodes_);
  const double scale = mainScreenScale();
  const bool decodeForDisplay = !(options_ & DRWebImageOptionNoDecode);
  Ref<gfx::Image> image;
  // The downloaded file is what the disk level keeps, so that it gives back the very picture
  // this decode makes; only a first frame taken from an animation is stored as its bitmap.
  bool keepBytes = true;
  // Pictures are decoded to be shown: within the display budget, as the disk level decodes them.
  if (options_ & DRWebImageOptionFirstFrameOnly) {
    auto decoder = DRImageDecoder::decoderWithData(data, scale, gfx::kDisplayPixelBudget);
    auto frame = decoder ? decoder->frameAtIndex(0, decodeForDisplay) : nullptr;
    if (frame) image = frame->image;
    // The bytes stay only for a still picture; for an animation they would give back every frame
    // rather than the first.
    keepBytes = decoder && decoder->frameCount() <= 1;
  } else if (auto made = DRImage::imageWithData(data, scale, gfx::kDisplayPixelBudget)) {
    image = decodeForDisplay ? imageByDecoded(made) : Ref<gfx::Image>(made);
  }
  if (!image) {
    // Bytes that made no picture are kept only where they always were.
    const DRImageFileType type = DRImageTypeFromData(data.get());
    keepBytes = type == DRImageFileTypeJPEG || type == DRImageFileTypePNG;
  }
  {
    std::lock_guard lock(lock_);
    // Without bytes, the cache gets only the image and stores it as an encoded bitmap.
    if (!keepBytes) data_.reset();
    if (cancelled_) return;
  }
  if (transform_ && image) {
    auto transformed = transform_(image, url());
    // A transform that makes a new picture drops the file, so the disk level keeps what was shown;
    // a null result reaches didReceiveImageFromWeb as a decode failure.
    if (transformed != image) {
      std::lock_guard lock(lock_);
      data_.reset();
    }
    image = transformed;
    if (isCancelled()) return;
  }
  auto self = selfRef();
  // The result goes back to the network thread, where it is reported and the load finishes.
  networkRunLoop()->performBlock([self, image] { self->didReceiveImageFromWeb(image); });
}

void DRWebImageOperation::didReceiveImageFromWeb(const Ref<gfx::Image>& image) {
  std::lock_guard lock(lock_);
  if (cancelled_) return;
  // A failed decode writes nothing, except under the reload option, where any kept bytes still go
  // to the cache.
  if (cache_ && (image || (options_ & DRWebImageOptionReloadCache))) {
    auto cache = cache_;
    // A copy, because data_ is released just below while the write runs later on the utility
    // queue.
    auto data = data_ ? fd::Data::create(data_->bytes(), data_->length()) : nullptr;
    auto key = cacheKey_;
    imageQueue()->async([cache, image, data, key] { cache->setImage(image, data, key, DRImageCacheTypeAll); });
  }
  data_.reset();
  Ref<fd::Error> error;
  if (!image) {
    error = describedError(DRImageErrorDomain, -1, "Web image decode fail.");
    // With the blacklist option, the first failure lists the URL; a failure for a URL already
    // listed reports the blacklisted error instead.
    if (options_ & DRWebImageOptionBlacklistFailures) {
      if (blacklistContains(url()))
        error = describedError(fd::NSURLErrorDomain, fd::NSURLErrorFileDoesNotExist, "Failed to load URL, blacklisted.");
      else blacklistAdd(url());
    }
  }
  report(image, DRWebImageFrom::Remote, DRWebImageStage::Finished, error);
  finish();
}

void DRWebImageOperation::connectionDidFailWithError(const Ref<fd::URLConnection>&, const Ref<fd::Error>& error) {
  std::lock_guard lock(lock_);
  if (cancelled_) return;
  report(nullptr, DRWebImageFrom::None, DRWebImageStage::Finished, error);
  connection_.reset();
  data_.reset();
  if (indicatorApplies()) changeIndicator(false);
  finish();
  // Errors that may pass (no connection, a cancellation, a timeout) leave the URL off the list;
  // any other error lists it, for example a 404 passed in with its status as the code.
  if (options_ & DRWebImageOptionBlacklistFailures) {
    const int64_t code = error ? error->code() : 0;
    if (code != fd::NSURLErrorNotConnectedToInternet && code != fd::NSURLErrorCancelled &&
        code != fd::NSURLErrorTimedOut && code != fd::NSURLErrorUserCancelledAuthentication)
      blacklistAdd(url());
  }
}

Ref<fd::CachedURLResponse> DRWebImageOperation::connectionWillCacheResponse(const Ref<fd::URLConnection>&,
                                                                            const Ref<fd::CachedURLResponse>& cached) {
  // The URL cache keeps the response only under the URL-cache option.
  return (options_ & DRWebImageOptionURLCache) ? cached : nullptr;
}

void DRWebImageOperation::connectionWillSendRequestForAuthenticationChallenge(
    const Ref<fd::URLConnection>&, const Ref<fd::URLAuthenticationChallenge>& challenge) {
  auto sender = challenge->sender();
  if (!sender) return;
  const auto& space = challenge->protectionSpace();
  if (space && space->authenticationMethod() == fd::String(fd::NSURLAuthenticationMethodServerTrust)) {
    // With the trust-any option the server's trust is answered with a credential made from it;
    // otherwise the system's default handling decides.
    if (options_ & DRWebImageOptionTrustAnyCertificate)
      sender->useCredential(fd::URLCredential::credentialForTrust(space->serverTrust()), challenge);
    else sender->performDefaultHandling(challenge);
    return;
  }
  auto credential = this->credential();
  // The stored credential is offered on the first challenge only; after a failure the request goes
  // on without one rather than sending the same credential again.
  if (challenge->previousFailureCount() == 0 && credential) sender->useCredential(credential, challenge);
  else sender->continueWithoutCredential(challenge);
}

// Runs on the network thread after cancel, or after a start that found the load already cancelled;
// it reports Cancelled and ends the background task.
void DRWebImageOperation::cancelOperation() {
  std::lock_guard lock(lock_);
  if (auto connection = std::move(connection_)) {
    if (indicatorApplies()) changeIndicator(false);
    connection->cancel();
  }
  report(nullptr, DRWebImageFrom::None, DRWebImageStage::Cancelled, nullptr);
  endBackgroundTask();
}

// Each load that ends on its own, with a result or an error, ends here: executing off, finished
// on, background task ended.
void DRWebImageOperation::finish() {
  setExecuting(false);
  setFinished(true);
  endBackgroundTask();
}

void DRWebImageOperation::endBackgroundTask() {
  std::lock_guard lock(lock_);
  if (taskID_ == ui::UIBackgroundTaskInvalid) return;
  if (auto app = ui::Application::sharedApplication()) app->endBackgroundTask(taskID_);
  // Reset, so that a later call, from finish and then from the destructor, does nothing.
  taskID_ = ui::UIBackgroundTaskInvalid;
}

}  // namespace image
