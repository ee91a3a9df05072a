/*
 * Runs one URL load as an operation. start moves it to executing and hands work to a single
 * long-lived network thread, where a connection is created with a forwarding delegate and
 * scheduled on that thread's run loop. Response bytes are written to an output stream, in memory
 * by default, and collected as response data when loading finishes. Failure, cancel and pause all
 * end by clearing the connection under the recursive lock. State is an atomic value changed only
 * through setState, which checks allowed transitions and announces both the old and new state
 * keys. Progress and start/finish notifications go to the main queue, and completion blocks run on
 * a configurable queue inside a dispatch group.
 */
#include "net/http/NKURLConnectionOperation.h"

#include <cerrno>
#include <mutex>

#include "net/http/NKApplicationLookup.h"
#include "net/http/NKSecurityPolicy.h"
#include "platform/crypto/Trust.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/Once.h"
#include "platform/foundation/net/CachedURLResponse.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/values/Number.h"
#include "platform/foundation/threads/Perform.h"
#include "platform/foundation/threads/RunLoop.h"
#include "platform/foundation/threads/RunLoopSource.h"
#include "platform/foundation/values/Set.h"
#include "platform/foundation/files/Stream.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/threads/Thread.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/net/URLAuthenticationChallenge.h"
#include "platform/foundation/net/URLConnection.h"
#include "platform/foundation/net/URLCredential.h"
#include "platform/foundation/net/URLError.h"
#include "platform/foundation/net/URLRequest.h"
#include "platform/foundation/net/URLResponse.h"

namespace net {

namespace {

using Guard = std::lock_guard<fd::RecursiveLock>;

// The state enum as plain integers, for the atomic field and the switch statements.
constexpr int64_t kPaused = static_cast<int64_t>(NKOperationState::Paused);
constexpr int64_t kReady = static_cast<int64_t>(NKOperationState::Ready);
constexpr int64_t kExecuting = static_cast<int64_t>(NKOperationState::Executing);
constexpr int64_t kFinished = static_cast<int64_t>(NKOperationState::Finished);

bool isKnownState(int64_t s) { return s == kPaused || s == kReady || s == kExecuting || s == kFinished; }

// Allowed moves: Ready to Paused or Executing, or straight to Finished only when cancelled.
// Executing goes to Paused or Finished, Paused goes only back to Ready, and Finished is terminal.
// From an unknown value, such as one stored by decoding, any known state is accepted.
bool transitionAllowed(int64_t from, int64_t to, bool cancelled) {
  switch (from) {
    case kReady:
      return to == kPaused || to == kExecuting || (to == kFinished && cancelled);
    case kExecuting:
      return to == kPaused || to == kFinished;
    case kFinished:
      return false;
    case kPaused:
      return to == kReady;
    default:
      return isKnownState(to);
  }
}

// The shared queues and groups are never destroyed: an operation may finish on a worker thread
// while the process exits and static destructors run.
Ref<dispatch::Group> sharedCompletionGroup() {
  static Ref<dispatch::Group>& group = *new Ref<dispatch::Group>(dispatch::Group::create());
  return group;
}

// Concurrent queue used only to clear completion blocks after they have run.
Ref<dispatch::Queue> completionClearingQueue() {
  static Ref<dispatch::Queue>& queue = *new Ref<dispatch::Queue>(
      dispatch::Queue::createConcurrent("com.trevanode.networking.operation.queue"));
  return queue;
}

/// Forwards the connection's callbacks to the operation that made it. The connection holds
/// its delegate until it ends, and so keeps the operation alive while loading. Callbacks of a
/// connection the operation has let go (paused, cancelled) are dropped.
class _NKConnectionDelegate : public fd::URLConnectionDelegate {
  RT_CLASS(_NKConnectionDelegate, fd::URLConnectionDelegate)
 public:
  void init(Ref<NKURLConnectionOperation> op) { op_ = std::move(op); }
  // A callback counts only if its connection is still the operation's current one; once pause or
  // failure clears the field, late callbacks are dropped. Authentication, credential-storage,
  // redirect and cache callbacks are forwarded without this check.
  bool current(const Ref<fd::URLConnection>& c) const { return op_->connection() == c; }

