/*
 * Runs URL session tasks. Each task turns its current request into a loader job, hears the
 * loader's callbacks on the loader thread, and either hands what the client should see to the
 * session's delegate queue or collects it for a completion handler. A redirect, an authentication
 * demand or a refused resume range is held in a hop record while the transfer runs and acted on
 * once it ends, often by starting a new job for a new request. Every delivery passes through
 * deliver: it is queued on the delegate queue, or held while the task is suspended or the delegate
 * has yet to answer a response, and flushHeld later releases the held ones in order. complete is
 * guarded by closed_, so only one outcome is queued, and that outcome runs after everything
 * delivered before it. The session keeps each task until taskCompleted removes it, and it
 * invalidates itself once invalidation was asked for and no task is left.
 */
#include "platform/foundation/net/URLSession.h"

#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>

#include "platform/foundation/net/CachedURLResponse.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/net/HTTPCookieStorage.h"
#include "platform/foundation/values/Number.h"
#include "platform/foundation/threads/OperationQueue.h"
#include "platform/foundation/files/Paths.h"
#include "platform/foundation/serialization/PropertyListSerialization.h"
#include "platform/foundation/files/Stream.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/net/URLAuthenticationChallenge.h"
#include "platform/foundation/net/URLCache.h"
#include "platform/foundation/net/URLCredential.h"
#include "platform/foundation/net/URLError.h"
#include "platform/foundation/net/URLLoader.h"
#include "platform/foundation/net/URLResponse.h"
#include "platform/foundation/net/WallClock.h"
#include "platform/foundation/values/UUID.h"

namespace fd {

/// A response that ended a transfer without being delivered: a redirect to follow, an
/// authentication demand to put to the delegate, with its body, or a resumed download's range
/// that the server refused.
struct URLSessionTaskHop {
  Ref<URL> target;
  // Which redirect status came (301, 302, 303, 307 or 308); redirectedRequest uses it to choose
  // between keeping the method and body or going on as a GET.
  long status = 0;
  bool auth = false;
  bool rangeRefused = false;
  Ref<HTTPURLResponse> response;
  // The bytes of a held response's body, which deliverHeld hands on if the hop is not followed; a
  // refused range keeps none, because onData drops that body.
  std::vector<uint8_t> body;
};

RT_IMPLEMENT_PLATFORM(URLSessionDelegate) {}
// Registers state, both byte counts and both requests as properties; moveTo and updateCount send
// the change notifications for state and the counts.
RT_IMPLEMENT_PLATFORM(URLSessionTask) {
  c.property("state", &URLSessionTask::state);
  c.property("countOfBytesReceived", &URLSessionTask::countOfBytesReceived);
  c.property("countOfBytesSent", &URLSessionTask::countOfBytesSent);
  c.property("originalRequest", &URLSessionTask::originalRequest);
  c.property("currentRequest", &URLSessionTask::currentRequest);
}
RT_IMPLEMENT_PLATFORM(URLSessionDataTask) {}
RT_IMPLEMENT_PLATFORM(URLSessionUploadTask) {}
RT_IMPLEMENT_PLATFORM(URLSessionDownloadTask) {}
RT_IMPLEMENT_PLATFORM(URLSession) {}

// Gives a class a do-nothing method, with signature "v", under each named selector, so
// respondsToSelector reports it; the session checks responds before every delegate call it makes.
void URLSessionDelegate::implement(rt::Class& cls, std::initializer_list<const char*> selectors) {
  for (const char* s : selectors)
    cls.addOwnMethod(rt::Selector::named(s), [](Object*, const std::vector<rt::Value>&) { return rt::Value(); }, "v");
}

namespace {

// The body kept for the cache while a transfer runs: only for an answer the cache may store,
// and let go once it outgrows the cache's largest entry, so that a large download is not held
// twice. Touched on the loader thread until the transfer ends.
class URLSessionCacheCopy {
 public:
  // Resets the copy for a new response. keep says whether the cache may store this answer and
  // limit is its largest entry; receivedAt is stamped here, when the response arrived.
  void start(bool keep, int64_t limit) {
    keep_ = keep;
    limit_ = limit;
    bytes_.clear();
    receivedAt = secondsSince1970Now();
  }
  void append(const char* bytes, size_t length) {
    if (!keep_) return;
    // Example: limit 1000, 900 bytes kept, 200 more arrive. 1100 exceeds the limit, so keeping
    // stops for good and the buffer's memory is released by swapping it with an empty vector.
    if (bytes_.size() + length > static_cast<uint64_t>(limit_)) {
      keep_ = false;
      std::vector<uint8_t>().swap(bytes_);
      return;
    }
    bytes_.insert(bytes_.end(), bytes, bytes + length);
  }
  bool kept() const { return keep_; }
  // Leaves bytes_ moved-from, so it is meant to be called once, after the transfer ended well.
  std::vector<uint8_t> take() { return std::move(bytes_); }
  // When the request went out and its response arrived (seconds since 1970): part of the
  // stored answer's age.
  double requestedAt = 0;
  double receivedAt = 0;

