/*
 * Coalesces image requests by absolute URL string: downloadImageWithURL adds a caller to the URL's
 * entry in URLCallbacks_, and only the entry's first caller builds and queues an operation through
 * makeOperation. The operation's progress, completion and cancel blocks find the callers again by
 * URL and download id, so an entry a later download has taken over is left alone. URLCallbacks_ is
 * read with sync blocks and changed with barrier blocks on the concurrent barrier queue. Request
 * settings sit behind settingsMutex_ and are copied out before use, and every block holds the
 * downloader weakly and does nothing once it is gone.
 */
#include "image/web/WIWebImageDownloader.h"

#include <mutex>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/net/URLCredential.h"

namespace image {

namespace {
constexpr const char* kBarrierQueueLabel = "com.dolvaring.WIWebImageDownloaderBarrierQueue";
// Used whenever downloadTimeout() is 0.
constexpr double kDefaultTimeout = 15.0;

// An activity indicator class, when the program has one, shows while downloads run: its shared
// instance follows the start and stop notifications. Done once, before the first downloader.
void tieActivityIndicator() {
  const rt::Class* indicatorClass = rt::classFromString("WINetworkActivityIndicator");
  const rt::Selector shared = rt::Selector::named("sharedActivityIndicator");
  // Class and selector are looked up by name at run time; without either, downloads run with no
  // indicator.
  if (!indicatorClass || !indicatorClass->respondsToClassSelector(shared)) return;
  rt::Id indicator = indicatorClass->metaclass()->invoke(const_cast<rt::Class*>(indicatorClass), shared).object();
  if (!indicator) return;
  auto center = fd::NotificationCenter::defaultCenter();
  // Removing any earlier registration first keeps one observer per notification, so each start or
  // stop reaches the indicator once.
  center->removeObserver(indicator, fd::String(WIWebImageDownloadStartNotification), nullptr);
  center->removeObserver(indicator, fd::String(WIWebImageDownloadStopNotification), nullptr);
  center->addObserver(indicator, rt::Selector::named("startActivity"), fd::String(WIWebImageDownloadStartNotification),
                      nullptr);
  center->addObserver(indicator, rt::Selector::named("stopActivity"), fd::String(WIWebImageDownloadStopNotification),
                      nullptr);
}

}  // namespace

RT_IMPLEMENT(WIWebImageDownloader) {}

Ref<WIWebImageDownloader> WIWebImageDownloader::sharedDownloader() {
  // The Ref is allocated and never freed, so the shared downloader outlives static destruction.
  static Ref<WIWebImageDownloader>& shared = *new Ref<WIWebImageDownloader>(rt::make<WIWebImageDownloader>());
  return shared;
}

void WIWebImageDownloader::init() {
  static std::once_flag classSetUp;
  // The once flag is shared by every instance, so only the first init on any thread ties the
  // indicator.
  std::call_once(classSetUp, tieActivityIndicator);
  downloadQueue_ = fd::OperationQueue::create("com.dolvaring.WIWebImageDownloader");
  // At most six downloads run at once; the rest wait in the queue.
  downloadQueue_->setMaxConcurrentOperationCount(6);
  headers_ = {{fd::String("Accept"), fd::String("image/*;q=0.8")}};
  barrierQueue_ = dispatch::Queue::createConcurrent(kBarrierQueueLabel);
}

WIWebImageDownloader::~WIWebImageDownloader() {
  if (downloadQueue_) downloadQueue_->cancelAllOperations();
}

void WIWebImageDownloader::setValueForHTTPHeaderField(const std::optional<fd::String>& value, const fd::String& field) {
  std::lock_guard lock(settingsMutex_);
  auto it = std::find_if(headers_.begin(), headers_.end(), [&](const auto& h) { return h.first == field; });
  // A missing value removes the field; only the first entry with that name is changed or removed.
  if (!value) {
    if (it != headers_.end()) headers_.erase(it);
  } else if (it != headers_.end()) {
    it->second = *value;
  } else {
    headers_.emplace_back(field, *value);
  }
}

std::optional<fd::String> WIWebImageDownloader::valueForHTTPHeaderField(const fd::String& field) const {
  std::lock_guard lock(settingsMutex_);
  for (const auto& [name, value] : headers_)
    if (name == field) return value;
  return std::nullopt;
}

fd::HTTPHeaderList WIWebImageDownloader::HTTPHeaders() const {
  std::lock_guard lock(settingsMutex_);
  return headers_;
}

void WIWebImageDownloader::setHeadersFilter(HeadersFilter filter) {
  std::lock_guard lock(settingsMutex_);
  headersFilter_ = std::move(filter);
}

void WIWebImageDownloader::setUsername(std::optional<fd::String> user) {
  std::lock_guard lock(settingsMutex_);
  username_ = std::move(user);
}

void WIWebImageDownloader::setPassword(std::optional<fd::String> password) {
  std::lock_guard lock(settingsMutex_);
  password_ = std::move(password);
}

void WIWebImageDownloader::setOperationFactory(OperationFactory factory) {
  std::lock_guard lock(settingsMutex_);
  factory_ = std::move(factory);
}

size_t WIWebImageDownloader::callerCount(const Ref<fd::URL>& url) const {
  // Counts callers waiting on the URL's current download: 0 for a null URL or one with no entry.
  if (!url) return 0;
  size_t count = 0;
  barrierQueue_->sync([&] {
    auto it = URLCallbacks_.find(url->absoluteString().utf8());
    if (it != URLCallbacks_.end()) count = it->second.callers.size();
  });
  return count;
}

std::vector<WIWebImageDownloader::Caller> WIWebImageDownloader::callersOf(const std::string& url,
                                                                          uint64_t downloadId) const {
  std::vector<Caller> callers;
  barrierQueue_->sync([&] {
    auto it = URLCallbacks_.find(url);
    // The id check gives a finished download no callers once its URL belongs to a newer download,
    // e.g. download 1 erased and a new request making download 4.
    if (it != URLCallbacks_.end() && it->second.downloadId == downloadId) callers = it->second.callers;
  });
  return callers;
}

Ref<WIWebImageDownloadToken> WIWebImageDownloader::downloadImageWithURL(const Ref<fd::URL>& url,
                                                                        WIDownloaderOptions options,
                                                                        WIDownloaderProgressBlock progress,
                                                                        WIDownloaderCompletedBlock completed) {
  // No token and no download: the completion hears at once, with nothing and finished false.
  if (!url) {
    if (completed) completed(nullptr, nullptr, nullptr, false);
    return nullptr;
  }
  const std::string key = url->absoluteString().utf8();
  Ref<WIWebImageDownloadToken> token;
  barrierQueue_->syncBarrier([&] {
    // first is true only when the URL had no entry, i.e. no download in flight.
    auto [it, first] = URLCallbacks_.try_emplace(key);
    Entry& entry = it->second;
    // Caller and download ids share one counter: a first request gets caller 0 and download 1, a
    // second for the same URL caller 2 joining download 1.
    const uint64_t callerId = nextId_++;
    entry.callers.push_back(Caller{callerId, std::move(progress), std::move(completed)});
    if (first) {
      entry.downloadId = nextId_++;
      // Made and queued inside the barrier, so that two requests never make two downloads.
      entry.operation = makeOperation(url, options, entry.downloadId);
    }
    Weak<WIWebImageDownloader> weak = std::static_pointer_cast<WIWebImageDownloader>(shared_from_this());
    // The token records whether its request started the download.
    token = rt::make<WIWebImageDownloadToken>(weak, key, entry.downloadId, callerId, entry.operation, first);
  });
  return token;
}

Ref<WIWebImageDownloaderOperation> WIWebImageDownloader::makeOperation(const Ref<fd::URL>& url,
                                                                       WIDownloaderOptions options,
                                                                       uint64_t downloadId) {
  const double timeout = downloadTimeout() == 0 ? kDefaultTimeout : downloadTimeout();
  auto request = fd::MutableURLRequest::requestWithURL(
      url,
      (options & WIDownloaderUseURLCache) ? fd::URLRequestCachePolicy::UseProtocolCachePolicy
                                          : fd::URLRequestCachePolicy::ReloadIgnoringLocalCacheData,
      timeout);
  // Cookies are sent only when the option asks for them.
  request->setHTTPShouldHandleCookies((options & WIDownloaderHandleCookies) != 0);
  request->setHTTPShouldUsePipelining(true);
  HeadersFilter filter;
  OperationFactory factory;
  std::optional<fd::String> user, password;
  fd::HTTPHeaderList headers;
  {
    std::lock_guard lock(settingsMutex_);
    filter = headersFilter_;
    factory = factory_;
    user = username_;
    password = password_;
    headers = headers_;
  }
  // The filter gets a copy of the headers and its result replaces them whole.
  request->setAllHTTPHeaderFields(filter ? filter(url, headers) : headers);

  Weak<WIWebImageDownloader> weak = std::static_pointer_cast<WIWebImageDownloader>(shared_from_this());
  const std::string key = url->absoluteString().utf8();
  // Progress goes to a copy of the callers taken under sync, so a caller may cancel from inside
  // its callback.
  auto progressBlock = [weak, key, downloadId](int64_t received, int64_t expected) {
    auto self = weak.lock();
    if (!self) return;
    for (const auto& caller : self->callersOf(key, downloadId))
      if (caller.progress) caller.progress(received, expected);
  };
  auto completedBlock = [weak, key, downloadId](Ref<gfx::Image> image, Ref<fd::Data> data, Ref<fd::Error> error,
                                                bool finished) {
    auto self = weak.lock();
    if (!self) return;
    std::vector<Caller> callers;
    // A barrier because a final result erases the entry; partial results, finished false, keep it
    // so later callers still hear the rest.
    self->barrierQueue_->syncBarrier([&] {
      auto it = self->URLCallbacks_.find(key);
      if (it == self->URLCallbacks_.end() || it->second.downloadId != downloadId) return;
      callers = it->second.callers;
      if (finished) self->URLCallbacks_.erase(it);
    });
    for (const auto& caller : callers)
      if (caller.completed) caller.completed(image, data, error, finished);
  };
  auto cancelledBlock = [weak, key, downloadId] {
    auto self = weak.lock();
    if (!self) return;
    // Only this download's entry: a later request for the URL may already have a new one.
    self->barrierQueue_->asyncBarrier([self, key, downloadId] {
      auto it = self->URLCallbacks_.find(key);
      if (it != self->URLCallbacks_.end() && it->second.downloadId == downloadId) self->URLCallbacks_.erase(it);
    });
  };
  // A factory replaces the default operation but receives the same three blocks.
  auto operation = factory ? factory(request, options, progressBlock, completedBlock, cancelledBlock)
                           : WIWebImageDownloaderOperation::create(request, options, progressBlock, completedBlock,
                                                                   cancelledBlock);
  operation->setShouldDecompressImages(shouldDecompressImages());
  // A credential is set only when both user and password are.
  if (user && password)
    operation->setCredential(fd::URLCredential::credentialWithUser(*user, *password, fd::URLCredentialPersistence::ForSession));
  if (options & WIDownloaderHighPriority) operation->setQueuePriority(fd::OperationQueuePriority::High);
  else if (options & WIDownloaderLowPriority) operation->setQueuePriority(fd::OperationQueuePriority::Low);
  downloadQueue_->addOperation(operation);
  // Last in, first out: each earlier operation waits on the newer one, so after A then B, B runs
  // first and A waits for it.
  if (executionOrder() == WIDownloaderLIFO) {
    if (auto last = lastAddedOperation_.lock()) last->addDependency(operation);
    // Held weakly, so a finished operation is not kept alive for the next one to depend on.
    lastAddedOperation_ = operation;
  }
  return operation;
}

void WIWebImageDownloader::cancel(const WIWebImageDownloadToken& token) {
  Ref<WIWebImageDownloaderOperation> orphan;
  barrierQueue_->syncBarrier([&] {
    auto it = URLCallbacks_.find(token.url());
    // A stale token, for a URL now downloaded under another id, changes nothing.
    if (it == URLCallbacks_.end() || it->second.downloadId != token.downloadId()) return;
    auto& callers = it->second.callers;
    std::erase_if(callers, [&](const Caller& c) { return c.id == token.callerId(); });
    // The download stops only when its last caller cancels; until then it runs for the rest.
    if (callers.empty()) {
      orphan = it->second.operation;
      URLCallbacks_.erase(it);
    }
  });
  // Outside the barrier: cancelling an operation not yet started runs its cancel block here.
  if (orphan) orphan->cancel();
}

}  // namespace image