  void willSendRequestForAuthenticationChallenge(const Ref<fd::URLConnection>& c,
                                                 const Ref<fd::URLAuthenticationChallenge>& ch) override {
    op_->connectionWillSendRequestForAuthenticationChallenge(c, ch);
  }
  bool connectionShouldUseCredentialStorage(const Ref<fd::URLConnection>& c) override {
    return op_->connectionShouldUseCredentialStorage(c);
  }
  Ref<fd::URLRequest> willSendRequest(const Ref<fd::URLConnection>& c, const Ref<fd::URLRequest>& request,
                                      const Ref<fd::URLResponse>& redirect) override {
    return op_->connectionWillSendRequest(c, request, redirect);
  }
  void didSendBodyData(const Ref<fd::URLConnection>& c, int64_t written, int64_t total, int64_t expected) override {
    if (current(c)) op_->connectionDidSendBodyData(c, written, total, expected);
  }
  void didReceiveResponse(const Ref<fd::URLConnection>& c, const Ref<fd::URLResponse>& r) override {
    if (current(c)) op_->connectionDidReceiveResponse(c, r);
  }
  void didReceiveData(const Ref<fd::URLConnection>& c, const Ref<fd::Data>& d) override {
    if (current(c)) op_->connectionDidReceiveData(c, d);
  }
  Ref<fd::CachedURLResponse> willCacheResponse(const Ref<fd::URLConnection>& c,
                                               const Ref<fd::CachedURLResponse>& r) override {
    return op_->connectionWillCacheResponse(c, r);
  }
  void connectionDidFinishLoading(const Ref<fd::URLConnection>& c) override {
    if (current(c)) op_->connectionDidFinishLoading(c);
  }
  void didFailWithError(const Ref<fd::URLConnection>& c, const Ref<fd::Error>& e) override {
    if (current(c)) op_->connectionDidFailWithError(c, e);
  }