 private:
  bool keep_ = false;
  int64_t limit_ = 0;
  std::vector<uint8_t> bytes_;
};

// One process-wide hook for resume and suspend, guarded by its own mutex.
struct HookSlot {
  std::mutex mutex;
  URLSessionTask::ResumeSuspendHook hook;
};

HookSlot& hookSlot() {
  // Allocated and never freed, so the slot stays usable even while statics are being destroyed at
  // exit.
  static HookSlot& slot = *new HookSlot();
  return slot;
}

// Copies the hook out under the lock and calls it unlocked, so a hook may set a new hook without
// deadlocking.
void runHook(URLSessionTask& task, bool resuming, URLSessionTaskState before) {
  URLSessionTask::ResumeSuspendHook hook;
  {
    std::lock_guard lock(hookSlot().mutex);
    hook = hookSlot().hook;
  }
  if (hook) hook(task, resuming, before);
}

// Only http and https, in any case, are loaded; start fails any other scheme as unsupported.
bool isHTTPScheme(const String& scheme) {
  std::string s = scheme.utf8();
  return strcasecmp(s.c_str(), "http") == 0 || strcasecmp(s.c_str(), "https") == 0;
}

// The entity's length in a Content-Range ("bytes */<total>", or a range before "/<total>");
// -1 when it names none.
int64_t totalOfContentRange(const std::optional<String>& field) {
  // A missing field becomes an empty string, which fails the "bytes " prefix test and gives -1.
  std::string range = field ? field->utf8() : std::string();
  size_t slash = range.rfind('/');
  if (range.rfind("bytes ", 0) != 0 || slash == std::string::npos || slash + 1 >= range.size()) return -1;
  int64_t total = 0;
  for (size_t i = slash + 1; i < range.size(); ++i) {
    if (range[i] < '0' || range[i] > '9' || total > (INT64_MAX - 9) / 10) return -1;
    total = total * 10 + (range[i] - '0');
  }
  return total;
}

// What the client hears when the bytes it held were the whole entity: a 200 of that length,
// with the refusal's fields but those about the refusal's own content.
Ref<HTTPURLResponse> wholeEntityResponse(const Ref<HTTPURLResponse>& refusal, int64_t length) {
  // Built for rangeRefused when the held bytes already were the whole entity.
  HTTPHeaderList headers;
  for (auto& [name, value] : refusal->headerFields()) {
    std::string n = name.utf8();
    // Skips every Content- field (Content-Length, Content-Range, Content-Type and the rest, any
    // case) and Transfer-Encoding, since they describe the 416's own body; a fresh Content-Length
    // of the held length is added after the loop.
    if (strncasecmp(n.c_str(), "Content-", 8) == 0 || strcasecmp(n.c_str(), "Transfer-Encoding") == 0) continue;
    headers.emplace_back(name, value);
  }
  headers.emplace_back(String("Content-Length"), String(std::to_string(length).c_str()));
  return HTTPURLResponse::create(refusal->URL(), 200, refusal->httpVersion(), std::move(headers));
}

}  // namespace

// MARK: - Task

void URLSessionTask::setResumeSuspendHook(ResumeSuspendHook hook) {
  // Replaces the hook for every task in the process; runHook picks up the new one on the next
  // resume or suspend.
  std::lock_guard lock(hookSlot().mutex);
  hookSlot().hook = std::move(hook);
}

// A task dropped mid-load stops its job, closes its file and deletes any partial file it still
// owns. cancelByProducingResumeData and finishDownload clear downloadPath_ first, so a file they
// hand on is not deleted here.
URLSessionTask::~URLSessionTask() {
  if (job_) URLLoader::shared().cancel(job_);
  if (downloadFile_) std::fclose(downloadFile_);
  if (!downloadPath_.empty()) std::remove(downloadPath_.c_str());
}

// Called once, when the session makes the task. The session's maximum response length is read here
// only.
void URLSessionTask::setUp(const Ref<URLSession>& session, uint64_t identifier, Ref<URLRequest> request,
                           CompletionHandler completion) {
  session_ = session;
  identifier_ = identifier;
  request_ = std::move(request);
  current_ = request_;
  completion_ = std::move(completion);
  // Cached because completion_ itself is moved out when it runs, and many later paths ask whether
  // a handler was given.
  hasCompletion_ = static_cast<bool>(completion_);
  if (session) maximumResponseDataLength_ = session->configuration_->maximumResponseDataLength();
  // expectedToSend_ is the body's length for an in-memory body and -1 for a stream of unknown
  // length; in any other case it keeps its default.
  if (auto body = request_->HTTPBody()) {
    expectedToSend_ = static_cast<int64_t>(body->length());
  } else if (request_->HTTPBodyStream()) {
    expectedToSend_ = -1;
  }
}

String URLSessionTask::taskDescription() const {
  std::lock_guard lock(mutex_);
  return description_;
}

void URLSessionTask::setTaskDescription(const String& description) {
  std::lock_guard lock(mutex_);
  description_ = description;
}

URLSessionTaskState URLSessionTask::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

Ref<URLRequest> URLSessionTask::currentRequest() const {
  std::lock_guard lock(mutex_);
  return current_ ? current_ : request_;
}

Ref<URLResponse> URLSessionTask::response() const {
  std::lock_guard lock(mutex_);
  return response_;
}

Ref<Error> URLSessionTask::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

// transitionMutex_ serialises whole transitions, so two moves cannot interleave their will/did
// notifications. mutex_ is held only for the test and the write, so observers notified in between
// can read the task. allowed runs under mutex_ and may change other fields together with the test.
bool URLSessionTask::moveTo(URLSessionTaskState to, const std::function<bool()>& allowed) {
  std::lock_guard transition(transitionMutex_);
  {
    std::lock_guard lock(mutex_);
    if (!allowed()) return false;
  }
  // Notifications go out only when someone observes and the class notifies automatically for
  // "state".
  bool notify = hasObservers() && automaticallyNotifiesObserversForKey("state");
  if (notify) willChangeValueForKey("state");
  {
    std::lock_guard lock(mutex_);
    state_ = to;
  }
  if (notify) didChangeValueForKey("state");
  return true;
}

// Swaps in the new count and returns the old one; observers are told only when the value really
// changes. Example: sent_ is 100 and value is 250, so 100 comes back and onSent's delta is 150.
int64_t URLSessionTask::updateCount(const char* key, std::atomic<int64_t>& slot, int64_t value) {
  if (slot.load() == value || !hasObservers() || !automaticallyNotifiesObserversForKey(key)) return slot.exchange(value);
  String k(key);
  willChangeValueForKey(k);
  int64_t old = slot.exchange(value);
  didChangeValueForKey(k);
  return old;
}

// The hook sees the state from before the call. Only a suspended task moves to running.
void URLSessionTask::resume() {
  runHook(*this, true, state());
  bool first = false;
  if (!moveTo(URLSessionTaskState::Running, [&] {
        if (state_ != URLSessionTaskState::Suspended) return false;
        first = !started_;
        started_ = true;
        return true;
      }))
    return;
  // The first resume starts the load; a later one only releases deliveries that were held while
  // suspended.
  if (first) return start();
  std::lock_guard lock(mutex_);
  flushHeld();
}

// Suspending does not stop the loader job. deliver holds back whatever the job produces until the
// next resume.
void URLSessionTask::suspend() {
  runHook(*this, false, state());
  moveTo(URLSessionTaskState::Suspended, [&] { return state_ == URLSessionTaskState::Running; });
}

void URLSessionTask::cancel() {
  std::shared_ptr<URLLoadJob> job;
  // A completion still held back (suspended, or waiting for a disposition) is replaced.
  if (!moveTo(URLSessionTaskState::Canceling, [&] {
        // Refused once the task is canceling or completed, or its finish is already queued, so a
        // second cancel does nothing.
        if (state_ == URLSessionTaskState::Canceling || state_ == URLSessionTaskState::Completed || finishQueued_)
          return false;
        job = job_;
        return true;
      }))
    return;
  if (job) URLLoader::shared().cancel(job);
  // The cancelled flag lets complete replace an outcome that is still held back, but not one
  // already queued.
  complete(makeURLError(NSURLErrorCancelled, request_->URL()), true);
}

void URLSessionTask::start() {
  auto session = session_.lock();
  Ref<URL> url = current_->URL();
  // Resume data that could not be read fails here, at the first resume, and not when the task was
  // made.
  if (resumeDataInvalid_) return complete(makeURLError(NSURLErrorCannotOpenFile, url));
  if (!url) return complete(makeURLError(NSURLErrorBadURL, nullptr));
  if (!isHTTPScheme(url->scheme())) return complete(makeURLError(NSURLErrorUnsupportedURL, url));

  // A resumed download carries an offset and the partial file's path. With the path cleared (after
  // a redirect or a failed open), the download starts from zero.
  const int64_t resumeFrom = download_ && !downloadPath_.empty() ? resumeOffset_ : 0;
  // resumeAnew_ is set by rangeRefused. The file is reopened, but no Range is asked for, and
  // resumeDownloadAt with an asked offset of 0 cuts the file to zero when the new response comes.
  const bool askRange = resumeFrom > 0 && !resumeAnew_;
  if (download_) {
    if (resumeFrom > 0) {
      // The partial file of the cancelled download; the response decides what is kept.
      downloadFile_ = std::fopen(downloadPath_.c_str(), "r+b");
      if (!downloadFile_) {
        downloadPath_.clear();
        return complete(makeURLError(NSURLErrorCannotOpenFile, url));
      }
    } else if (!createDownloadFile()) {
      return complete(makeURLError(NSURLErrorCannotCreateFile, url));
    }
  }
  std::string method = current_->HTTPMethod().utf8();
  bool isGet = method.empty() || strcasecmp(method.c_str(), "GET") == 0;
  // Only a GET without a file body uses the cache; an empty method counts as GET.
  Ref<URLCache> cache = session && isGet && !bodyFile_ ? session->configuration_->URLCache() : nullptr;
  if (cache) {
    // A usable entry is served without touching the network.
    if (auto hit = cache->usableResponseForRequest(current_)) return serveCached(hit);
    // With this policy and no usable entry, the task fails instead of loading.
    if (current_->cachePolicy() == URLRequestCachePolicy::ReturnCacheDataDontLoad)
      return complete(makeURLError(NSURLErrorResourceUnavailable, url));
    // From here on, a null cache means nothing this load brings is stored.
    if (current_->cachePolicy() == URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData) cache = nullptr;
  }
  auto stored = cache ? std::make_shared<URLSessionCacheCopy>() : nullptr;

  // A redirect or authentication demand seen in this transfer, dealt with once it ends.
  auto hop = std::make_shared<URLSessionTaskHop>();
  // Trust can be answered at session level; task-level challenge hearing also covers 401 demands.
  const bool sessionHearsTrust = session && session->responds(URLSessionDelegate::kDidReceiveChallenge);
  const bool taskHearsChallenges = session && session->responds(URLSessionDelegate::kTaskDidReceiveChallenge);
  auto job = std::make_shared<URLLoadJob>();
  job->url = url->absoluteString().utf8();
  // An empty method goes on the wire as GET.
  job->method = current_->HTTPMethod().isEmpty() ? "GET" : current_->HTTPMethod().utf8();
  for (auto& [k, v] : current_->headerFields()) {
    // Fields that could split the header block are dropped, never sent.
    if (!isValidHeaderName(k) || !isValidHeaderValue(v)) continue;
    job->headers.emplace_back(k.utf8(), v.utf8());
  }
  // Range asks from the first byte not held; example: 4096 bytes held gives "bytes=4096-".
  // If-Range carries the saved ETag or Last-Modified, so a changed entity comes back whole
  // instead.
  if (askRange) {
    job->headers.emplace_back("Range", "bytes=" + std::to_string(resumeFrom) + "-");
    if (!resumeValidator_.isEmpty()) job->headers.emplace_back("If-Range", resumeValidator_.utf8());
  }
  Ref<URLSessionConfiguration> config = session ? session->configuration_ : nullptr;
  Ref<HTTPCookieStorage> jar;
  // Cookies are used only when both the configuration and the request allow them.
  if (config && config->HTTPShouldSetCookies() && current_->HTTPShouldHandleCookies()) jar = config->HTTPCookieStorage();
  // A Cookie field the caller set wins: no cookies from the jar are added then.
  if (jar && !current_->valueForHTTPHeaderField("Cookie")) {
    for (auto& [k, v] : HTTPCookie::requestHeaderFieldsWithCookies(jar->cookiesForURL(url)))
      job->headers.emplace_back(k.utf8(), v.utf8());
  }
  Ref<InputStream> stream;
  // A file upload streams from the file. Its size, read first, becomes both the body length and
  // expectedToSend_; a file that cannot be sized or opened fails as FileDoesNotExist.
  if (bodyFile_) {
    std::error_code ec;
    auto size = std::filesystem::file_size(bodyFile_->utf8(), ec);
    stream = ec ? nullptr : InputStream::inputStreamWithFileAtPath(*bodyFile_);
    if (!stream) return complete(makeURLError(NSURLErrorFileDoesNotExist, url));
    job->bodyLength = static_cast<int64_t>(size);
    expectedToSend_ = job->bodyLength;
  } else if (auto body = current_->HTTPBody()) {
    job->body = body->vector();
  } else {
    stream = current_->HTTPBodyStream();
    if (stream) {
      // A streamed body's length comes from the caller's Content-Length field, parsed with strtoll
      // (text that is not a number gives 0). The field is removed from the headers sent and passed
      // as bodyLength instead.
      if (auto length = current_->valueForHTTPHeaderField("Content-Length")) {
        job->bodyLength = std::strtoll(length->utf8().c_str(), nullptr, 10);
        std::erase_if(job->headers, [](auto& h) { return strcasecmp(h.first.c_str(), "Content-Length") == 0; });
      }
    }
  }
  if (stream) {
    // Pulled on the loader thread as the transfer needs bytes, never read whole.
    job->bodyReader = [stream](uint8_t* buffer, size_t max) -> int64_t {
      // The stream is opened on the first read; at its end the reader returns 0.
      if (stream->streamStatus() == StreamStatus::NotOpen) stream->open();
      if (stream->streamStatus() == StreamStatus::AtEnd) return 0;
      return stream->read(buffer, max);
    };
  }
  double timeout = current_->timeoutInterval();
  // A zero or negative interval falls back to the default 60 seconds.
  job->idleTimeout = timeout > 0 ? timeout : kDefaultURLRequestTimeout;
  // Data tasks cap the body held in memory, while downloads write to a file and get no cap. A
  // negative maximum is clamped to 0, the value becomeDownload sets for a file that takes the
  // rest.
  if (!download_) job->maxBodyLength = std::max<int64_t>(maximumResponseDataLength_, 0);
  if (double limit = config ? config->timeoutIntervalForResource() : 0; limit > 0) {
    // One limit for the whole load: a redirect or an authentication retry gets what is left.
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // Set on the first start only. Example: limit 30 s and the first start at t=100 give a
    // deadline of 130; a redirect started at t=112 gets a totalTimeout of 18, and one at t=131
    // fails as timed out.
    if (resourceDeadline_ == 0) resourceDeadline_ = t + limit;
    if (t >= resourceDeadline_) return complete(makeURLError(NSURLErrorTimedOut, url));
    job->totalTimeout = resourceDeadline_ - t;
  }

  // Callbacks hold the task weakly, so a task its owner drops is not kept alive by its own job;
  // the destructor cancels that job.
  Weak<URLSessionTask> weak = selfRef();
  // A credential chosen in challengeHTTP goes with the job as user and password; a missing
  // password is sent as empty.
  if (credential_ && credential_->user()) {
    job->user = credential_->user()->utf8();
    job->password = credential_->password().value_or(String()).utf8();
  }
  job->onResponse = [weak, url, jar, hop, taskHearsChallenges, resumeFrom, askRange, cache, stored](
                        long status, const std::string& version, const URLLoadJob::Headers& headers) {
    auto self = weak.lock();
    if (!self) return;
    HTTPHeaderList list;
    for (auto& [k, v] : headers) list.emplace_back(String(k.c_str()), String(v.c_str()));
    // Cookies from every response are stored, even those of redirects and refusals, before
    // anything is held.
    if (jar) jar->setCookies(HTTPCookie::cookiesWithResponseHeaderFields(list, url));
    auto response = HTTPURLResponse::create(url, status, String(version.c_str()), std::move(list));
    if (status == 416 && askRange) {
      // Decided once the transfer ends; the refusal's own body is no part of the file.
      hop->rangeRefused = true;
      hop->response = response;
      return;
    }
    // A redirect without a Location field is treated as an ordinary response and delivered.
    if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
      if (auto location = response->valueForHTTPHeaderField("Location")) {
        hop->target = URL::URLWithString(*location, url);
        hop->status = status;
      }
    } else if (status == 401 && taskHearsChallenges && response->valueForHTTPHeaderField("WWW-Authenticate")) {
      hop->auth = true;
    }
    // Held back: the delegate (or the redirect) decides what the client sees.
    if (hop->target || hop->auth) {
      hop->response = response;
      return;
    }
    // The cache copy restarts for each delivered response, so a body held for a hop is never
    // stored.
    if (stored) stored->start(cache->mayStoreAnswer(status, headers), cache->maximumEntrySize());
    self->expectedToReceive_ = response->expectedContentLength();
    // Only a resumed download reconciles its file here; with askRange false, the asked offset of 0
    // makes the file start over.
    if (resumeFrom > 0) self->resumeDownloadAt(response, askRange ? resumeFrom : 0);
    self->receiveResponse(response);
  };
  job->onData = [weak, stored, hop](const char* bytes, size_t length) {
    // The refused range's body is dropped; a held hop's body is kept for deliverHeld; any other
    // bytes go to the cache copy and the task.
    if (hop->rangeRefused) return true;
    if (hop->target || hop->auth) {
      hop->body.insert(hop->body.end(), bytes, bytes + length);
      return true;
    }
    if (stored) stored->append(bytes, length);
    if (auto self = weak.lock()) self->receiveData(bytes, length);
    return true;
  };
  // Progress reaches the delegate only for growth. A repeated or lower count, such as a retry
  // starting over, sends nothing; example: counts 100 then 250 report a delta of 150.
  if (session && session->responds(URLSessionDelegate::kDidSendBodyData)) {
    job->onSent = [weak](int64_t sent, int64_t total) {
      auto self = weak.lock();
      if (!self) return;
      int64_t delta = sent - self->updateCount("countOfBytesSent", self->sent_, sent);
      if (delta <= 0) return;
      auto session = self->session_.lock();
      if (!session) return;
      self->deliver([self, session, delta, sent, total] {
        if (auto d = session->delegate()) d->didSendBodyData(session, self, delta, sent, total);
      });
    };
  } else {
    // Without that delegate method the count is still kept for observers.
    job->onSent = [weak](int64_t sent, int64_t) {
      if (auto self = weak.lock()) self->updateCount("countOfBytesSent", self->sent_, sent);
    };
  }
  // Server trust goes to the delegate when it asked to hear of challenges.
  auto refusedByDelegate = std::make_shared<std::atomic<bool>>(false);
  if (url->scheme().lowercaseString() == "https" && (sessionHearsTrust || taskHearsChallenges)) {
    // Runs on the loader thread during the handshake and blocks in askServerTrust for at most the
    // idle time-out.
    job->onTrust = [weak, url, sessionHearsTrust, refusedByDelegate, limit = job->idleTimeout](
                       const std::vector<std::vector<uint8_t>>& chain, X509_STORE_CTX* ctx) {
      String host = url->host().value_or(String());
      auto self = weak.lock();
      auto session = self ? self->session_.lock() : nullptr;
      // With the task or session gone, the chain gets the loader's default check for the host.
      if (!session) return URLLoader::verifyDefault(ctx, host.utf8());
      std::vector<Ref<Data>> certificates;
      for (auto& der : chain) certificates.push_back(Data::create(der.data(), der.size()));
      auto space = rt::make<URLProtectionSpace>(host, url->port().value_or(443), String("https"), std::nullopt,
                                                String(NSURLAuthenticationMethodServerTrust));
      space->setServerTrust(makeServerTrust(certificates, host), certificates);
      // A fresh challenge: no earlier failures, no response, no sender.
      auto challenge = rt::make<URLAuthenticationChallenge>(space, 0, nullptr, std::weak_ptr<URLAuthenticationChallengeSender>());
      auto answer = self->askServerTrust(session, challenge, sessionHearsTrust, limit);
      // No answer in time, or a task closed while waiting, fails the handshake.
      if (!answer) return false;
      switch (answer->first) {
        case URLSessionAuthChallengeDisposition::UseCredential:
          // UseCredential accepts the chain outright only with a server-trust credential; any
          // other credential falls back to the default check.
          if (answer->second && answer->second->isForTrust()) return true;
          return URLLoader::verifyDefault(ctx, host.utf8());
        case URLSessionAuthChallengeDisposition::PerformDefaultHandling:
        case URLSessionAuthChallengeDisposition::RejectProtectionSpace:
          return URLLoader::verifyDefault(ctx, host.utf8());
        case URLSessionAuthChallengeDisposition::CancelAuthenticationChallenge:
          // Marked so onComplete reports Cancelled and not an untrusted certificate.
          refusedByDelegate->store(true);
          return false;
      }
      return false;
    };
  }
  // sent captures the request as it went out; the cache stores the answer under it.
  job->onComplete = [weak, url, cache, stored, hop, refusedByDelegate, resumeFrom, jobRef = job.get(),
                     sent = current_](int64_t code, const std::string& message) {
    auto self = weak.lock();
    if (!self) return;
    // Hops are acted on only when the transfer itself succeeded; a refused range comes first, then
    // a redirect, then an authentication demand.
    if (code == 0 && hop->rangeRefused) return self->rangeRefused(hop, resumeFrom);
    if (code == 0 && hop->target) return self->redirect(hop);
    if (code == 0 && hop->auth) return self->challengeHTTP(hop);
    // A failure after the trust callback refused the chain is reported as Cancelled when the
    // delegate cancelled, and as an untrusted certificate otherwise.
    if (code != 0 && jobRef->trustRefused.load()) {
      return self->complete(makeURLError(refusedByDelegate->load() ? NSURLErrorCancelled
                                                                    : NSURLErrorServerCertificateUntrusted,
                                         url));
    }
    // Only a fully kept body of a successful load is offered to the cache.
    if (code == 0 && stored && stored->kept()) {
      auto response = self->response();
      auto session = self->session_.lock();
      if (URLCache::isStorable(response)) {
        auto proposed = rt::make<CachedURLResponse>(response, Data::create(stored->take()));
        // The delegate sees willCacheResponse only for a data task that has no completion handler
        // and is not a download.
        if (session && !self->hasCompletion_ && !self->download_ &&
            session->responds(URLSessionDelegate::kWillCacheResponse)) {
          // The delegate decides on its queue, before it hears of the completion.
          self->deliver([self, session, proposed, cache, sent, stored] {
            auto d = session->delegate();
            // With the delegate gone, the answer is stored as proposed.
            if (!d) return cache->storeCachedResponse(proposed, sent, stored->requestedAt, stored->receivedAt);
            d->willCacheResponse(session, std::static_pointer_cast<URLSessionDataTask>(self), proposed,
                                 [cache, sent, stored](Ref<CachedURLResponse> chosen) {
                                   // A null choice stores nothing.
                                   if (chosen)
                                     cache->storeCachedResponse(chosen, sent, stored->requestedAt, stored->receivedAt);
                                 });
          });
        } else {
          cache->storeCachedResponse(proposed, sent, stored->requestedAt, stored->receivedAt);
        }
      }
    }
    if (code == 0) return self->complete(nullptr);
    // The loader's code and message become the underlying error, and the same code becomes the URL
    // error's.
    auto underlying = Error::withDescription("kCFErrorDomainCFNetwork", code, String(message.c_str()));
    self->complete(makeURLError(code, url, underlying));
  };
  {
    std::lock_guard lock(mutex_);
    // closed_ here means a cancel came while the job was being built, so the job is never started.
    if (closed_) return;
    job_ = job;
  }
  // Stamped just before the job starts: the stored answer's age counts from the request going out.
  if (stored) stored->requestedAt = secondsSince1970Now();
  URLLoader::shared().start(job);
}

