/*
 * Runs one URL load for a delegate and reports its progress on the run loops the connection is
 * scheduled in. launch turns the current request into a job for the shared URLLoader. The job's
 * callbacks run on the loader thread, record what they learn in a Transfer shared with the
 * connection, and queue blocks that drain() runs through a single run-loop source. GET loads first
 * consult the shared URL cache, and redirects, 401 challenges and 304 answers are held back until
 * completion decides what to do with them. Server trust questions block the loader thread until
 * the delegate answers, the connection is cancelled or the idle timeout passes; start() must come
 * before any delivery, and end() tears everything down once.
 */
#include "platform/foundation/net/URLConnection.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <future>

#include "platform/foundation/net/CachedURLResponse.h"
#include "platform/foundation/net/URLCache.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/threads/OperationQueue.h"
#include "platform/foundation/threads/RunLoop.h"
#include "platform/foundation/threads/RunLoopSource.h"
#include "platform/foundation/files/Stream.h"
#include "platform/foundation/threads/Thread.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/net/URLCredential.h"
#include "platform/foundation/net/URLError.h"
#include "platform/foundation/net/URLLoader.h"
#include "platform/foundation/net/URLResponse.h"
#include "platform/foundation/net/WallClock.h"

namespace fd {

RT_IMPLEMENT_PLATFORM(URLConnectionDelegate) {}
RT_IMPLEMENT_PLATFORM(URLConnection) {}

// Gives the class a do-nothing method of its own under each listed selector, which lets a delegate
// class declare which callbacks it handles; "v" is the method's type string.
void URLConnectionDelegate::implement(rt::Class& cls, std::initializer_list<const char*> selectors) {
  for (const char* s : selectors)
    cls.addOwnMethod(rt::Selector::named(s), [](Object*, const std::vector<rt::Value>&) { return rt::Value(); }, "v");
}

namespace {

// A connection redirected more than this many times fails.
constexpr int kMaxRedirects = 16;
// Body bytes received and not yet handed to the delegate, beyond which the transfer pauses
// until the delegate has taken them: a fast sender must not pile a second copy of a large
// body up in the connection's queue.
constexpr size_t kInboxLimit = 1u << 20;

bool isRedirectStatus(long status) {
  // Only these five statuses are followed, and only when a Location field is present.
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool hasHeader(const URLLoadJob::Headers& headers, const char* name) {
  for (auto& h : headers)
    if (strcasecmp(h.first.c_str(), name) == 0) return true;
  return false;
}

String mimeTypeForExtension(const String& ext) {
  static const std::pair<const char*, const char*> table[] = {
      {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"}, {"png", "image/png"},         {"gif", "image/gif"},
      {"webp", "image/webp"}, {"tiff", "image/tiff"},  {"tif", "image/tiff"},        {"bmp", "image/bmp"},
      {"ico", "image/x-icon"}, {"txt", "text/plain"},  {"html", "text/html"},        {"htm", "text/html"},
      {"css", "text/css"},    {"js", "text/javascript"}, {"json", "application/json"}, {"xml", "text/xml"},
      {"pdf", "application/pdf"}};
  // Matched without regard to case, so "PNG" gives image/png; any extension missing from the table
  // gives application/octet-stream.
  String lower = ext.lowercaseString();
  for (auto& [e, m] : table)
    if (lower == e) return m;
  return "application/octet-stream";
}

bool isGetWithoutBody(const Ref<URLRequest>& request) {
  String method = request->HTTPMethod();
  // An empty method counts as GET; a request with a body or a body stream is never served from the
  // cache or stored in it.
  return (method.isEmpty() || strcasecmp(method.utf8().c_str(), "GET") == 0) && !request->HTTPBody() &&
         !request->HTTPBodyStream();
}

// The stored answer refreshed by a 304: the server's new validators and freshness replace the
// stored ones, the body and its description stay.
Ref<CachedURLResponse> refreshedByNotModified(const Ref<CachedURLResponse>& stored, const Ref<URLResponse>& reply) {
  auto old = rt::as<HTTPURLResponse>(stored->response());
  auto fresh = rt::as<HTTPURLResponse>(reply);
  if (!old || !fresh) return stored;
  // A field the 304 carries replaces the stored field of the same name.
  static const char* const kRefreshed[] = {"ETag", "Last-Modified", "Cache-Control", "Expires", "Date", "Age"};
  HTTPHeaderList headers;
  for (auto& [k, v] : old->headerFields()) {
    // The stored Age and Date told how old the first answer was; the refreshed one is as old
    // as the 304, whether or not it says.
    bool replaced = strcasecmp(k.utf8().c_str(), "Age") == 0 || strcasecmp(k.utf8().c_str(), "Date") == 0;
    for (const char* name : kRefreshed)
      replaced |= strcasecmp(k.utf8().c_str(), name) == 0 && fresh->valueForHTTPHeaderField(name).has_value();
    // Example: stored fields Content-Type, ETag "a", Date d1 and Age 30, refreshed by a 304 with
    // ETag "b" and Date d2, give Content-Type, ETag "b" and Date d2; the stored Age is dropped
    // because the 304 sent none.
    if (!replaced) headers.emplace_back(k, v);
  }
  for (const char* name : kRefreshed)
    if (auto v = fresh->valueForHTTPHeaderField(name)) headers.emplace_back(String(name), *v);
  auto response = HTTPURLResponse::create(old->URL(), old->statusCode(), old->httpVersion(), std::move(headers));
  // The stored body and storage policy carry over unchanged.
  return rt::make<CachedURLResponse>(response, stored->data(), stored->storagePolicy());
}

Ref<URLResponse> responseForFile(const Ref<URL>& url) {
  struct stat st {};
  // A file that cannot be stat'ed gets a length of -1.
  int64_t size = ::stat(url->path().utf8().c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
  return rt::make<URLResponse>(url, std::optional<String>(mimeTypeForExtension(url->pathExtension())), size,
                               std::nullopt);
}

}  // namespace

struct URLConnection::Transfer {
  // Normal answers reach the delegate as they arrive; the other modes hold the body back until
  // completion decides whether to follow a redirect, raise a challenge or serve the refreshed
  // stored answer.
  enum class Mode { Normal, Redirect, Auth, NotModified };
  // Written on the loader thread until completion is posted, then read on the owner's.
  Mode mode = Mode::Normal;
  Ref<URL> url;
  String host;
  bool isFile = false;
  bool askAuth = false;
  Ref<URLResponse> response;
  // The shared URL cache when this load may store its answer, and the stored answer a
  // conditional request asked the server about.
  Ref<URLCache> cache;
  Ref<CachedURLResponse> validating;
  // The most body bytes kept for the cache alone; a longer body is not kept (nor stored).
  int64_t cacheLimit = 0;
  // When the request went out and its response arrived (seconds since 1970): part of the
  // stored answer's age.
  double requestedAt = 0;
  double receivedAt = 0;
  // The whole body of a held-back answer (redirect, 401 or 304), kept without limit and never
  // passed on as it arrives.
  Ref<MutableData> held;
  // The body kept for the cache: only for an answer it may store, dropped once it outgrows
  // the cache's entry limit.
  Ref<MutableData> all;
  // Body bytes on their way to the delegate: appended on the loader thread, taken whole on
  // the connection's, so that one hand-off carries whatever arrived meanwhile.
  std::mutex inboxMutex;
  Ref<MutableData> inbox;
  bool refused = false;  // the loader paused the transfer on a full inbox
  // The sent count last reported, so that each didSendBodyData gets the bytes sent since the
  // previous report.
  int64_t lastSent = 0;
  // Set when the delegate cancelled a server trust challenge, so that completion reports a
  // cancellation rather than an untrusted certificate.
  std::atomic<bool> refusedByDelegate{false};
  // The loader's error text, written before completion is posted and read by complete().
  std::string message;
};

// Carries a server trust challenge from the blocked loader thread to the delegate, and the
// delegate's answer back; answer stays empty until the delegate replies.
struct URLConnection::TrustWait {
  std::mutex mutex;
  std::condition_variable cv;
  Ref<URLAuthenticationChallenge> challenge;
  std::optional<Answer> answer;
};

bool URLConnection::init(Ref<URLRequest> request, Ref<URLConnectionDelegate> delegate, bool startImmediately) {
  // A request with no URL, an http(s) URL with no host, or any other scheme makes init fail.
  if (!canHandleRequest(request)) return false;
  original_ = request;
  current_ = std::move(request);
  delegate_ = std::move(delegate);
  if (startImmediately) start();
  return true;
}

URLConnection::~URLConnection() {
  // The job's callbacks hold only weak references, so after this they find no connection and stop
  // delivering.
  if (job_) URLLoader::shared().cancel(job_);
}

Ref<URLConnection> URLConnection::create(Ref<URLRequest> request, Ref<URLConnectionDelegate> delegate,
                                         bool startImmediately) {
  // Made unstarted, so that start() may hand out references to it.
  auto c = rt::make<URLConnection>(std::move(request), std::move(delegate), false);
  if (c && startImmediately) c->start();
  return c;
}

bool URLConnection::canHandleRequest(const Ref<URLRequest>& request) {
  if (!request || !request->URL()) return false;
  String scheme = request->URL()->scheme().lowercaseString();
  if (scheme == "file") return true;
  // File URLs need no host; http and https must have one; every other scheme is refused.
  return (scheme == "http" || scheme == "https") && request->URL()->host().has_value();
}

void URLConnection::scheduleInRunLoop(const Ref<RunLoop>& runLoop, const String& mode) {
  if (!runLoop) return;
  std::lock_guard lock(mutex_);
  for (auto& [loop, modes] : schedules_) {
    if (loop == runLoop) {
      // Scheduling a loop that is already listed only adds a mode it lacks; start() adds the
      // delivery source to the loops and modes in this list.
      if (std::find(modes.begin(), modes.end(), mode) == modes.end()) modes.push_back(mode);
      return;
    }
  }
  schedules_.push_back({runLoop, {mode}});
}

void URLConnection::unscheduleFromRunLoop(const Ref<RunLoop>& runLoop, const String& mode) {
  std::lock_guard lock(mutex_);
  for (auto it = schedules_.begin(); it != schedules_.end(); ++it) {
    if (it->first != runLoop) continue;
    std::erase(it->second, mode);
    // A loop whose last mode is removed leaves the list.
    if (it->second.empty()) schedules_.erase(it);
    return;
  }
}

bool URLConnection::responds(const char* selector) const { return delegate_ && delegate_->respondsToSelector(selector); }

void URLConnection::post(std::function<void(URLConnection&)> block) {
  Ref<RunLoopSource> source;
  bool first;
  {
    std::lock_guard lock(mutex_);
    // Before start() and after end() there is no source, and the block is dropped.
    if (!delivery_) return;
    first = pending_.empty();
    pending_.push_back(std::move(block));
    source = delivery_;
  }
  // One signal per batch: blocks queued before the loop drains ride on the first one's signal.
  if (first) source->signal();
}

void URLConnection::drain() {
  auto self = selfRef();  // a callback may drop the last outside reference
  for (;;) {
    std::vector<std::function<void(URLConnection&)>> blocks;
    {
      std::lock_guard lock(mutex_);
      // The blocks are swapped out under the lock and run without it, so a block may post more;
      // the outer loop picks those up until the queue stays empty.
      blocks.swap(pending_);
    }
    if (blocks.empty()) return;
    for (auto& b : blocks) {
      // Once the connection is cancelled or done, the rest of the batch is dropped.
      if (cancelled_.load() || state_ == State::Done) return;
      b(*this);
    }
  }
}

void URLConnection::start() {
  // Only the first start() of a connection that was not cancelled does anything.
  if (state_ != State::Created || cancelled_.load()) return;
  state_ = State::Loading;
  // Keeps the connection alive while it loads, even if the caller lets it go; end() releases this
  // reference.
  keepAlive_ = selfRef();
  {
    std::lock_guard lock(mutex_);
    // With no schedule given, deliveries go to the calling thread's run loop in the default mode.
    if (schedules_.empty()) schedules_.push_back({RunLoop::currentRunLoop(), {NSDefaultRunLoopMode}});
    Weak<URLConnection> weak = selfRef();
    // The source holds only a weak reference, so it does not keep the connection alive on its own.
    delivery_ = RunLoopSource::create(0, [weak] {
      if (auto c = weak.lock()) c->drain();
    });
    for (auto& [loop, modes] : schedules_)
      for (auto& m : modes) loop->addSource(delivery_, m);
  }
  if (responds(URLConnectionDelegate::kWillSendRequest)) {
    post([](URLConnection& c) {
      // The delegate may rewrite the first request; a null answer ends the connection with no
      // further callback.
      auto request = c.delegate_->willSendRequest(c.selfRef(), c.current_, nullptr);
      if (c.cancelled_.load() || c.state_ == State::Done) return;
      if (!request) return c.end();
      c.launch(request);
    });
  } else {
    launch(current_);
  }
}

void URLConnection::cancel() {
  if (state_ == State::Done) return;
  cancelled_.store(true);
  // The job is stopped first, then any loader thread waiting on a trust answer is woken, so it
  // returns with no answer and refuses the certificate.
  if (job_) URLLoader::shared().cancel(job_);
  std::shared_ptr<TrustWait> wait;
  {
    std::lock_guard lock(mutex_);
    wait = pendingTrust_;
  }
  if (wait) wait->cv.notify_all();
  end();
}

void URLConnection::launch(Ref<URLRequest> request) {
  current_ = std::move(request);
  Ref<URL> url = current_->URL();
  if (!url) return fail(makeURLError(NSURLErrorBadURL, nullptr));
  // Each launch gets its own Transfer, and the callbacks of an earlier job keep the one they
  // captured.
  auto t = std::make_shared<Transfer>();
  t->url = url;
  t->host = url->host().value_or(String());
  t->isFile = url->isFileURL();
  t->askAuth = responds(URLConnectionDelegate::kWillSendRequestForAuthenticationChallenge);
  transfer_ = t;

  if (t->isFile) {
    struct stat st {};
    // A missing file or a folder fails before any job starts; the failure is posted, so the
    // delegate hears it on its run loop and not inside launch.
    if (::stat(url->path().utf8().c_str(), &st) != 0) {
      post([url](URLConnection& c) { c.fail(makeURLError(NSURLErrorFileDoesNotExist, url)); });
      return;
    }
    if (S_ISDIR(st.st_mode)) {
      post([url](URLConnection& c) { c.fail(makeURLError(NSURLErrorFileIsDirectory, url)); });
      return;
    }
  }

  // GET loads go through the shared URL cache under the request's policy: a usable stored
  // answer is served without asking the server, a stale one that carries validators is
  // checked with a conditional request, and what the server sends is stored.
  const URLRequestCachePolicy policy = current_->cachePolicy();
  // File URLs never use the cache, and the reload-ignoring-all policy bypasses it entirely.
  if (!t->isFile && isGetWithoutBody(current_) && policy != URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData) {
    Ref<URLCache> cache = URLCache::sharedURLCache();
    // A usable stored answer ends the load here, with no network traffic.
    if (auto usable = cache->usableResponseForRequest(current_)) {
      post([usable](URLConnection& c) { c.deliverCached(usable); });
      return;
    }
    // With nothing usable, the don't-load policy fails with resource unavailable.
    if (policy == URLRequestCachePolicy::ReturnCacheDataDontLoad) {
      post([url](URLConnection& c) { c.fail(makeURLError(NSURLErrorResourceUnavailable, url)); });
      return;
    }
    t->cache = cache;
    t->cacheLimit = cache->maximumEntrySize();
    // Only these two policies revalidate; a stale entry under any other policy is simply loaded
    // again without conditions.
    if (policy == URLRequestCachePolicy::UseProtocolCachePolicy || policy == URLRequestCachePolicy::ReloadRevalidatingCacheData)
      t->validating = cache->cachedResponseForRequest(current_);
  }

  auto job = std::make_shared<URLLoadJob>();
  job->url = url->absoluteString().utf8();
  // An empty method is sent as GET.
  job->method = current_->HTTPMethod().isEmpty() ? "GET" : current_->HTTPMethod().utf8();
  for (auto& [k, v] : current_->headerFields()) {
    // Fields that could split the header block are dropped, never sent.
    if (!isValidHeaderName(k) || !isValidHeaderValue(v)) continue;
    job->headers.emplace_back(k.utf8(), v.utf8());
  }
  if (auto body = current_->HTTPBody()) {
    job->body = body->vector();
  } else if (auto stream = current_->HTTPBodyStream()) {
    // Pulled on the loader thread as the transfer needs bytes, never read whole.
    job->bodyReader = [stream](uint8_t* buffer, size_t max) -> int64_t {
      // The stream is opened on the first pull, and once it is at its end each pull returns 0
      // bytes.
      if (stream->streamStatus() == StreamStatus::NotOpen) stream->open();
      if (stream->streamStatus() == StreamStatus::AtEnd) return 0;
      return stream->read(buffer, max);
    };
    // A caller-set Content-Length is moved out of the header fields into bodyLength; for example,
    // "1024" gives 1024.
    if (auto length = current_->valueForHTTPHeaderField("Content-Length")) {
      job->bodyLength = std::strtoll(length->utf8().c_str(), nullptr, 10);
      std::erase_if(job->headers, [](auto& h) { return strcasecmp(h.first.c_str(), "Content-Length") == 0; });
    }
  }
  if (auto stored = t->validating ? rt::as<HTTPURLResponse>(t->validating->response()) : nullptr) {
    // The caller's own conditions win; without any validator there is nothing to ask.
    auto etag = stored->valueForHTTPHeaderField("ETag");
    auto modified = stored->valueForHTTPHeaderField("Last-Modified");
    if (etag && !hasHeader(job->headers, "If-None-Match")) job->headers.emplace_back("If-None-Match", etag->utf8());
    if (modified && !hasHeader(job->headers, "If-Modified-Since"))
      job->headers.emplace_back("If-Modified-Since", modified->utf8());
    // A stored answer with neither ETag nor Last-Modified cannot be validated, so it is dropped
    // and whatever comes back is treated as a new answer.
    if (!etag && !modified) t->validating = nullptr;
  }
  double timeout = current_->timeoutInterval();
  // A timeout of zero or less uses the default.
  job->idleTimeout = timeout > 0 ? timeout : kDefaultURLRequestTimeout;
  // A negative limit is taken as zero.
  job->maxBodyLength = std::max<int64_t>(maximumResponseDataLength_, 0);
  if (credential_ && credential_->user()) {
    job->user = credential_->user()->utf8();
    job->password = credential_->password().value_or(String()).utf8();
  }

  Weak<URLConnection> weak = selfRef();
  bool wantsSent = responds(URLConnectionDelegate::kDidSendBodyData);
  job->onResponse = [weak, t](long status, const std::string& version, const URLLoadJob::Headers& headers) {
    auto self = weak.lock();
    if (!self) return;
    t->receivedAt = secondsSince1970Now();
    // Where body bytes go is settled here; the response object is made on the connection's
    // thread, which keeps the transfer engine's share of each request small.
    if (!t->isFile) {
      // A 304 is treated as not-modified only when this load sent conditions; otherwise it is an
      // ordinary answer.
      if (status == 304 && t->validating) {
        t->mode = Transfer::Mode::NotModified;
      } else if (isRedirectStatus(status) && hasHeader(headers, "Location")) {
        t->mode = Transfer::Mode::Redirect;
      } else if (status == 401 && t->askAuth && hasHeader(headers, "WWW-Authenticate")) {
        t->mode = Transfer::Mode::Auth;
      }
    }
    // Held modes keep the body aside; a normal answer is copied for the cache only when
    // mayStoreAnswer accepts its status and fields.
    if (t->mode != Transfer::Mode::Normal) t->held = MutableData::create();
    else if (t->cache && t->cache->mayStoreAnswer(status, headers)) t->all = MutableData::create();
    // The fields become text here, once: the block takes them over instead of a copy.
    HTTPHeaderList list;
    list.reserve(headers.size());
    for (auto& [k, v] : headers) list.emplace_back(String(std::string_view(k)), String(std::string_view(v)));
    self->post([t, status, version, list = std::move(list)](URLConnection& c) mutable {
      if (t->isFile) {
        t->response = responseForFile(t->url);
      } else {
        t->response = HTTPURLResponse::create(t->url, status, String(version.c_str()), std::move(list));
      }
      // Held-back answers reach the delegate later, if at all, through deliverHeld or
      // deliverCached.
      if (t->mode == Transfer::Mode::Normal) c.receiveResponse(t->response);
    });
  };
  job->onData = [weak, t](const char* bytes, size_t length) {
    if (t->mode != Transfer::Mode::Normal) {
      t->held->appendBytes(bytes, length);
      return true;
    }
    auto self = weak.lock();
    if (!self) return true;
    bool first = false;
    {
      std::lock_guard lock(t->inboxMutex);
      // An inbox already at the limit refuses the bytes and marks the transfer refused;
      // deliverInbox resumes the job once the delegate has taken the inbox.
      if (t->inbox && t->inbox->length() >= kInboxLimit) {
        t->refused = true;
        return false;
      }
      if (!t->inbox) {
        t->inbox = MutableData::create();
        // Only the bytes that start a new inbox post a delivery; bytes that arrive before it runs
        // join the same inbox.
        first = true;
      }
      t->inbox->appendBytes(bytes, length);
    }
    if (t->all) {
      // Example: with a cacheLimit of 20 MiB, a chunk that would take the copy past 20 MiB drops
      // the copy, and the answer is not stored.
      if (t->all->length() + length > static_cast<size_t>(t->cacheLimit)) t->all = nullptr;
      else t->all->appendBytes(bytes, length);
    }
    if (first) self->post([t](URLConnection& c) { c.deliverInbox(t); });
    return true;
  };
  if (wantsSent) {
    job->onSent = [weak, t](int64_t sent, int64_t total) {
      auto self = weak.lock();
      if (!self) return;
      // Example: reports of 1000 and then 3000 bytes give deltas of 1000 and 2000.
      int64_t delta = sent - t->lastSent;
      t->lastSent = sent;
      self->post([delta, sent, total](URLConnection& c) {
        c.delegate_->didSendBodyData(c.selfRef(), delta, sent, total);
      });
    };
  }
  job->onTrust = [weak, t, askAuth = t->askAuth, limit = job->idleTimeout](
                     const std::vector<std::vector<uint8_t>>& chain, X509_STORE_CTX* ctx) {
    std::string host = t->host.utf8();
    auto self = weak.lock();
    // Without a delegate that answers challenges, or once the connection is gone, the loader's
    // default verification decides. The space below defaults to port 443.
    if (!self || !askAuth) return URLLoader::verifyDefault(ctx, host);
    std::vector<Ref<Data>> certificates;
    for (auto& der : chain) certificates.push_back(Data::create(der.data(), der.size()));
    auto space = rt::make<URLProtectionSpace>(t->host, t->url->port().value_or(443), String("https"), std::nullopt,
                                              String(NSURLAuthenticationMethodServerTrust));
    space->setServerTrust(makeServerTrust(certificates, t->host), certificates);
    // Shares ownership with the connection while pointing at its sender part, so the challenge
    // keeps the connection alive.
    std::shared_ptr<URLAuthenticationChallengeSender> sender(self, static_cast<URLAuthenticationChallengeSender*>(self.get()));
    auto challenge = rt::make<URLAuthenticationChallenge>(space, 0, nullptr, sender);
    auto wait = std::make_shared<TrustWait>();
    wait->challenge = challenge;
    {
      std::lock_guard lock(self->mutex_);
      // Recorded so that answer() and cancel() can find this waiter.
      self->pendingTrust_ = wait;
    }
    self->post([challenge](URLConnection& c) {
      c.delegate_->willSendRequestForAuthenticationChallenge(c.selfRef(), challenge);
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    std::optional<Answer> answer;
    {
      std::unique_lock lock(wait->mutex);
      // Waits in 50 ms slices so that a cancellation is noticed even without a notification, but
      // no longer than the job's idle timeout.
      while (!wait->answer && !self->cancelled_.load() && std::chrono::steady_clock::now() < deadline)
        wait->cv.wait_for(lock, std::chrono::milliseconds(50));
      answer = wait->answer;
    }
    {
      std::lock_guard lock(self->mutex_);
      // Only this waiter is cleared; a newer one stays in place.
      if (self->pendingTrust_ == wait) self->pendingTrust_.reset();
    }
    // No answer before the deadline, or a cancellation, refuses the certificate.
    if (!answer) return false;
    switch (*answer) {
      // UseCredential accepts the chain as it is, without default verification.
      case Answer::UseCredential: return true;
      case Answer::Cancel: t->refusedByDelegate.store(true); return false;
      case Answer::Continue:
      case Answer::Default: return URLLoader::verifyDefault(ctx, host);
    }
    return false;
  };
  job->onComplete = [weak, t](int64_t code, const std::string& message) {
    t->message = message;
    if (auto self = weak.lock()) self->post([t, code](URLConnection& c) { c.complete(t, code); });
  };
  job_ = job;
  // Taken just before the loader starts, so the stored answer's age counts the whole round trip.
  t->requestedAt = secondsSince1970Now();
  URLLoader::shared().start(job);
}

void URLConnection::deliverInbox(const std::shared_ptr<Transfer>& t) {
  Ref<MutableData> data;
  bool refused;
  {
    std::lock_guard lock(t->inboxMutex);
    data = std::move(t->inbox);
    refused = std::exchange(t->refused, false);
  }
  if (data && responds(URLConnectionDelegate::kDidReceiveData)) delegate_->didReceiveData(selfRef(), data);
  // The job was paused by a full inbox; it resumes now that the delegate has emptied the inbox,
  // unless the connection was cancelled or the job has ended.
  if (refused && job_ && !cancelled_.load()) URLLoader::shared().resume(job_);
}

void URLConnection::receiveResponse(const Ref<URLResponse>& response) {
  if (responds(URLConnectionDelegate::kDidReceiveResponse)) delegate_->didReceiveResponse(selfRef(), response);
}

void URLConnection::complete(const std::shared_ptr<Transfer>& t, int64_t code) {
  bool trustRefused = job_ && job_->trustRefused.load();
  job_.reset();
  if (code != 0) {
    int64_t urlCode = code;
    // A loader error with trust refused is reported as a cancellation when the delegate cancelled,
    // and as an untrusted server certificate otherwise.
    if (trustRefused) urlCode = t->refusedByDelegate.load() ? NSURLErrorCancelled : NSURLErrorServerCertificateUntrusted;
    auto underlying = Error::withDescription("kCFErrorDomainCFNetwork", urlCode, String(t->message.c_str()));
    return fail(makeURLError(urlCode, t->url, underlying));
  }
  switch (t->mode) {
    case Transfer::Mode::Redirect: return followRedirect(t);
    case Transfer::Mode::Auth: return challengeHTTP(t);
    case Transfer::Mode::Normal: return finishLoading(t);
    case Transfer::Mode::NotModified: {
      auto refreshed = refreshedByNotModified(t->validating, t->response);
      // The server may now forbid keeping what it let us keep before.
      if (URLCache::isStorable(refreshed->response()))
        t->cache->storeCachedResponse(refreshed, current_, t->requestedAt, t->receivedAt);
      else t->cache->removeCachedResponseForRequest(current_);
      // The refreshed answer reaches the delegate just as a cache hit would.
      return deliverCached(refreshed);
    }
  }
}

void URLConnection::deliverCached(const Ref<CachedURLResponse>& cached) {
  // Answered by the URL cache: the delegate hears the stored response and body, and is not
  // asked whether to cache them again.
  receiveResponse(cached->response());
  // The delegate may cancel in didReceiveResponse, and nothing more is reported then.
  if (cancelled_.load() || state_ == State::Done) return;
  auto data = cached->data();
  if (data && data->length() && responds(URLConnectionDelegate::kDidReceiveData)) {
    delegate_->didReceiveData(selfRef(), data);
    if (cancelled_.load() || state_ == State::Done) return;
  }
  if (responds(URLConnectionDelegate::kDidFinishLoading)) delegate_->connectionDidFinishLoading(selfRef());
  end();
}

void URLConnection::finishLoading(const std::shared_ptr<Transfer>& t) {
  // Only an answer the cache may store is offered, to the delegate as to the cache (the copy
  // is gone when the body outgrew the cache's largest entry).
  if (t->cache && t->all && URLCache::isStorable(t->response)) {
    Ref<CachedURLResponse> cached = rt::make<CachedURLResponse>(t->response, t->all);
    if (responds(URLConnectionDelegate::kWillCacheResponse)) {
      // The delegate may swap the entry, or return null to keep it out of the cache.
      cached = delegate_->willCacheResponse(selfRef(), cached);
      if (cancelled_.load()) return;
    }
    if (cached) t->cache->storeCachedResponse(cached, current_, t->requestedAt, t->receivedAt);
  }
  if (responds(URLConnectionDelegate::kDidFinishLoading)) delegate_->connectionDidFinishLoading(selfRef());
  end();
}

void URLConnection::deliverHeld(const std::shared_ptr<Transfer>& t) {
  receiveResponse(t->response);
  if (cancelled_.load() || state_ == State::Done) return;
  if (t->held && t->held->length() && responds(URLConnectionDelegate::kDidReceiveData)) {
    delegate_->didReceiveData(selfRef(), Data::create(t->held->vector()));
    if (cancelled_.load() || state_ == State::Done) return;
  }
  // The held body is offered to the cache like a normal one, but finishLoading stores only a 200,
  // so a redirect or a 401 is not kept.
  t->all = t->held;
  finishLoading(t);
}

void URLConnection::followRedirect(const std::shared_ptr<Transfer>& t) {
  // redirects_ counts across the connection's whole life, so the 17th redirect fails.
  if (++redirects_ > kMaxRedirects) return fail(makeURLError(NSURLErrorHTTPTooManyRedirects, t->url));
  auto http = rt::as<HTTPURLResponse>(t->response);
  auto location = http->valueForHTTPHeaderField("Location");
  // A relative Location is resolved against the URL that answered.
  Ref<URL> next = URL::URLWithString(*location, t->url);
  if (!next) return fail(makeURLError(NSURLErrorRedirectToNonExistentLocation, t->url));
  auto request = rt::as<MutableURLRequest>(current_->mutableCopy());
  request->setURL(next->absoluteURL());
  int64_t status = http->statusCode();
  // A 303 always becomes GET, while 301 and 302 do so only after a POST; 307 and 308 keep the
  // method and body, and HEAD stays HEAD.
  bool toGet = status == 303 || ((status == 301 || status == 302) && current_->HTTPMethod() == "POST");
  if (toGet && current_->HTTPMethod() != "HEAD") {
    request->setHTTPMethod("GET");
    request->setHTTPBody(nullptr);
    request->setValueForHTTPHeaderField(std::nullopt, "Content-Type");
    request->setValueForHTTPHeaderField(std::nullopt, "Content-Length");
  }
  Ref<URLRequest> chosen = request;
  if (responds(URLConnectionDelegate::kWillSendRequest)) {
    chosen = delegate_->willSendRequest(selfRef(), request, t->response);
    if (cancelled_.load() || state_ == State::Done) return;
  }
  // A null request from the delegate stops the chain, and the redirect itself is delivered as the
  // final answer.
  if (!chosen) return deliverHeld(t);
  launch(chosen);
}

void URLConnection::challengeHTTP(const std::shared_ptr<Transfer>& t) {
  auto http = rt::as<HTTPURLResponse>(t->response);
  String header = http->valueForHTTPHeaderField("WWW-Authenticate").value_or(String());
  auto space = URLProtectionSpace::forServerChallenge(t->url, header);
  std::shared_ptr<URLAuthenticationChallengeSender> sender(selfRef(), static_cast<URLAuthenticationChallengeSender*>(this));
  // authFailures_ tells the delegate how many credentials this connection has already tried.
  auto challenge = rt::make<URLAuthenticationChallenge>(space, authFailures_, t->response, sender);
  {
    std::lock_guard lock(mutex_);
    pendingHTTPChallenge_ = challenge;
  }
  // The delegate is called directly because Auth mode is chosen only when the delegate answers
  // challenges.
  delegate_->willSendRequestForAuthenticationChallenge(selfRef(), challenge);
}

void URLConnection::answer(const Ref<URLAuthenticationChallenge>& challenge, Answer a,
                           const Ref<URLCredential>& credential) {
  std::shared_ptr<TrustWait> trust;
  bool http = false;
  {
    std::lock_guard lock(mutex_);
    if (pendingTrust_ && pendingTrust_->challenge == challenge) trust = pendingTrust_;
    // A challenge that is not pending on this connection is ignored.
    if (pendingHTTPChallenge_ && pendingHTTPChallenge_ == challenge) {
      pendingHTTPChallenge_.reset();
      http = true;
    }
  }
  if (trust) {
    std::lock_guard lock(trust->mutex);
    // For server trust, UseCredential counts only with a credential meant for trust; otherwise it
    // becomes default handling.
    trust->answer = (a == Answer::UseCredential && !(credential && credential->isForTrust())) ? Answer::Default : a;
    trust->cv.notify_all();
    return;
  }
  if (!http) return;
  // HTTP answers are acted on through post, on the connection's run loop, like every other
  // delivery.
  post([a, credential](URLConnection& c) {
    auto t = c.transfer_;
    switch (a) {
      case Answer::UseCredential:
        if (credential && credential->user()) {
          c.credential_ = credential;
          // Each credential tried raises the count the next challenge reports, and the same
          // request is sent again with the credential.
          ++c.authFailures_;
          return c.launch(c.current_);
        }
        // A credential without a user cannot be sent, so the 401 is delivered as it is.
        return c.deliverHeld(t);
      case Answer::Continue:
      case Answer::Default: return c.deliverHeld(t);
      case Answer::Cancel: return c.fail(makeURLError(NSURLErrorUserCancelledAuthentication, t->url));
    }
  });
}

void URLConnection::useCredential(const Ref<URLCredential>& credential, const Ref<URLAuthenticationChallenge>& ch) {
  answer(ch, Answer::UseCredential, credential);
}
void URLConnection::continueWithoutCredential(const Ref<URLAuthenticationChallenge>& ch) {
  answer(ch, Answer::Continue, nullptr);
}
void URLConnection::cancelAuthenticationChallenge(const Ref<URLAuthenticationChallenge>& ch) {
  answer(ch, Answer::Cancel, nullptr);
}
void URLConnection::performDefaultHandling(const Ref<URLAuthenticationChallenge>& ch) {
  answer(ch, Answer::Default, nullptr);
}

void URLConnection::fail(const Ref<Error>& error) {
  if (responds(URLConnectionDelegate::kDidFailWithError)) delegate_->didFailWithError(selfRef(), error);
  end();
}

void URLConnection::end() {
  if (state_ == State::Done) return;
  // Set first, so calls made during the teardown find the connection done.
  state_ = State::Done;
  Ref<RunLoopSource> source;
  std::vector<std::pair<Ref<RunLoop>, std::vector<String>>> schedules;
  {
    std::lock_guard lock(mutex_);
    source = std::move(delivery_);
    pending_.clear();
    schedules = schedules_;
    pendingHTTPChallenge_.reset();
  }
  if (source) {
    for (auto& [loop, modes] : schedules)
      for (auto& m : modes) loop->removeSource(source, m);
    source->invalidate();
  }
  // With the delegate gone, responds() is false, so no later block reaches the delegate.
  delegate_.reset();
  transfer_.reset();
  auto keep = std::move(keepAlive_);  // may be the last reference: released on return
}

// --- the plain asynchronous form ---

namespace {

class AsyncCollector : public URLConnectionDelegate {
  RT_CLASS_NAMED(AsyncCollector, URLConnectionDelegate, "_NSURLConnectionAsyncCollector")
 public:
  Ref<OperationQueue> queue;
  URLConnection::CompletionHandler handler;
  Ref<URLResponse> response;
  Ref<MutableData> data = MutableData::create();

  // Each callback only records what it gets; the handler runs once, on finish or on failure.
  void didReceiveResponse(const Ref<URLConnection>&, const Ref<URLResponse>& r) override { response = r; }
  void didReceiveData(const Ref<URLConnection>&, const Ref<Data>& d) override { data->appendData(d); }
  void connectionDidFinishLoading(const Ref<URLConnection>&) override {
    // The gathered body is copied into an immutable Data for the handler.
    deliver(response, Data::create(data->vector()), nullptr);
  }
  void didFailWithError(const Ref<URLConnection>&, const Ref<Error>& error) override { deliver(nullptr, nullptr, error); }

 private:
  void deliver(Ref<URLResponse> r, Ref<Data> d, Ref<Error> e) {
    auto h = handler;
    // Without a queue the handler runs on the connection's own thread.
    if (!queue) return h(r, d, e);
    queue->addOperationWithBlock([h, r, d, e] { h(r, d, e); });
  }
};

RT_IMPLEMENT_PLATFORM(AsyncCollector) {
  // Registers the four callbacks this class overrides.
  URLConnectionDelegate::implement(c.cls(), {URLConnectionDelegate::kDidReceiveResponse,
                                             URLConnectionDelegate::kDidReceiveData,
                                             URLConnectionDelegate::kDidFinishLoading,
                                             URLConnectionDelegate::kDidFailWithError});
}

// The thread whose run loop serves connections that have no thread of their own.
Ref<RunLoop> connectionRunLoop() {
  // Made on first use through a function-local static: the caller blocks on the promise until the
  // new thread's run loop exists, and the reference is never destroyed.
  static Ref<RunLoop>& loop = *new Ref<RunLoop>([] {
    std::promise<Ref<RunLoop>> made;
    auto future = made.get_future();
    Thread::detachNewThread([&made] {
      Thread::currentThread()->setName("com.kestrel.url-connection");
      auto rl = RunLoop::currentRunLoop();
      // The port gives the loop a source to wait on between connections.
      rl->addSource(Port::port(), NSDefaultRunLoopMode);
      made.set_value(rl);
      // Runs for the life of the process.
      for (;;) rl->runInMode(NSDefaultRunLoopMode, 1e9, false);
    });
    return future.get();
  }());
  return loop;
}

}  // namespace

void URLConnection::sendAsynchronousRequest(const Ref<URLRequest>& request, const Ref<OperationQueue>& queue,
                                            CompletionHandler handler) {
  auto collector = rt::make<AsyncCollector>();
  collector->queue = queue;
  collector->handler = std::move(handler);
  auto connection = create(request, collector, false);
  if (!connection) {
    auto error = makeURLError(NSURLErrorBadURL, request ? request->URL() : nullptr);
    // A request the connection cannot handle fails through the collector, so the handler gets a
    // bad-URL error like any other failure.
    collector->didFailWithError(nullptr, error);
    return;
  }
  // The whole body is held for the handler.
  connection->setMaximumResponseDataLength(kDefaultMaximumResponseDataLength);
  auto loop = connectionRunLoop();
  connection->scheduleInRunLoop(loop, NSDefaultRunLoopMode);
  // start() runs on the loop's own thread, and the connection's deliveries go there.
  loop->performInModes({NSDefaultRunLoopMode}, [connection] { connection->start(); });
}

}  // namespace fd