 private:
  Ref<NKURLConnectionOperation> op_;
};

RT_IMPLEMENT(_NKConnectionDelegate) {
  using D = fd::URLConnectionDelegate;
  // Advertises every callback except willCacheResponse, which only the caching subclass adds.
  D::implement(c.cls(), {D::kWillSendRequestForAuthenticationChallenge, D::kShouldUseCredentialStorage,
                         D::kWillSendRequest, D::kDidSendBodyData, D::kDidReceiveResponse, D::kDidReceiveData,
                         D::kDidFinishLoading, D::kDidFailWithError});
}

/// Also hears the proposed cached response. Used only when the operation has a cache-response
/// block: the connection stores no cached response, so without a block the answer would be
/// dropped, and asking for it makes the connection keep a second copy of every body.
class _NKCachingConnectionDelegate : public _NKConnectionDelegate {
  RT_CLASS(_NKCachingConnectionDelegate, _NKConnectionDelegate)
};

RT_IMPLEMENT(_NKCachingConnectionDelegate) {
  fd::URLConnectionDelegate::implement(c.cls(), {fd::URLConnectionDelegate::kWillCacheResponse});
}

}  // namespace

RT_IMPLEMENT(NKURLConnectionOperation) {
  using O = NKURLConnectionOperation;
  c.property("state", &O::state, &O::setState);
  c.property("isPaused", &O::isPaused);
  c.property("request", &O::request, &O::setRequest);
  c.property("response", &O::response, &O::setResponse);
  c.property("error", &O::error, &O::setError);
  c.property("responseData", &O::responseData, &O::setResponseData);
  c.property("totalBytesRead", &O::totalBytesRead);
  c.property("shouldUseCredentialStorage", &O::shouldUseCredentialStorage, &O::setShouldUseCredentialStorage);
  // state and isPaused are announced by hand in setState, not by automatic setter notification.
  c.manualNotification("state");
  c.manualNotification("isPaused");
  c.protocol("NSSecureCoding");
  c.protocol("NSCoding");
  c.protocol("NSCopying");
  // Plain construction yields no operation, so decoding builds one from the archive itself.
  fd::registerDecoder(&c.cls(), [](fd::KeyedUnarchiver& coder) -> rt::Id {
    auto op = std::make_shared<NKURLConnectionOperation>();
    return op->initWithCoder(coder) ? op : nullptr;
  });
}

// Starts Ready, in the common run-loop modes, with credential storage on and an unpinned default
// security policy.
bool NKURLConnectionOperation::init(Ref<fd::URLRequest> request) {
  fd::Operation::init();
  state_.store(kReady);
  runLoopModes_ = fd::Set::create({fd::StringObject::create(fd::String(fd::NSRunLoopCommonModes))});
  request_ = std::move(request);
  shouldUseCredentialStorage_ = true;
  securityPolicy_ = NKSecurityPolicy::defaultPolicy();
  return true;
}

// Closes any stream still held and ends any background task still registered.
NKURLConnectionOperation::~NKURLConnectionOperation() {
  if (outputStream_) {
    outputStream_->close();
    outputStream_ = nullptr;
  }
  if (backgroundTaskCleanup_) backgroundTaskCleanup_();
}

// One thread serves all operations; it is started on first use and never stopped. Every connection
// and output stream is scheduled on its run loop.
Ref<fd::Thread> NKURLConnectionOperation::networkRequestThread() {
  static dispatch::OnceFlag once;
  static Ref<fd::Thread>& thread = *new Ref<fd::Thread>();
  dispatch::once(once, [] {
    thread = fd::Thread::create([] {
      fd::Thread::currentThread()->setName("NKNetworking");
      auto loop = fd::RunLoop::currentRunLoop();
      // A port keeps the loop waiting for work instead of returning at once.
      loop->addPort(fd::Port::port(), fd::String(fd::NSDefaultRunLoopMode));
      // run returns when it has nothing left to do, so it is entered again forever.
      for (;;) loop->run();
    });
    thread->start();
  });
  return thread;
}

// MARK: - State

const char* NKURLConnectionOperation::keyPathForState(int64_t state) {
  // Maps a state to the key its observers watch; an unknown value maps to plain "state".
  switch (state) {
    case kPaused:
      return "isPaused";
    case kReady:
      return "isReady";
    case kExecuting:
      return "isExecuting";
    case kFinished:
      return "isFinished";
    default:
      return "state";
  }
}

int64_t NKURLConnectionOperation::state() const { return state_.load(); }

// The recursive lock keeps the check and the store from interleaving with another transition. A
// disallowed move is ignored silently. For Ready to Executing the order is will-isExecuting,
// will-isReady, store, did-isReady, did-isExecuting.
void NKURLConnectionOperation::setState(int64_t state) {
  Guard g(lock_);
  const int64_t current = state_.load();
  if (!transitionAllowed(current, state, isCancelled())) return;
  fd::String oldKey(keyPathForState(current));
  fd::String newKey(keyPathForState(state));
  willChangeValueForKey(newKey);
  willChangeValueForKey(oldKey);
  state_.store(state);
  didChangeValueForKey(oldKey);
  didChangeValueForKey(newKey);
}

bool NKURLConnectionOperation::isPaused() const { return state() == kPaused; }
// Ready also needs the base operation's own readiness.
bool NKURLConnectionOperation::isReady() const { return state() == kReady && fd::Operation::isReady(); }
bool NKURLConnectionOperation::isExecuting() const { return state() == kExecuting; }
bool NKURLConnectionOperation::isFinished() const { return state() == kFinished; }

// Queues work on the network thread in the operation's current modes without waiting; mode entries
// that are not strings are skipped. The closure holds a strong reference, so the operation lives
// until the work runs.
void NKURLConnectionOperation::performOnNetworkThread(std::function<void(NKURLConnectionOperation&)> work) {
  std::vector<fd::String> modes;
  for (const auto& m : runLoopModes()->objects()) {
    if (auto s = fd::stringValue(m)) modes.push_back(*s);
  }
  auto self = selfRef();
  fd::performOnThread(
      self, fd::PerformAction([self, work = std::move(work)](const rt::Id&) { work(*self); }), nullptr,
      networkRequestThread(), false, modes);
}

void NKURLConnectionOperation::postNotification(const char* name) {
  auto self = selfRef();
  fd::String n(name);
  // Posted asynchronously on the main queue with the operation as sender, so observers never run
  // on the network thread or under the lock.
  dispatch::mainQueue()->async([self, n] { fd::NotificationCenter::defaultCenter()->post(n, self); });
}

// A cancelled operation still goes to the network thread, to finish with a cancellation error. A
// ready one becomes Executing here, before its connection exists. Any other state is ignored.
void NKURLConnectionOperation::start() {
  Guard g(lock_);
  if (isCancelled()) {
    performOnNetworkThread([](NKURLConnectionOperation& op) { op.cancelConnection(); });
  } else if (isReady()) {
    setState(kExecuting);
    performOnNetworkThread([](NKURLConnectionOperation& op) { op.operationDidStart(); });
  }
}

void NKURLConnectionOperation::operationDidStart() {
  {
    Guard g(lock_);
    if (!isCancelled()) {
      // The caching delegate is chosen only if a cache-response block is set at this moment; a
      // block set later does not change this connection's delegate.
      Ref<_NKConnectionDelegate> delegate = cacheResponse_ ? rt::make<_NKCachingConnectionDelegate>(selfRef())
                                                           : rt::make<_NKConnectionDelegate>(selfRef());
      // Created unstarted, so it can be scheduled in every mode before it begins.
      connection_ = fd::URLConnection::create(request_, delegate, false);
      auto loop = fd::RunLoop::currentRunLoop();
      auto stream = outputStream();
      // The length cap applies only to memory streams and is clamped to at least 0.
      if (connection_ && stream->writesToMemory())
        connection_->setMaximumResponseDataLength(std::max<int64_t>(maximumResponseDataLength(), 0));
      for (const auto& m : runLoopModes_->objects()) {
        auto mode = fd::stringValue(m);
        if (!mode) continue;
        if (connection_) connection_->scheduleInRunLoop(loop, *mode);
        stream->scheduleInRunLoop(loop, *mode);
      }
      // Opened before the connection starts, so the first bytes have somewhere to go.
      stream->open();
      if (connection_) {
        connection_->start();
      } else {
        // A request the connection cannot load (no URL, unknown scheme) fails like a bad URL.
        auto info = fd::MutableDictionary::create();
        if (request_ && request_->URL()) info->setObjectForKey(request_->URL(), fd::String(fd::NSURLErrorFailingURLErrorKey));
        error_ = fd::Error::create(fd::String(fd::NSURLErrorDomain), -1002, info);
        finish();
      }
    }
  }
  // Posted even when the operation was already cancelled or has just failed.
  postNotification(NKNetworkingOperationDidStartNotification);
}

// setState refuses Finished from Paused, or from Ready when not cancelled; the finish notification
// is posted regardless.
void NKURLConnectionOperation::finish() {
  {
    Guard g(lock_);
    setState(kFinished);
  }
  postNotification(NKNetworkingOperationDidFinishNotification);
}

void NKURLConnectionOperation::cancel() {
  Guard g(lock_);
  // Repeated or late cancels do nothing. A Ready operation is only marked cancelled, and start
  // later sends it through cancelConnection.
  if (isFinished() || isCancelled()) return;
  fd::Operation::cancel();
  if (isExecuting()) performOnNetworkThread([](NKURLConnectionOperation& op) { op.cancelConnection(); });
}

// Runs on the network thread. The error is -999 in the URL error domain and carries the failing
// URL when there is one. With a live connection it goes through the normal failure path, so the
// stream is closed; otherwise it records the error and finishes directly.
void NKURLConnectionOperation::cancelConnection() {
  auto info = fd::MutableDictionary::create();
  auto req = request();
  if (req && req->URL()) info->setObjectForKey(req->URL(), fd::String(fd::NSURLErrorFailingURLErrorKey));
  auto error = fd::Error::create(fd::String(fd::NSURLErrorDomain), -999, info);
  if (isFinished()) return;
  if (auto c = connection()) {
    c->cancel();
    connectionDidFailWithError(c, error);
  } else {
    setError(error);
    finish();
  }
}

// Only an executing operation has a connection to drop. The drop runs later on the network thread,
// but the state becomes Paused here at once. A Ready operation simply becomes Paused.
void NKURLConnectionOperation::pause() {
  Guard g(lock_);
  if (isPaused() || isFinished() || isCancelled()) return;
  if (isExecuting()) {
    performOnNetworkThread([](NKURLConnectionOperation& op) { op.operationDidPause(); });
    postNotification(NKNetworkingOperationDidFinishNotification);
  }
  setState(kPaused);
}

void NKURLConnectionOperation::operationDidPause() {
  Guard g(lock_);
  if (connection_) {
    connection_->cancel();
    connection_ = nullptr;
  }
}

// Goes back through Ready so that start sees a ready operation and opens a fresh connection.
void NKURLConnectionOperation::resume() {
  Guard g(lock_);
  if (!isPaused()) return;
  setState(kReady);
  start();
}

// MARK: - Properties

Ref<fd::Set> NKURLConnectionOperation::runLoopModes() const {
  Guard g(lock_);
  return runLoopModes_;
}
void NKURLConnectionOperation::setRunLoopModes(const Ref<fd::Set>& modes) {
  Guard g(lock_);
  // Stores a copy, so later changes to the caller's set are not seen; null becomes an empty set.
  runLoopModes_ = modes ? rt::as<fd::Set>(modes->copy()) : fd::Set::create();
}
Ref<fd::URLRequest> NKURLConnectionOperation::request() const {
  Guard g(lock_);
  return request_;
}
void NKURLConnectionOperation::setRequest(Ref<fd::URLRequest> request) {
  Guard g(lock_);
  request_ = std::move(request);
}
Ref<fd::URLCredential> NKURLConnectionOperation::credential() const {
  Guard g(lock_);
  return credential_;
}
void NKURLConnectionOperation::setCredential(Ref<fd::URLCredential> credential) {
  Guard g(lock_);
  credential_ = std::move(credential);
}
Ref<NKSecurityPolicy> NKURLConnectionOperation::securityPolicy() const {
  Guard g(lock_);
  return securityPolicy_;
}
void NKURLConnectionOperation::setSecurityPolicy(Ref<NKSecurityPolicy> policy) {
  Guard g(lock_);
  securityPolicy_ = std::move(policy);
}
Ref<fd::InputStream> NKURLConnectionOperation::inputStream() const {
  auto req = request();
  return req ? req->HTTPBodyStream() : nullptr;
}
void NKURLConnectionOperation::setInputStream(const Ref<fd::InputStream>& stream) {
  Guard g(lock_);
  // The body stream lives on the request, so setting it replaces the request with a mutable copy.
  // With no request this does nothing.
  auto copy = request_ ? rt::as<fd::MutableURLRequest>(request_->mutableCopy()) : nullptr;
  if (!copy) return;
  copy->setHTTPBodyStream(stream);
  request_ = copy;
}
Ref<fd::OutputStream> NKURLConnectionOperation::outputStream() {
  Guard g(lock_);
  // Created lazily as a memory stream. After response data is collected the field is cleared, so a
  // later call makes a new, empty stream.
  if (!outputStream_) outputStream_ = fd::OutputStream::outputStreamToMemory();
  return outputStream_;
}
void NKURLConnectionOperation::setOutputStream(Ref<fd::OutputStream> stream) {
  Guard g(lock_);
  // Setting the same stream again must not close it; a replaced stream is closed.
  if (stream == outputStream_) return;
  if (outputStream_) outputStream_->close();
  outputStream_ = std::move(stream);
}
Ref<dispatch::Queue> NKURLConnectionOperation::completionQueue() const {
  // The completion queue and group use their own mutex, separate from the recursive lock.
  std::lock_guard<std::mutex> g(completionMutex_);
  return completionQueue_;
}
void NKURLConnectionOperation::setCompletionQueue(Ref<dispatch::Queue> queue) {
  std::lock_guard<std::mutex> g(completionMutex_);
  completionQueue_ = std::move(queue);
}
Ref<dispatch::Group> NKURLConnectionOperation::completionGroup() const {
  std::lock_guard<std::mutex> g(completionMutex_);
  return completionGroup_;
}
void NKURLConnectionOperation::setCompletionGroup(Ref<dispatch::Group> group) {
  std::lock_guard<std::mutex> g(completionMutex_);
  completionGroup_ = std::move(group);
}
Ref<fd::Dictionary> NKURLConnectionOperation::userInfo() const {
  Guard g(lock_);
  return userInfo_;
}
void NKURLConnectionOperation::setUserInfo(Ref<fd::Dictionary> info) {
  Guard g(lock_);
  userInfo_ = std::move(info);
}
Ref<fd::URLResponse> NKURLConnectionOperation::response() const {
  Guard g(lock_);
  return response_;
}
void NKURLConnectionOperation::setResponse(Ref<fd::URLResponse> response) {
  Guard g(lock_);
  response_ = std::move(response);
}
Ref<fd::Error> NKURLConnectionOperation::error() const {
  Guard g(lock_);
  return error_;
}
void NKURLConnectionOperation::setError(Ref<fd::Error> error) {
  Guard g(lock_);
  error_ = std::move(error);
}
Ref<fd::Data> NKURLConnectionOperation::responseData() const {
  Guard g(lock_);
  return responseData_;
}
void NKURLConnectionOperation::setResponseData(const Ref<fd::Data>& data) {
  Guard g(lock_);
  // Stores a byte copy, not the caller's object.
  responseData_ = data ? fd::Data::create(data->bytes(), data->length()) : nullptr;
}
Ref<fd::URLConnection> NKURLConnectionOperation::connection() const {
  Guard g(lock_);
  return connection_;
}

fd::StringEncoding NKURLConnectionOperation::responseStringEncoding() {
  Guard g(lock_);
  // Worked out once, with 0 meaning not yet computed. The response's charset name is used if it is
  // recognised, otherwise UTF-8; a response naming ISO-8859-1 yields that encoding.
  if (response_ && responseStringEncoding_ == 0) {
    fd::StringEncoding encoding = fd::UTF8StringEncoding;
    if (const auto& name = response_->textEncodingName()) {
      fd::StringEncoding named = fd::encodingForIANACharsetName(*name);
      if (named != fd::kInvalidEncoding) encoding = named;
    }
    responseStringEncoding_ = encoding;
  }
  return responseStringEncoding_;
}

std::optional<fd::String> NKURLConnectionOperation::responseString() {
  Guard g(lock_);
  // Cached after the first successful conversion. A failed conversion leaves it empty, so it is
  // tried again on the next call.
  if (!responseString_ && response_ && responseData_) {
    responseString_ = fd::stringWithData(*responseData_, responseStringEncoding());
  }
  return responseString_;
}

// MARK: - Blocks

void NKURLConnectionOperation::setUploadProgressBlock(ProgressBlock block) {
  std::lock_guard<std::mutex> g(progressMutex_);
  uploadProgress_ = std::move(block);
}
void NKURLConnectionOperation::setDownloadProgressBlock(ProgressBlock block) {
  std::lock_guard<std::mutex> g(progressMutex_);
  downloadProgress_ = std::move(block);
}
NKURLConnectionOperation::ProgressBlock NKURLConnectionOperation::uploadProgress() const {
  std::lock_guard<std::mutex> g(progressMutex_);
  return uploadProgress_;
}
NKURLConnectionOperation::ProgressBlock NKURLConnectionOperation::downloadProgress() const {
  std::lock_guard<std::mutex> g(progressMutex_);
  return downloadProgress_;
}
void NKURLConnectionOperation::setWillSendRequestForAuthenticationChallengeBlock(AuthenticationChallengeBlock block) {
  Guard g(lock_);
  authenticationChallenge_ = std::move(block);
}
void NKURLConnectionOperation::setCacheResponseBlock(CacheResponseBlock block) {
  Guard g(lock_);
  cacheResponse_ = std::move(block);
}
void NKURLConnectionOperation::setRedirectResponseBlock(RedirectResponseBlock block) {
  Guard g(lock_);
  redirectResponse_ = std::move(block);
}

// Wraps the caller's block and holds the operation weakly. At completion the block is queued on
// the operation's group and queue. Once that group is empty, the base completion block is cleared
// on the clearing queue.
void NKURLConnectionOperation::setCompletionBlock(std::function<void()> block) {
  Guard g(lock_);
  if (!block) {
    fd::Operation::setCompletionBlock(nullptr);
    return;
  }
  Weak<NKURLConnectionOperation> weak = selfRef();
  fd::Operation::setCompletionBlock([weak, block = std::move(block)] {
    auto self = weak.lock();
    // Falls back to the shared group and the main queue when the operation is gone or has none
    // set.
    Ref<dispatch::Group> group = self && self->completionGroup() ? self->completionGroup() : sharedCompletionGroup();
    Ref<dispatch::Queue> queue = self && self->completionQueue() ? self->completionQueue() : dispatch::mainQueue();
    // The operation stays alive until the caller's block has run.
    group->async(queue, [self, block] { block(); });
    // The caller's block may hold the operation; let it go once it has run.
    group->notify(completionClearingQueue(), [weak] {
      if (auto op = weak.lock()) op->fd::Operation::setCompletionBlock(nullptr);
    });
  });
}

void NKURLConnectionOperation::setShouldExecuteAsBackgroundTaskWithExpirationHandler(std::function<void()> handler) {
  Guard g(lock_);
  // Registers at most once; a second call is ignored.
  if (backgroundTaskCleanup_) return;
  // 0 is the invalid background task.
  auto app = NKSharedApplication();
  auto identifier = std::make_shared<std::atomic<uint64_t>>(0);
  // exchange hands the identifier to only one caller, so the task is ended once whether the
  // destructor or the expiry handler runs first.
  backgroundTaskCleanup_ = [app, identifier] {
    uint64_t id = identifier->exchange(0);
    if (id != 0) NKEndBackgroundTask(app, id);
  };
  // Without an application nothing is begun; the identifier stays 0 and cleanup does nothing.
  if (!app) return;
  Weak<NKURLConnectionOperation> weak = selfRef();
  // On expiry the caller's handler runs, then the operation is cancelled and the task ended. The
  // cleanup is copied out so it runs without the lock.
  identifier->store(NKBeginBackgroundTask(app, [weak, handler = std::move(handler)] {
    if (handler) handler();
    if (auto op = weak.lock()) {
      op->cancel();
      std::function<void()> cleanup;
      {
        Guard inner(op->lock_);
        cleanup = op->backgroundTaskCleanup_;
      }
      if (cleanup) cleanup();
    }
  }));
}

// MARK: - Batches

std::vector<Ref<fd::Operation>> NKURLConnectionOperation::batchOfRequestOperations(
    const std::vector<Ref<NKURLConnectionOperation>>& operations,
    std::function<void(uint64_t finished, uint64_t total)> progress,
    std::function<void(const std::vector<Ref<NKURLConnectionOperation>>&)> completion) {
  // An empty batch is a single operation that reports an empty list on the main queue.
  if (operations.empty()) {
    return {fd::BlockOperation::blockOperationWithBlock([completion] {
      dispatch::mainQueue()->async([completion] {
        if (completion) completion({});
      });
    })};
  }
  // The batch operation depends on every member. When it runs, it waits for the group to empty and
  // then calls completion on the main queue. With three members, progress is called three times,
  // each with the count of members finished so far and a total of 3.
  auto group = dispatch::Group::create();
  auto batch = fd::BlockOperation::blockOperationWithBlock([group, operations, completion] {
    group->notify(dispatch::mainQueue(), [operations, completion] {
      if (completion) completion(operations);
    });
  });
  for (const auto& op : operations) {
    op->setCompletionGroup(group);
    // The member's existing completion block is captured and run first, before the progress
    // report. The wrapper is set through the base class, so it is not wrapped again by this
    // class's setter.
    std::function<void()> original = op->completionBlock();
    Weak<NKURLConnectionOperation> weakOp = op;
    op->fd::Operation::setCompletionBlock([weakOp, group, original, progress, operations] {
      auto self = weakOp.lock();
      Ref<dispatch::Queue> queue = self && self->completionQueue() ? self->completionQueue() : dispatch::mainQueue();
      group->async(queue, [group, original, progress, operations] {
        if (original) original();
        uint64_t finished = 0;
        for (const auto& o : operations) finished += o->isFinished() ? 1 : 0;
        if (progress) progress(finished, operations.size());
        // Matches the enter made when the member was added, so the group stays busy until every
        // member's work has run.
        group->leave();
      });
    });
    group->enter();
    batch->addDependency(op);
  }
  // Members first, then the batch operation.
  std::vector<Ref<fd::Operation>> all(operations.begin(), operations.end());
  all.push_back(batch);
  return all;
}

// MARK: - Connection callbacks

void NKURLConnectionOperation::connectionWillSendRequestForAuthenticationChallenge(
    const Ref<fd::URLConnection>& connection, const Ref<fd::URLAuthenticationChallenge>& challenge) {
  // Fields are read under the lock and the challenge is answered outside it. A caller's block
  // takes over the challenge completely. Otherwise a server-trust challenge is accepted only if
  // the security policy approves the trust for the challenged host, and cancelled if not. Any
  // other challenge gets the stored credential on the first attempt and continues without one
  // after a failure, so a wrong credential is not retried.
  AuthenticationChallengeBlock block;
  Ref<NKSecurityPolicy> policy;
  Ref<fd::URLCredential> credential;
  {
    Guard g(lock_);
    block = authenticationChallenge_;
    policy = securityPolicy_;
    credential = credential_;
  }
  if (block) {
    block(connection, challenge);
    return;
  }
  auto sender = challenge->sender();
  if (!sender) return;
  const auto& space = challenge->protectionSpace();
  if (space && space->authenticationMethod() == fd::String(fd::NSURLAuthenticationMethodServerTrust)) {
    auto trust = rt::as<crypto::Trust>(space->serverTrust());
    if (policy && trust && policy->evaluateServerTrust(trust, space->host())) {
      sender->useCredential(fd::URLCredential::credentialForTrust(space->serverTrust()), challenge);
    } else {
      sender->cancelAuthenticationChallenge(challenge);
    }
  } else if (challenge->previousFailureCount() != 0) {
    sender->continueWithoutCredential(challenge);
  } else if (credential) {
    sender->useCredential(credential, challenge);
  } else {
    sender->continueWithoutCredential(challenge);
  }
}

bool NKURLConnectionOperation::connectionShouldUseCredentialStorage(const Ref<fd::URLConnection>&) {
  return shouldUseCredentialStorage_;
}

Ref<fd::URLRequest> NKURLConnectionOperation::connectionWillSendRequest(const Ref<fd::URLConnection>& connection,
                                                                        const Ref<fd::URLRequest>& request,
                                                                        const Ref<fd::URLResponse>& redirectResponse) {
  RedirectResponseBlock block;
  {
    Guard g(lock_);
    block = redirectResponse_;
  }
  // Without a redirect block the proposed request is followed unchanged.
  return block ? block(connection, request, redirectResponse) : request;
}

void NKURLConnectionOperation::connectionDidSendBodyData(const Ref<fd::URLConnection>&, int64_t bytesWritten,
                                                         int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite) {
  auto self = selfRef();
  // Reported on the main queue; the block is looked up when the report runs, not when the bytes
  // were sent.
  dispatch::mainQueue()->async([self, bytesWritten, totalBytesWritten, totalBytesExpectedToWrite] {
    if (auto block = self->uploadProgress()) {
      block(static_cast<uint64_t>(bytesWritten), totalBytesWritten, totalBytesExpectedToWrite);
    }
  });
}

void NKURLConnectionOperation::connectionDidReceiveResponse(const Ref<fd::URLConnection>&,
                                                            const Ref<fd::URLResponse>& response) {
  setResponse(response);
  // Room for the whole body at once: growing as it arrives copies it, and leaves the smaller
  // buffers behind in the allocator.
  Guard g(lock_);
  if (!response || !outputStream_) return;
  // With a 10 MB expected length and a 1 MB limit on a memory stream, 1 MB is reserved. A length
  // of -1 stays -1, since min keeps the smaller value.
  int64_t expected = response->expectedContentLength();
  if (int64_t limit = maximumResponseDataLength(); limit > 0 && outputStream_->writesToMemory())
    expected = std::min(expected, limit);
  outputStream_->expectMoreBytes(expected);
}

namespace {

// The stream's own error is preferred; otherwise the result is a POSIX no-space error.
Ref<fd::Error> streamErrorOrNoSpace(const Ref<fd::OutputStream>& stream) {
  if (auto error = stream->streamError()) return error;
  return fd::Error::withDescription(fd::String(fd::NSPOSIXErrorDomain), ENOSPC,
                                    fd::String("The output stream accepted no more bytes."));
}

}  // namespace

// Cancels the connection first, then runs the normal failure path to record the error, close the
// stream and finish.
void NKURLConnectionOperation::failWithStreamError(const Ref<fd::URLConnection>& connection,
                                                   const Ref<fd::Error>& error) {
  connection->cancel();
  connectionDidFailWithError(connection, error);
}

void NKURLConnectionOperation::connectionDidReceiveData(const Ref<fd::URLConnection>& connection,
                                                        const Ref<fd::Data>& data) {
  // Under the lock, so that a pause sees every byte written before it and none after.
  Guard g(lock_);
  // Bytes arriving after a pause, cancel or finish are dropped.
  if (state_.load() != kExecuting) return;
  const size_t length = data ? data->length() : 0;
  auto stream = outputStream();
  // A stream without room fails the load like a failed write: cancelling the connection
  // alone would leave the operation executing forever.
  if (!stream->hasSpaceAvailable()) {
    failWithStreamError(connection, streamErrorOrNoSpace(stream));
    return;
  }
  // Partial writes are retried with the rest, so 10,000 bytes may be taken as 8,192 and then
  // 1,808.
  size_t written = 0;
  while (written < length) {
    int64_t n = stream->write(data->bytes() + written, length - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
      continue;
    }
    // A stream that takes nothing would otherwise be offered the same bytes forever.
    failWithStreamError(connection, streamErrorOrNoSpace(stream));
    return;
  }
  auto self = selfRef();
  dispatch::mainQueue()->async([self, length] {
    // The running total is updated on the main queue, in the same order as the progress calls.
    int64_t total = self->totalBytesRead_.fetch_add(static_cast<int64_t>(length)) + static_cast<int64_t>(length);
    if (auto block = self->downloadProgress()) {
      auto response = self->response();
      block(length, total, response ? response->expectedContentLength() : -1);
    }
  });
}

void NKURLConnectionOperation::connectionDidFinishLoading(const Ref<fd::URLConnection>&) {
  {
    Guard g(lock_);
    auto stream = outputStream();
    // Closed first: a closed memory stream hands its bytes over instead of copying them.
    stream->close();
    // Null for a stream that does not write to memory, in which case the stream is kept.
    responseData_ = rt::as<fd::Data>(stream->propertyForKey(fd::String(fd::NSStreamDataWrittenToMemoryStreamKey)));
    if (responseData_) outputStream_ = nullptr;
    connection_ = nullptr;
  }
  finish();
}

void NKURLConnectionOperation::connectionDidFailWithError(const Ref<fd::URLConnection>&, const Ref<fd::Error>& error) {
  {
    Guard g(lock_);
    error_ = error;
    // The stream is closed, but it is released only when response data already exists.
    if (outputStream_) {
      outputStream_->close();
      if (responseData_) outputStream_ = nullptr;
    }
    connection_ = nullptr;
  }
  finish();
}

Ref<fd::CachedURLResponse> NKURLConnectionOperation::connectionWillCacheResponse(
    const Ref<fd::URLConnection>& connection, const Ref<fd::CachedURLResponse>& cachedResponse) {
  CacheResponseBlock block;
  {
    Guard g(lock_);
    block = cacheResponse_;
  }
  if (block) return block(connection, cachedResponse);
  // Without a block, the proposed response is cached unless the operation was cancelled.
  return isCancelled() ? nullptr : cachedResponse;
}

// MARK: - Archiving, copying, description

void NKURLConnectionOperation::encodeWithCoder(fd::KeyedArchiver& coder) const {
  // Encoding pauses the operation first, which stops a running load. An executing or paused state
  // is archived as Ready, so a decoded operation can be started.
  auto self = std::const_pointer_cast<NKURLConnectionOperation>(
      std::static_pointer_cast<const NKURLConnectionOperation>(shared_from_this()));
  self->pause();
  Guard g(lock_);
  coder.encodeObject(request_, "request");
  int64_t s = state_.load();
  coder.encodeInteger(s == kExecuting || s == kPaused ? kReady : s, "state");
  coder.encodeObject(response_, "response");
  coder.encodeObject(error_, "error");
  coder.encodeObject(responseData_, "responseData");
  coder.encodeInt64(totalBytesRead_.load(), "totalBytesRead");
}

bool NKURLConnectionOperation::initWithCoder(fd::KeyedUnarchiver& coder) {
  auto request = rt::as<fd::URLRequest>(coder.decodeObjectOfClass(fd::URLRequest::classObject(), "request"));
  if (!init(request)) return false;
  // The decoded state is stored without the transition check.
  state_.store(coder.decodeInteger("state"));
  response_ = rt::as<fd::URLResponse>(coder.decodeObjectOfClass(fd::URLResponse::classObject(), "response"));
  error_ = rt::as<fd::Error>(coder.decodeObjectOfClass(fd::Error::classObject(), "error"));
  responseData_ = rt::as<fd::Data>(coder.decodeObjectOfClass(fd::Data::classObject(), "responseData"));
  totalBytesRead_.store(coder.decodeInt64("totalBytesRead"));
  return true;
}

void NKURLConnectionOperation::resetTotalBytesRead() {
  auto self = selfRef();
  // Reset on the main queue, in order with the additions made there.
  dispatch::mainQueue()->async([self] { self->totalBytesRead_.store(0); });
}

Ref<NKURLConnectionOperation> NKURLConnectionOperation::operationWithRequest(Ref<fd::URLRequest> request) const {
  return create(std::move(request));
}

// Copies only the blocks and the completion queue and group. Response, data, error, state,
// credential, security policy and user info are not carried over.
void NKURLConnectionOperation::copyConfigurationInto(NKURLConnectionOperation& other) const {
  Guard g(lock_);
  other.uploadProgress_ = uploadProgress();
  other.downloadProgress_ = downloadProgress();
  other.authenticationChallenge_ = authenticationChallenge_;
  other.cacheResponse_ = cacheResponse_;
  other.redirectResponse_ = redirectResponse_;
  other.completionQueue_ = completionQueue();
  other.completionGroup_ = completionGroup();
}

rt::Id NKURLConnectionOperation::copy() const {
  auto copy = operationWithRequest(request());
  if (!copy) return nullptr;
  copyConfigurationInto(*copy);
  return copy;
}

rt::String NKURLConnectionOperation::description() const {
  Guard g(lock_);
  // The state appears as its key name, such as isExecuting.
  return rt::String::format("<%@: %p, state: %@, cancelled: %@ request: %@, response: %@>",
                            rt::String(getClass()->name()), static_cast<const void*>(this),
                            rt::String(keyPathForState(state_.load())), rt::String(isCancelled() ? "YES" : "NO"), request_,
                            response_);
}

}  // namespace net