// Without a delegate that hears of redirects, the redirect is followed as built. Otherwise the
// delegate chooses a request to follow, or null to receive the redirect response itself, with its
// body, as the final answer.
void URLSessionTask::redirect(const std::shared_ptr<URLSessionTaskHop>& hop) {
  auto next = redirectedRequest(hop->target, hop->status);
  auto session = session_.lock();
  if (!session || !session->responds(URLSessionDelegate::kWillPerformHTTPRedirection)) return followRedirect(next);
  auto self = selfRef();
  deliver([self, session, hop, next] {
    auto d = session->delegate();
    if (!d) return self->followRedirect(next);
    auto answered = std::make_shared<std::atomic<bool>>(false);
    d->willPerformHTTPRedirection(session, self, hop->response, next, [self, hop, answered](Ref<URLRequest> chosen) {
      // Only the first call of the handler counts; repeats are ignored.
      if (answered->exchange(true)) return;
      if (chosen) self->followRedirect(chosen);
      else self->deliverHeld(hop);
    });
  });
}

Ref<URLRequest> URLSessionTask::redirectedRequest(const Ref<URL>& target, long status) {
  // A copy of the current request, so headers, policy and body carry over to the new URL.
  auto next = std::dynamic_pointer_cast<MutableURLRequest>(current_->mutableCopy());
  next->setURL(target);
  std::string method = next->HTTPMethod().utf8();
  // 303, and 301/302 after a POST, go on as a GET without the body.
  if (status == 303 || ((status == 301 || status == 302) && strcasecmp(method.c_str(), "POST") == 0)) {
    next->setHTTPMethod("GET");
    next->setHTTPBody(nullptr);
    next->setValueForHTTPHeaderField(std::nullopt, "Content-Type");
    next->setValueForHTTPHeaderField(std::nullopt, "Content-Length");
    // A file upload stops too, because start reads bodyFile_ before the request's body. Example: a
    // POST answered by 302 goes on as a body-less GET, while 307 and 308 keep the method and the
    // body.
    bodyFile_.reset();
  }
  return next;
}

// A body stream that has been opened cannot be read again, so a retry needs a new one from the
// delegate; an absent or unopened stream goes as is. Without a delegate that supplies streams, or
// if it gives null, the task fails as body stream exhausted.
void URLSessionTask::withFreshBody(const Ref<URLRequest>& request, std::function<void(Ref<URLRequest>)> go) {
  auto stream = request->HTTPBodyStream();
  if (!stream || stream->streamStatus() == StreamStatus::NotOpen) return go(request);
  auto session = session_.lock();
  auto fail = [self = selfRef(), url = request->URL()] {
    self->complete(makeURLError(NSURLErrorRequestBodyStreamExhausted, url));
  };
  if (!session || !session->responds(URLSessionDelegate::kNeedNewBodyStream)) return fail();
  auto self = selfRef();
  deliver([self, session, request, go, fail] {
    auto d = session->delegate();
    if (!d) return fail();
    auto answered = std::make_shared<std::atomic<bool>>(false);
    d->needNewBodyStream(session, self, [request, go, fail, answered](Ref<InputStream> fresh) {
      if (answered->exchange(true)) return;
      if (!fresh) return fail();
      // The new stream is set on a copy; setting a stream clears any body.
      auto m = std::dynamic_pointer_cast<MutableURLRequest>(request->mutableCopy());
      m->setHTTPBodyStream(fresh);
      go(m);
    });
  });
}

void URLSessionTask::followRedirect(const Ref<URLRequest>& chosen) {
  withFreshBody(chosen, [self = selfRef()](Ref<URLRequest> next) { self->sendRedirected(next); });
}

void URLSessionTask::sendRedirected(const Ref<URLRequest>& next) {
  constexpr int kMaxRedirects = 16;
  bool tooMany = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    job_.reset();
    // The count spans the whole task; example: the 17th redirect followed fails with too many
    // redirects.
    tooMany = ++redirects_ > kMaxRedirects;
    if (!tooMany) {
      current_ = next;
      // A download starts a new file for the new response.
      if (downloadFile_) std::fclose(downloadFile_);
      downloadFile_ = nullptr;
      // Removing the path also makes start create a new file instead of resuming.
      if (!downloadPath_.empty()) std::remove(downloadPath_.c_str());
      downloadPath_.clear();
    }
  }
  if (tooMany) return complete(makeURLError(NSURLErrorHTTPTooManyRedirects, next->URL()));
  // The body starts over with the new request, so the counts are reset before the new load.
  updateCount("countOfBytesReceived", received_, 0);
  expectedToReceive_ = -1;
  start();
}

// Keeps the held bytes only on a 206 whose range starts exactly at the asked offset; a 200 or a
// range that starts elsewhere cuts the file to zero. Example: 4096 asked, "bytes 4096-9999/10000"
// with a length of 5904 keeps 4096 and expects 10000.
void URLSessionTask::resumeDownloadAt(const Ref<HTTPURLResponse>& response, int64_t askedOffset) {
  int64_t offset = 0;
  if (response->statusCode() == 206) {
    // "bytes <first>-<last>/<total>": the rest is usable only if it starts where we stopped.
    std::string range = response->valueForHTTPHeaderField("Content-Range").value_or(String()).utf8();
    long long first = -1;
    if (std::sscanf(range.c_str(), "bytes %lld-", &first) == 1 && first == askedOffset) offset = askedOffset;
  }
  {
    std::lock_guard lock(mutex_);
    // Cleared so that no later start asks for a range again.
    resumeOffset_ = 0;
    if (downloadFile_) {
      std::fflush(downloadFile_);
      if (::ftruncate(fileno(downloadFile_), offset) != 0) offset = 0;
      std::fseek(downloadFile_, offset, SEEK_SET);
    }
  }
  int64_t length = response->expectedContentLength();
  resumedAt(offset, length >= 0 ? offset + length : -1);
}

// Sets the received count to the bytes kept. The delegate hears of the offset only when there is
// no completion handler.
void URLSessionTask::resumedAt(int64_t offset, int64_t expected) {
  updateCount("countOfBytesReceived", received_, offset);
  expectedToReceive_ = expected;
  auto session = session_.lock();
  if (hasCompletion_ || !session || !session->responds(URLSessionDelegate::kDidResumeAtOffset)) return;
  deliver([self = selfRef(), session, offset, expected] {
    if (auto d = session->delegate())
      d->didResumeAtOffset(session, std::static_pointer_cast<URLSessionDownloadTask>(self), offset, expected);
  });
}

void URLSessionTask::rangeRefused(const std::shared_ptr<URLSessionTaskHop>& hop, int64_t held) {
  // A cancel that came after the last byte leaves resume data holding the whole entity, and
  // asking for what follows it is asking past the end.
  const bool whole = totalOfContentRange(hop->response->valueForHTTPHeaderField("Content-Range")) == held;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    job_.reset();
    if (!whole) {
      // The entity is not the one the bytes came from: its whole body is loaded into the file.
      resumeAnew_ = true;
      if (downloadFile_) std::fclose(downloadFile_);
      downloadFile_ = nullptr;
    }
  }
  // Starts again with resumeAnew_ set: the whole entity is asked for, into the same file.
  if (!whole) return start();
  // The held bytes are the answer: the counts and a 200 of that length are delivered, and the task
  // succeeds without another load.
  resumedAt(held, held);
  receiveResponse(wholeEntityResponse(hop->response, held));
  complete(nullptr);
}

// Resume data is made only for a task still open, a GET, a response with an ETag (or else
// Last-Modified) and status 200 or 206, and at least one byte written; in any other case the
// handler gets null.
void URLSessionDownloadTask::cancelByProducingResumeData(std::function<void(Ref<Data>)> handler) {
  Ref<Data> resumeData;
  {
    std::lock_guard lock(mutex_);
    auto http = rt::as<HTTPURLResponse>(response_);
    std::optional<String> validator;
    if (http) validator = http->valueForHTTPHeaderField("ETag");
    if (http && !validator) validator = http->valueForHTTPHeaderField("Last-Modified");
    std::string method = current_->HTTPMethod().utf8();
    bool isGet = method.empty() || strcasecmp(method.c_str(), "GET") == 0;
    // After a flush, the file position is the count of bytes written.
    long written = downloadFile_ ? (std::fflush(downloadFile_), std::ftell(downloadFile_)) : 0;
    if (!closed_ && isGet && validator && written > 0 &&
        (http->statusCode() == 200 || http->statusCode() == 206)) {
      std::fclose(downloadFile_);
      downloadFile_ = nullptr;
      auto info = Dictionary::withStrings({
          {"NSURLSessionDownloadURL", StringObject::create(current_->URL()->absoluteString())},
          {"NSURLSessionResumeBytesReceived", Number::numberWithLongLong(written)},
          {"NSURLSessionResumeInfoLocalPath", StringObject::create(String(downloadPath_.c_str()))},
          {"NSURLSessionResumeEntityTag", StringObject::create(*validator)},
      });
      // Either validator goes under the entity-tag key, and start sends it back as If-Range.
      resumeData = PropertyListSerialization::dataWithPropertyList(info, PropertyListXMLFormat, 0, nullptr);
      // The partial file now belongs to the resume data.
      downloadPath_.clear();
    }
  }
  // The task is cancelled either way; with its path cleared, the partial file outlives the task.
  cancel();
  if (!handler) return;
  if (auto session = session_.lock()) {
    // The handler runs on the delegate queue, or at once when the session is gone.
    session->queue_->addOperationWithBlock([handler, resumeData] { handler(resumeData); });
  } else {
    handler(resumeData);
  }
}

// Gives the client a response that was held for a redirect or challenge as the final answer: the
// counts restart, the response and its stored body take the usual paths, and the task succeeds.
void URLSessionTask::deliverHeld(const std::shared_ptr<URLSessionTaskHop>& hop) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    job_.reset();
  }
  updateCount("countOfBytesReceived", received_, 0);
  expectedToReceive_ = hop->response->expectedContentLength();
  receiveResponse(hop->response);
  if (!hop->body.empty()) receiveData(reinterpret_cast<const char*>(hop->body.data()), hop->body.size());
  complete(nullptr);
}

void URLSessionTask::challengeHTTP(const std::shared_ptr<URLSessionTaskHop>& hop) {
  auto session = session_.lock();
  if (!session) return deliverHeld(hop);
  auto url = hop->response->URL();
  String header = hop->response->valueForHTTPHeaderField("WWW-Authenticate").value_or(String());
  auto space = URLProtectionSpace::forServerChallenge(url, header);
  // The number of credentials already tried in this task, reported as the challenge's earlier
  // failures.
  int64_t failures = 0;
  {
    std::lock_guard lock(mutex_);
    failures = authFailures_;
  }
  auto challenge = rt::make<URLAuthenticationChallenge>(space, failures, hop->response,
                                                        std::weak_ptr<URLAuthenticationChallengeSender>());
  auto self = selfRef();
  deliver([self, session, hop, challenge] {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto handler = [self, hop, answered](URLSessionAuthChallengeDisposition disposition, Ref<URLCredential> credential) {
      if (answered->exchange(true)) return;
      switch (disposition) {
        case URLSessionAuthChallengeDisposition::UseCredential:
          // Only a credential with a user leads to a retry; each retry adds one to authFailures_.
          if (credential && credential->user()) {
            {
              std::lock_guard lock(self->mutex_);
              if (self->closed_) return;
              self->credential_ = credential;
              ++self->authFailures_;
              self->job_.reset();
            }
            // The retry sends the current request again, with a new body stream if the old one was
            // already read.
            return self->withFreshBody(self->currentRequest(), [self](Ref<URLRequest> request) {
              {
                std::lock_guard lock(self->mutex_);
                if (self->closed_) return;
                self->current_ = request;
              }
              self->updateCount("countOfBytesReceived", self->received_, 0);
              self->start();
            });
          }
          // A credential without a user delivers the held 401 instead.
          return self->deliverHeld(hop);
        case URLSessionAuthChallengeDisposition::PerformDefaultHandling:
        case URLSessionAuthChallengeDisposition::RejectProtectionSpace:
          return self->deliverHeld(hop);
        case URLSessionAuthChallengeDisposition::CancelAuthenticationChallenge:
          return self->complete(makeURLError(NSURLErrorCancelled, hop->response->URL()));
      }
    };
    auto d = session->delegate();
    // With no delegate, default handling applies: the held 401 is delivered.
    if (!d) return handler(URLSessionAuthChallengeDisposition::PerformDefaultHandling, nullptr);
    d->taskDidReceiveChallenge(session, self, challenge, handler);
  });
}

// Blocks the loader thread, checking every 50 ms, until the delegate answers, the task closes, or
// seconds pass; nullopt means no answer. Only the first answer counts. The Wait is shared with the
// handler, so an answer that comes after the wait ended still has somewhere to go.
std::optional<std::pair<URLSessionAuthChallengeDisposition, Ref<URLCredential>>> URLSessionTask::askServerTrust(
    const Ref<URLSession>& session, const Ref<URLAuthenticationChallenge>& challenge, bool sessionLevel,
    double seconds) {
  struct Wait {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<std::pair<URLSessionAuthChallengeDisposition, Ref<URLCredential>>> answer;
  };
  auto wait = std::make_shared<Wait>();
  URLSessionDelegate::ChallengeHandler handler = [wait](URLSessionAuthChallengeDisposition d, Ref<URLCredential> c) {
    std::lock_guard lock(wait->mutex);
    if (wait->answer) return;
    wait->answer.emplace(d, std::move(c));
    wait->cv.notify_all();
  };
  auto self = selfRef();
  // Straight onto the delegate queue: the handshake cannot wait for a resume.
  session->queue_->addOperationWithBlock([self, session, challenge, sessionLevel, handler] {
    auto d = session->delegate();
    if (!d) return handler(URLSessionAuthChallengeDisposition::PerformDefaultHandling, nullptr);
    if (sessionLevel) d->didReceiveChallenge(session, challenge, handler);
    else d->taskDidReceiveChallenge(session, self, challenge, handler);
  });
  // Example: a 60 s idle time-out lets the handshake wait at most 60 s for the delegate.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::unique_lock lock(wait->mutex);
  while (!wait->answer && std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard taskLock(mutex_);
      if (closed_) break;
    }
    wait->cv.wait_for(lock, std::chrono::milliseconds(50));
  }
  return wait->answer;
}

// A unique file in the temporary directory. On failure the path is cleared, so nothing is removed
// later.
bool URLSessionTask::createDownloadFile() {
  downloadPath_ =
      (NSTemporaryDirectory() + String("download-") + UUID::create()->UUIDString() + String(".tmp")).utf8();
  downloadFile_ = std::fopen(downloadPath_.c_str(), "wb");
  if (!downloadFile_) downloadPath_.clear();
  return downloadFile_ != nullptr;
}

void URLSessionTask::receiveData(const char* bytes, size_t length) {
  // Once this data task became a download, its bytes pass on to the download task. While the
  // delegate decides on a response, bytes are also copied into undecidedBody_ for becomeDownload,
  // besides being delivered as data.
  if (!download_) {
    Ref<URLSessionTask> download;
    {
      std::lock_guard lock(mutex_);
      download = becameDownload_.lock();
      // Kept in case the delegate makes this a download.
      if (!download && awaitingDisposition_ && !hasCompletion_)
        undecidedBody_.insert(undecidedBody_.end(), bytes, bytes + length);
    }
    if (download) return download->receiveData(bytes, length);
  }
  // Counts every byte as it arrives, before it is written or delivered.
  updateCount("countOfBytesReceived", received_, received_ + static_cast<int64_t>(length));
  if (download_) {
    {
      std::lock_guard lock(mutex_);
      if (!downloadFile_ || std::fwrite(bytes, 1, length, downloadFile_) != length) return;
    }
    auto session = session_.lock();
    if (hasCompletion_ || !session || !session->responds(URLSessionDelegate::kDidWriteData)) return;
    // The totals are captured now, so each report carries the counts as they were after its own
    // chunk.
    deliver([self = selfRef(), session, length, total = received_.load(), expected = expectedToReceive_.load()] {
      if (auto d = session->delegate())
        d->didWriteData(session, std::static_pointer_cast<URLSessionDownloadTask>(self),
                        static_cast<int64_t>(length), total, expected);
    });
    return;
  }
  // With a completion handler, the bytes are gathered into one buffer, and complete hands it over.
  if (hasCompletion_) {
    std::lock_guard lock(mutex_);
    if (!collected_) collected_ = MutableData::create();
    std::static_pointer_cast<MutableData>(collected_)->appendBytes(bytes, length);
    return;
  }
  // The delegate gets each chunk as its own data object.
  auto session = session_.lock();
  if (!session || !session->responds(URLSessionDelegate::kDidReceiveData)) return;
  auto data = Data::create(bytes, length);
  deliver([self = selfRef(), session, data] {
    if (auto d = session->delegate())
      d->didReceiveData(session, std::static_pointer_cast<URLSessionDataTask>(self), data);
  });
}

void URLSessionTask::serveCached(const Ref<CachedURLResponse>& cached) {
  // A cached answer takes the same path as a network one: the response, its body in one piece,
  // then success; missing data counts as empty.
  auto data = cached->data() ? cached->data() : Data::create();
  expectedToReceive_ = cached->response()->expectedContentLength();
  receiveResponse(cached->response());
  if (data->length() > 0) receiveData(reinterpret_cast<const char*>(data->bytes()), data->length());
  complete(nullptr);
}

// Once anything is held, later deliveries queue behind it, so order holds. thenAwaitDisposition is
// set after this delivery is placed, so the delivery itself goes out and everything after it waits
// for answerDisposition. After closed_, deliveries are dropped.
void URLSessionTask::deliver(std::function<void()> f, bool thenAwaitDisposition) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  if (state_ == URLSessionTaskState::Suspended || awaitingDisposition_ || !held_.empty()) {
    held_.push_back(std::move(f));
  } else if (auto session = session_.lock()) {
    session->queue_->addOperationWithBlock(std::move(f));
  }
  if (thenAwaitDisposition) awaitingDisposition_ = true;
}

// Must be called with mutex_ held; resume, answerDisposition and becomeDownload lock before
// calling. With the session gone, the held work is dropped.
void URLSessionTask::flushHeld() {
  auto session = session_.lock();
  if (!session) return held_.clear();
  if (state_ == URLSessionTaskState::Suspended || awaitingDisposition_) return;
  auto held = std::move(held_);
  held_.clear();
  for (auto& f : held) session->queue_->addOperationWithBlock(std::move(f));
  // finishQueued_ then stops a later cancel from queuing a second outcome.
  if (closed_) finishQueued_ = true;  // it was the last one held
}

void URLSessionTask::receiveResponse(const Ref<URLResponse>& response) {
  {
    std::lock_guard lock(mutex_);
    response_ = response;
  }
  auto session = session_.lock();
  // With a completion handler, or no delegate that hears responses, the response is only recorded.
  if (hasCompletion_ || !session || !session->responds(URLSessionDelegate::kDidReceiveResponse)) return;
  auto self = selfRef();
  // Later deliveries wait for the answer, so the delegate decides before any data arrives.
  deliver(
      [self, session, response] {
        auto d = session->delegate();
        // With the delegate gone, the response is allowed.
        if (!d) return self->answerDisposition(URLSessionResponseDisposition::Allow);
        auto answered = std::make_shared<std::atomic<bool>>(false);
        d->didReceiveResponse(session, std::static_pointer_cast<URLSessionDataTask>(self), response,
                              [self, answered](URLSessionResponseDisposition disposition) {
                                // Only the first disposition counts.
                                if (answered->exchange(true)) return;
                                self->answerDisposition(disposition);
                              });
      },
      true);
}

void URLSessionTask::answerDisposition(URLSessionResponseDisposition d) {
  // Any disposition other than Allow or BecomeDownload cancels. Allow releases the held deliveries
  // and drops the copy kept for a possible download.
  if (d == URLSessionResponseDisposition::BecomeDownload) return becomeDownload();
  if (d != URLSessionResponseDisposition::Allow) return cancel();
  std::lock_guard lock(mutex_);
  awaitingDisposition_ = false;
  undecidedBody_.clear();
  undecidedBody_.shrink_to_fit();
  flushHeld();
}

void URLSessionTask::becomeDownload() {
  auto session = session_.lock();
  if (!session) return cancel();
  // Made outside this task's lock: the session's lock is taken before a task's elsewhere.
  auto download = rt::make<URLSessionDownloadTask>();
  {
    std::lock_guard lock(session->mutex_);
    // The same request with a new identifier and no completion handler, so the download reports
    // through the delegate.
    download->setUp(session, session->nextIdentifier_++, request_, nullptr);
    session->tasks_.push_back(download);
  }
  download->download_ = true;
  // Marked started, so a resume cannot start a second load; becomeDownload moves it to running
  // directly.
  download->started_ = true;
  {
    std::lock_guard lock(mutex_);
    download->current_ = current_;
    download->response_ = response_;
  }
  download->expectedToReceive_ = expectedToReceive_.load();
  download->sent_ = sent_.load();
  download->expectedToSend_ = expectedToSend_.load();
  auto self = selfRef();
  // The file is made before the drain loop, which writes into it.
  const bool opened = download->createDownloadFile();
  // The new task is still suspended: what it delivers is held back, in order, until it runs.
  if (session->responds(URLSessionDelegate::kDidBecomeDownloadTask)) {
    download->deliver([session, self, download] {
      if (auto d = session->delegate())
        d->didBecomeDownloadTask(session, std::static_pointer_cast<URLSessionDataTask>(self), download);
    });
  }
  bool switched = false, finished = false;
  Ref<Error> outcome;
  std::shared_ptr<URLLoadJob> job;
  // Drains bytes that came while the delegate decided, writing them outside the lock, until a
  // locked check finds none. The hand-over happens in that same locked step, so no byte falls
  // between the last copy and the switch.
  for (;;) {
    std::vector<uint8_t> body;
    {
      std::lock_guard lock(mutex_);
      if (finishQueued_ || !awaitingDisposition_) break;  // cancelled meanwhile
      body = std::move(undecidedBody_);
      undecidedBody_.clear();
      if (body.empty()) {
        // From here on the transfer's bytes and outcome go to the download task (see
        // receiveData and complete); whatever this task still held back is dropped unheard.
        awaitingDisposition_ = false;
        held_.clear();
        // finished: the transfer already ended while the delegate decided, and its held outcome is
        // replayed on the download.
        finished = closed_;
        outcome = undecidedOutcome_;
        closed_ = true;
        finishQueued_ = true;
        becameDownload_ = download;
        // The running job moves to the download, so its later callbacks reach the download through
        // becameDownload_.
        job = std::move(job_);
        job_.reset();
        download->origin_ = self;
        download->job_ = job;
        // A file takes the rest, however long.
        if (job) job->maxBodyLength = 0;
        switched = true;
        break;
      }
    }
    // Bytes that came while the delegate decided; more may arrive while these are written.
    if (opened) download->receiveData(reinterpret_cast<const char*>(body.data()), body.size());
  }
  // Cancelled meanwhile: the new download task is dropped unstarted and taken off the session's
  // list.
  if (!switched) {
    {
      std::lock_guard lock(download->mutex_);
      download->held_.clear();
    }
    session->taskCompleted(download.get());
    return;
  }
  // The data task ends without telling its delegate it completed; the session only removes it.
  moveTo(URLSessionTaskState::Completed, [] { return true; });
  download->moveTo(URLSessionTaskState::Running, [] { return true; });
  {
    std::lock_guard lock(download->mutex_);
    download->flushHeld();
  }
  // Without a file the job is stopped and the download fails.
  if (!opened) {
    if (job) URLLoader::shared().cancel(job);
    download->complete(makeURLError(NSURLErrorCannotCreateFile, request_->URL()));
  } else if (finished) {
    download->complete(outcome);
  }
  session->taskCompleted(this);
}

void URLSessionTask::complete(Ref<Error> error, bool cancelled) {
  Ref<URLSessionTask> download;
  {
    std::lock_guard lock(mutex_);
    download = becameDownload_.lock();
  }
  // After the switch, the outcome belongs to the download task.
  if (download) return download->complete(std::move(error), cancelled);
  auto session = session_.lock();
  auto self = selfRef();
  // Runs on the delegate queue as the last thing the client hears of this task.
  auto finish = [self, session, error] {
    Ref<Data> data;
    Ref<URLResponse> response;
    {
      std::lock_guard lock(self->mutex_);
      self->error_ = error;
      // The body goes to the completion, or nowhere on a failure: a task its owner keeps after
      // it ends (a list of a page's picture loads) must not keep the bytes of a refused answer.
      data = error ? nullptr : (self->collected_ ? self->collected_ : Data::create());
      self->collected_ = nullptr;
      response = self->response_;
      self->job_.reset();
      self->origin_.reset();
    }
    self->moveTo(URLSessionTaskState::Completed, [] { return true; });
    if (self->download_) {
      self->finishDownload(session, response, error);
    } else if (self->hasCompletion_) {
      auto completion = std::move(self->completion_);
      self->completion_ = nullptr;
      completion(data, response, error);
    } else if (session && session->responds(URLSessionDelegate::kDidCompleteWithError)) {
      if (auto d = session->delegate()) d->didCompleteWithError(session, self, error);
    }
    if (session) session->taskCompleted(self.get());
  };
  std::unique_lock lock(mutex_);
  // One outcome only: a later complete is ignored, except a cancel that replaces an outcome still
  // held, never one already queued.
  if (closed_ && (!cancelled || finishQueued_)) return;
  closed_ = true;
  // With no session, no one is told: the error is recorded and the state set.
  if (!session) {
    error_ = error;
    held_.clear();
    lock.unlock();
    moveTo(URLSessionTaskState::Completed, [] { return true; });
    return;
  }
  if (cancelled) {
    // Nothing that was held back reaches the delegate after a cancel.
    held_.clear();
    awaitingDisposition_ = false;
    undecidedBody_ = {};
  }
  // Queued at once when nothing blocks delivery; otherwise held behind earlier deliveries, so
  // completion comes after everything before it.
  if (cancelled || (state_ != URLSessionTaskState::Suspended && !awaitingDisposition_ && held_.empty())) {
    finishQueued_ = true;
    session->queue_->addOperationWithBlock(std::move(finish));
  } else {
    // While the delegate decides, the outcome is also kept for becomeDownload, which replays it on
    // the download task.
    if (awaitingDisposition_) undecidedOutcome_ = error;
    held_.push_back(std::move(finish));
  }
}

void URLSessionTask::finishDownload(const Ref<URLSession>& session, const Ref<URLResponse>& response,
                                    const Ref<Error>& error) {
  std::string path;
  {
    std::lock_guard lock(mutex_);
    if (downloadFile_) std::fclose(downloadFile_);
    downloadFile_ = nullptr;
    path = std::move(downloadPath_);
    downloadPath_.clear();
  }
  // A location only for success with a file.
  Ref<URL> location = !error && !path.empty() ? URL::fileURLWithPath(String(path.c_str())) : nullptr;
  auto self = std::static_pointer_cast<URLSessionDownloadTask>(selfRef());
  // The completion handler gets the file, or the delegate is told of it and then of the
  // completion.
  if (hasCompletion_) {
    auto completion = std::move(downloadCompletion_);
    downloadCompletion_ = nullptr;
    completion(location, response, error);
  } else if (session) {
    auto d = session->delegate();
    if (d && location && session->responds(URLSessionDelegate::kDidFinishDownloadingToURL))
      d->didFinishDownloadingToURL(session, self, location);
    if (d && session->responds(URLSessionDelegate::kDidCompleteWithError)) d->didCompleteWithError(session, self, error);
  }
  // Whatever the client did not move away goes now.
  if (!path.empty()) std::remove(path.c_str());
}

// MARK: - Session

Ref<URLSession> URLSession::sessionWithConfiguration(const Ref<URLSessionConfiguration>& configuration,
                                                     const Ref<URLSessionDelegate>& delegate,
                                                     const Ref<OperationQueue>& queue) {
  auto s = rt::make<URLSession>();
  // The session keeps copyConfiguration's result, not the caller's object.
  s->configuration_ = configuration ? configuration->copyConfiguration() : URLSessionConfiguration::defaultSessionConfiguration();
  s->delegate_ = delegate;
  s->queue_ = queue;
  // Without a queue, a serial one is made, running one operation at a time, which keeps each
  // task's deliveries in order.
  if (!s->queue_) {
    s->queue_ = OperationQueue::create("URLSession delegate queue");
    s->queue_->setMaxConcurrentOperationCount(1);
  }
  return s;
}

String URLSession::sessionDescription() const {
  std::lock_guard lock(mutex_);
  return description_;
}

void URLSession::setSessionDescription(const String& description) {
  std::lock_guard lock(mutex_);
  description_ = description;
}

bool URLSession::isInvalidated() const {
  std::lock_guard lock(mutex_);
  return invalidated_;
}

Ref<URLSessionDelegate> URLSession::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

bool URLSession::responds(const char* selector) const {
  auto d = delegate();
  return d && d->respondsToSelector(selector);
}

Ref<URLRequest> URLSession::prepared(const Ref<URLRequest>& request) const {
  // A null request raises.
  if (!request) rt::raise("NSInvalidArgumentException", "A task needs a request");
  auto m = std::dynamic_pointer_cast<MutableURLRequest>(request->mutableCopy());
  // An additional header is added only where the request has no field of that name, in any case.
  for (auto& [k, v] : configuration_->HTTPAdditionalHeaders())
    if (!m->valueForHTTPHeaderField(k)) m->setValueForHTTPHeaderField(v, k);
  // A request at exactly 60 s, whether left at the default or set to it, takes the configuration's
  // request time-out.
  if (request->timeoutInterval() == kDefaultURLRequestTimeout)
    m->setTimeoutInterval(configuration_->timeoutIntervalForRequest());
  return m;
}

template <class T>
Ref<T> URLSession::makeTask(const Ref<URLRequest>& request, URLSessionTask::CompletionHandler completion) {
  auto task = rt::make<T>();
  std::lock_guard lock(mutex_);
  // No task can be made once invalidation was asked for, even while tasks are still finishing.
  if (invalidating_ || invalidated_)
    rt::raise("NSGenericException", "Task created in a session that has been invalidated");
  task->setUp(selfRef(), nextIdentifier_++, request, std::move(completion));
  tasks_.push_back(task);
  return task;
}

Ref<URLSessionDataTask> URLSession::dataTaskWithRequest(const Ref<URLRequest>& request,
                                                        URLSessionTask::CompletionHandler completion) {
  return makeTask<URLSessionDataTask>(prepared(request), std::move(completion));
}

Ref<URLSessionUploadTask> URLSession::uploadTaskWithRequest(const Ref<URLRequest>& request, const Ref<Data>& body,
                                                            URLSessionTask::CompletionHandler completion) {
  auto m = std::static_pointer_cast<MutableURLRequest>(prepared(request));
  // A null body is sent as empty.
  m->setHTTPBody(body ? body : Data::create());
  return makeTask<URLSessionUploadTask>(m, std::move(completion));
}

Ref<URLSessionUploadTask> URLSession::uploadTaskWithRequest(const Ref<URLRequest>& request, const String& filePath,
                                                            URLSessionTask::CompletionHandler completion) {
  auto m = std::static_pointer_cast<MutableURLRequest>(prepared(request));
  m->setHTTPBody(nullptr);
  m->setHTTPBodyStream(nullptr);
  auto task = makeTask<URLSessionUploadTask>(m, std::move(completion));
  // Set after setUp; start sizes the file and sets expectedToSend_ from it.
  task->bodyFile_ = filePath;
  return task;
}

Ref<URLSessionUploadTask> URLSession::uploadTaskWithStreamedRequest(const Ref<URLRequest>& request) {
  return makeTask<URLSessionUploadTask>(prepared(request), nullptr);
}

Ref<URLSessionDownloadTask> URLSession::downloadTaskWithRequest(const Ref<URLRequest>& request,
                                                                URLSessionTask::DownloadCompletionHandler completion) {
  // Download completions have their own signature, so the handler is stored apart from the data
  // completion.
  auto task = makeTask<URLSessionDownloadTask>(prepared(request), nullptr);
  task->download_ = true;
  task->hasCompletion_ = static_cast<bool>(completion);
  task->downloadCompletion_ = std::move(completion);
  return task;
}

Ref<URLSessionDownloadTask> URLSession::downloadTaskWithResumeData(
    const Ref<Data>& resumeData, URLSessionTask::DownloadCompletionHandler completion) {
  Ref<Dictionary> info;
  if (resumeData) {
    info = rt::as<Dictionary>(PropertyListSerialization::propertyListWithData(resumeData, 0, nullptr, nullptr));
  }
  auto text = [&](const char* key) -> std::optional<String> {
    auto s = info ? rt::as<StringObject>(info->objectForKey(key)) : nullptr;
    return s ? std::optional<String>(s->string()) : std::nullopt;
  };
  auto urlText = text("NSURLSessionDownloadURL");
  auto path = text("NSURLSessionResumeInfoLocalPath");
  auto bytes = info ? rt::as<Number>(info->objectForKey("NSURLSessionResumeBytesReceived")) : nullptr;
  Ref<URL> url = urlText ? URL::URLWithString(*urlText) : nullptr;
  auto task = makeTask<URLSessionDownloadTask>(prepared(URLRequest::requestWithURL(url)), nullptr);
  task->download_ = true;
  task->hasCompletion_ = static_cast<bool>(completion);
  task->downloadCompletion_ = std::move(completion);
  // Damaged or incomplete resume data still makes a task, and it fails with CannotOpenFile on its
  // first resume. Without a validator no If-Range is sent.
  if (!url || !path || !bytes || bytes->longLongValue() <= 0) {
    task->resumeDataInvalid_ = true;
  } else {
    task->downloadPath_ = path->utf8();
    task->resumeOffset_ = bytes->longLongValue();
    task->resumeValidator_ = text("NSURLSessionResumeEntityTag").value_or(String());
  }
  return task;
}

void URLSession::getTasksWithCompletionHandler(TasksHandler handler) {
  std::vector<Ref<URLSessionDataTask>> data;
  std::vector<Ref<URLSessionUploadTask>> upload;
  std::vector<Ref<URLSessionDownloadTask>> download;
  {
    std::lock_guard lock(mutex_);
    for (auto& t : tasks_) {
      // Completed tasks are left out.
      if (t->state() == URLSessionTaskState::Completed) continue;
      // Upload is tested first, so a task that casts to both kinds is listed as an upload only.
      if (auto u = std::dynamic_pointer_cast<URLSessionUploadTask>(t)) {
        upload.push_back(u);
      } else if (auto d = std::dynamic_pointer_cast<URLSessionDataTask>(t)) {
        data.push_back(d);
      } else if (auto l = std::dynamic_pointer_cast<URLSessionDownloadTask>(t)) {
        download.push_back(l);
      }
    }
  }
  queue_->addOperationWithBlock(
      [handler = std::move(handler), data, upload, download] { handler(data, upload, download); });
}

// The session becomes invalid now if no task is left; otherwise that happens when the last task
// completes.
void URLSession::finishTasksAndInvalidate() {
  std::lock_guard lock(mutex_);
  invalidating_ = true;
  invalidateIfDone();
}

void URLSession::invalidateAndCancel() {
  std::vector<Ref<URLSessionTask>> tasks;
  {
    std::lock_guard lock(mutex_);
    invalidating_ = true;
    tasks = tasks_;
  }
  // Tasks are cancelled outside the session's lock, from a copied list.
  for (auto& t : tasks) t->cancel();
  std::lock_guard lock(mutex_);
  invalidateIfDone();
}

void URLSession::taskCompleted(URLSessionTask* task) {
  std::lock_guard lock(mutex_);
  // Also called for a task that was never listed here or was already removed; then nothing changes
  // but the invalidation check.
  std::erase_if(tasks_, [task](const Ref<URLSessionTask>& t) { return t.get() == task; });
  invalidateIfDone();
}

void URLSession::invalidateIfDone() {
  // Called with mutex_ held. The delegate is told once, with a null error.
  if (!invalidating_ || invalidated_ || !tasks_.empty()) return;
  invalidated_ = true;
  auto self = selfRef();
  queue_->addOperationWithBlock([self] {
    auto d = self->delegate();
    if (d && d->respondsToSelector(URLSessionDelegate::kDidBecomeInvalidWithError))
      d->didBecomeInvalidWithError(self, nullptr);
    // The session lets go of its delegate once invalid.
    std::lock_guard lock(self->mutex_);
    self->delegate_.reset();
  });
}

}  // namespace fd
