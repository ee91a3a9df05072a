/*
 * Checks a URL cache on its own and through the two ways of loading that consult it: session data
 * tasks and run-loop connections. The direct tests store crafted responses, then check lookups,
 * capacity, eviction, disk persistence across cache objects, damaged files, and whether an entry
 * counts as fresh from its Cache-Control, Expires, Date and Age headers. The loading tests point a
 * local test server at a cache and compare each load's body, delegate events and server request
 * count with a table of steps, so the order of steps matters. SharedCacheSwap puts a memory-only
 * cache in the process-wide shared slot for one test and puts the previous one back when the test
 * ends.
 */
#include "platform/foundation/net/URLCache.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/foundation/values/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/net/URLError.h"
#include "platform/foundation/net/URLResponse.h"
#include "platform/foundation/net/URLConnection.h"
#include "platform/foundation/net/URLSession.h"
#include "tests/support/ConnectionRecorder.h"
#include "tests/support/TestServer.h"

// A namespace of its own: test programs compile several files as one.
namespace urlcache_test {

using namespace fd;
using testsupport::TestServer;
using testsupport::urlOf;

namespace {

namespace fs = std::filesystem;

// A per-instance folder under the system temp directory; the cache creates its files here, and the
// folder is deleted when the object goes out of scope.
class TempFolder {
 public:
  TempFolder() {
    // The name joins the process id with a per-process counter, so the second folder made by
    // process 4242 is "net2-cache-4242-2" and two folders in one test never collide.
    path_ = fs::temp_directory_path() / ("net2-cache-" + std::to_string(::getpid()) + "-" + std::to_string(++count_));
    // Clears anything an earlier run with the same process id left behind; the folder itself is
    // not created here, which is why files() accepts a missing folder.
    fs::remove_all(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  String path() const { return String(path_.string().c_str()); }
  size_t files() const {
    if (!fs::exists(path_)) return 0;
    // Counts only the folder's top-level entries; the tests use this as the number of cached
    // entries written to disk.
    return static_cast<size_t>(std::distance(fs::directory_iterator(path_), fs::directory_iterator()));
  }
  const fs::path& fsPath() const { return path_; }

 private:
  static inline int count_ = 0;
  fs::path path_;
};

// A null Data yields an empty string, so a missing body compares equal to "" rather than failing.
std::string text(const Ref<Data>& d) { return d ? std::string(reinterpret_cast<const char*>(d->bytes()), d->length()) : ""; }

Ref<MutableURLRequest> request(const std::string& url,
                               URLRequestCachePolicy policy = URLRequestCachePolicy::UseProtocolCachePolicy) {
  auto r = MutableURLRequest::requestWithURL(urlOf(url));
  r->setCachePolicy(policy);
  return r;
}

// Builds a stored answer with status 200, HTTP/1.1 and storage Allowed unless told otherwise; the
// body bytes alone make up the size the cache accounts in memory.
Ref<CachedURLResponse> entry(const std::string& url, const std::string& body, HTTPHeaderList headers = {},
                             URLCacheStoragePolicy policy = URLCacheStoragePolicy::Allowed, int64_t status = 200) {
  auto response = HTTPURLResponse::create(urlOf(url), status, String("HTTP/1.1"), std::move(headers));
  return rt::make<CachedURLResponse>(response, Data::create(std::string_view(body)), policy);
}

}  // namespace

TEST(URLCache, DiskEntriesOutliveTheCacheObject) {
  TempFolder dir;
  const std::string url = "http://127.0.0.1/a?x=1";
  {
    // The inner scope ends this cache object before a second one opens the same folder, so the
    // later hit can only come from disk.
    auto cache = URLCache::create(1 << 20, 1 << 20, dir.path());
    cache->storeCachedResponse(entry(url, "stored body", {{"Content-Type", "text/plain"}, {"X-Tag", "v"}}),
                               request(url));
    // 11 is the length of "stored body": memory usage counts body bytes only, not headers or the
    // URL.
    EXPECT_EQ(cache->currentMemoryUsage(), 11);
  }
  auto again = URLCache::create(1 << 20, 1 << 20, dir.path());
  // The file also holds the URL, status and headers, so disk usage must exceed the 11 body bytes.
  EXPECT_GT(again->currentDiskUsage(), 11);
  auto hit = again->cachedResponseForRequest(request(url));
  ASSERT_TRUE(hit);
  EXPECT_EQ(text(hit->data()), "stored body");
  auto http = std::dynamic_pointer_cast<HTTPURLResponse>(hit->response());
  ASSERT_TRUE(http);
  EXPECT_EQ(http->statusCode(), 200);
  EXPECT_EQ(http->valueForHTTPHeaderField("X-Tag"), String("v"));
  EXPECT_EQ(http->URL()->absoluteString(), String(url.c_str()));
  // Only the query differs from the stored URL, so the query is part of the lookup key.
  EXPECT_FALSE(again->cachedResponseForRequest(request("http://127.0.0.1/a?x=2")));
}

TEST(URLCache, PolicyAndFreshnessDecideUse) {
  struct Case {
    const char* cacheControl;
    URLRequestCachePolicy policy;
    bool usable;
  } cases[] = {
      {nullptr, URLRequestCachePolicy::UseProtocolCachePolicy, false},  // nothing says it is fresh
      {nullptr, URLRequestCachePolicy::ReturnCacheDataElseLoad, true},
      {"max-age=3600", URLRequestCachePolicy::UseProtocolCachePolicy, true},
      {"public, max-age=0", URLRequestCachePolicy::UseProtocolCachePolicy, false},
      {"no-cache", URLRequestCachePolicy::UseProtocolCachePolicy, false},
      {"no-cache", URLRequestCachePolicy::ReturnCacheDataElseLoad, true},
      {"max-age=0", URLRequestCachePolicy::ReturnCacheDataDontLoad, true},
      {nullptr, URLRequestCachePolicy::ReloadIgnoringLocalCacheData, false},
      {nullptr, URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData, false},
  };
  // A disk capacity of 0 and an empty path give a memory-only cache; each case stores under the
  // same URL, replacing the previous case's entry.
  auto cache = URLCache::create(1 << 20, 0, String());
  for (auto& c : cases) {
    const std::string url = "http://127.0.0.1/fresh";
    HTTPHeaderList headers;
    if (c.cacheControl) headers.emplace_back("Cache-Control", c.cacheControl);
    cache->storeCachedResponse(entry(url, "b", headers), request(url));
    // Lets a few milliseconds pass between storing and checking, so an entry is never judged at
    // the very instant it was stored.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // usableResponseForRequest applies the request's policy and freshness, whereas
    // cachedResponseForRequest, used elsewhere, returns any stored entry.
    EXPECT_EQ(cache->usableResponseForRequest(request(url, c.policy)) != nullptr, c.usable)
        << (c.cacheControl ? c.cacheControl : "-") << " policy " << static_cast<int>(c.policy);
  }
}

namespace {

// An HTTP date `offset` seconds from now, in `format` (strftime, GMT).
std::string httpDate(long offset, const char* format = "%a, %d %b %Y %H:%M:%S GMT") {
  // Seconds are added before conversion, so offset -3600 is the current UTC time one hour earlier;
  // strftime fills the 64-byte buffer in the requested format.
  time_t t = ::time(nullptr) + offset;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof text, format, &tm);
  return text;
}

}  // namespace

// Without max-age, an answer is fresh for its Expires less its Date (RFC 9111 4.2.1), as long as
// its age (counted from its Date as well) is below that; an Expires that is not a date is
// already stale.
TEST(URLCache, ExpiresLessDateIsTheLifetimeWithoutMaxAge) {
  // A nullopt field means the header is left out entirely, which differs from the "empty" case,
  // where Expires is sent with no text.
  struct Case {
    const char* name;
    std::optional<std::string> cacheControl, expires, date;
    bool fresh;
  } cases[] = {
      {"a minute ahead", std::nullopt, httpDate(60), httpDate(0), true},
      {"a minute ahead, no Date", std::nullopt, httpDate(60), std::nullopt, true},
      {"a minute ahead, Date not a date", std::nullopt, httpDate(60), "yesterday", true},
      {"a minute past", std::nullopt, httpDate(-60), httpDate(0), false},
      {"equal to Date", std::nullopt, httpDate(0), httpDate(0), false},
      // Dated an hour ago (or by a clock an hour behind): an hour old, past its minute.
      {"Date an hour past", std::nullopt, httpDate(-3540), httpDate(-3600), false},
      {"ahead clock", std::nullopt, httpDate(3630), httpDate(3600), true},
      {"expires before Date", std::nullopt, httpDate(-3600), httpDate(0), false},
      {"obsolete dashed form", std::nullopt, httpDate(60, "%A, %d-%b-%y %H:%M:%S GMT"), httpDate(0), true},
      {"C library form", std::nullopt, httpDate(60, "%a %b %e %H:%M:%S %Y"), httpDate(0), true},
      {"zero", std::nullopt, "0", httpDate(0), false},
      {"not a date", std::nullopt, "soon", httpDate(0), false},
      {"empty", std::nullopt, "", httpDate(0), false},
      {"no zone", std::nullopt, httpDate(60, "%a, %d %b %Y %H:%M:%S"), httpDate(0), false},
      {"max-age wins over a later Expires", "max-age=0", httpDate(600), httpDate(0), false},
      {"max-age wins over a bad Expires", "max-age=600", "0", httpDate(0), true},
      {"no-cache wins", "no-cache", httpDate(600), httpDate(0), false},
  };
  auto cache = URLCache::create(1 << 20, 0, String());
  // Worked case "Date an hour past": Expires minus Date gives a lifetime of 60 s, but the age
  // measured from Date is 3600 s, so it is stale. In "ahead clock" the lifetime is 30 s and a Date
  // in the future gives an age of 0, so it is fresh.
  for (auto& c : cases) {
    const std::string url = "http://127.0.0.1/expires";
    HTTPHeaderList headers;
    if (c.cacheControl) headers.emplace_back("Cache-Control", c.cacheControl->c_str());
    if (c.expires) headers.emplace_back("Expires", c.expires->c_str());
    if (c.date) headers.emplace_back("Date", c.date->c_str());
    cache->storeCachedResponse(entry(url, "b", headers), request(url));
    EXPECT_EQ(cache->usableResponseForRequest(request(url)) != nullptr, c.fresh) << c.name;
  }
}

TEST(URLCache, WhatIsNeverStored) {
  EXPECT_TRUE(URLCache::isStorable(entry("http://h/", "")->response()));
  // no-store in any position of the Cache-Control list makes the response unstorable, here after
  // "private".
  EXPECT_FALSE(URLCache::isStorable(entry("http://h/", "", {{"Cache-Control", "private, no-store"}})->response()));
  // Status 404 is refused by isStorable even with no caching headers.
  EXPECT_FALSE(URLCache::isStorable(entry("http://h/", "", {}, URLCacheStoragePolicy::Allowed, 404)->response()));

  TempFolder dir;
  auto cache = URLCache::create(1 << 20, 1 << 20, dir.path());
  auto post = request("http://127.0.0.1/p");
  // A POST's answer is not kept even though the response itself is storable.
  post->setHTTPMethod("POST");
  cache->storeCachedResponse(entry("http://127.0.0.1/p", "x"), post);
  EXPECT_FALSE(cache->cachedResponseForRequest(post));
  cache->storeCachedResponse(entry("http://127.0.0.1/n", "x", {}, URLCacheStoragePolicy::NotAllowed),
                             request("http://127.0.0.1/n"));
  EXPECT_FALSE(cache->cachedResponseForRequest(request("http://127.0.0.1/n")));
  // AllowedInMemoryOnly is found by lookup, yet the check on the next lines requires that no file
  // was written for it.
  cache->storeCachedResponse(entry("http://127.0.0.1/m", "x", {}, URLCacheStoragePolicy::AllowedInMemoryOnly),
                             request("http://127.0.0.1/m"));
  EXPECT_TRUE(cache->cachedResponseForRequest(request("http://127.0.0.1/m")));
  EXPECT_EQ(dir.files(), 0u);
}

TEST(URLCache, RemovalAndCapacity) {
  TempFolder dir;
  // Memory holds at most 10 bytes of bodies, so the third 5-byte body cannot fit in memory but
  // still goes to disk.
  auto cache = URLCache::create(10, 1 << 20, dir.path());
  for (int i = 0; i < 3; ++i) {
    std::string url = "http://127.0.0.1/" + std::to_string(i);
    cache->storeCachedResponse(entry(url, "12345"), request(url));
  }
  // Memory holds two 5-byte bodies; all three are on disk.
  EXPECT_EQ(cache->currentMemoryUsage(), 10);
  EXPECT_EQ(dir.files(), 3u);
  // Entry 0 must be found whether it is still held in memory or only on disk.
  EXPECT_TRUE(cache->cachedResponseForRequest(request("http://127.0.0.1/0")));

  cache->removeCachedResponseForRequest(request("http://127.0.0.1/1"));
  EXPECT_FALSE(cache->cachedResponseForRequest(request("http://127.0.0.1/1")));
  // Removing one entry also deletes its file: three files become two.
  EXPECT_EQ(dir.files(), 2u);

  cache->removeAllCachedResponses();
  EXPECT_EQ(cache->currentMemoryUsage(), 0);
  EXPECT_EQ(cache->currentDiskUsage(), 0);
  EXPECT_FALSE(cache->cachedResponseForRequest(request("http://127.0.0.1/0")));

  // A small disk keeps the newest entries only.
  TempFolder small;
  // No memory and 400 bytes of disk: each file holds a 100-byte body plus URL and headers, so
  // fewer than four of the six fit, and the oldest go first.
  auto tight = URLCache::create(0, 400, small.path());
  for (int i = 0; i < 6; ++i) {
    std::string url = "http://127.0.0.1/d" + std::to_string(i);
    tight->storeCachedResponse(entry(url, std::string(100, 'd')), request(url));
  }
  EXPECT_LE(tight->currentDiskUsage(), 400);
  EXPECT_TRUE(tight->cachedResponseForRequest(request("http://127.0.0.1/d5")));
  EXPECT_FALSE(tight->cachedResponseForRequest(request("http://127.0.0.1/d0")));
}

TEST(URLCache, DamagedFilesReadAsMisses) {
  TempFolder dir;
  const std::string url = "http://127.0.0.1/damaged";
  // The temporary cache object is destroyed at the end of the statement; the next line then
  // requires exactly one file.
  URLCache::create(1 << 20, 1 << 20, dir.path())->storeCachedResponse(entry(url, std::string(300, 'q')), request(url));
  ASSERT_EQ(dir.files(), 1u);
  auto file = fs::directory_iterator(dir.fsPath())->path();
  auto size = fs::file_size(file);
  // Truncates the same file to one byte short, half, 5 bytes and empty; each cut must read as a
  // miss rather than as a partial body.
  for (auto cut : {size - 1, size / 2, uintmax_t{5}, uintmax_t{0}}) {
    fs::resize_file(file, cut);
    // A new cache object for each cut, so nothing can be answered from memory.
    EXPECT_FALSE(URLCache::create(1 << 20, 1 << 20, dir.path())->cachedResponseForRequest(request(url))) << cut;
  }
  // Writes the marker line, then a length field announcing 99999999999 bytes followed by only 2,
  // which must also read as a miss.
  std::ofstream(file, std::ios::binary) << "KDURLCACHE1\n99999999999\nzz";
  EXPECT_FALSE(URLCache::create(1 << 20, 1 << 20, dir.path())->cachedResponseForRequest(request(url)));
}

TEST(URLCache, SharedCacheCanBeReplaced) {
  auto original = URLCache::sharedURLCache();
  ASSERT_TRUE(original);
  EXPECT_EQ(URLCache::sharedURLCache(), original);
  auto mine = URLCache::create(100, 0, String());
  URLCache::setSharedURLCache(mine);
  EXPECT_EQ(URLCache::sharedURLCache(), mine);
  // A default configuration made after the swap carries the shared cache; an ephemeral
  // configuration gets a different one.
  EXPECT_EQ(URLSessionConfiguration::defaultSessionConfiguration()->URLCache(), mine);
  EXPECT_NE(URLSessionConfiguration::ephemeralSessionConfiguration()->URLCache(), mine);
  // Puts the original back so later tests that use the shared cache see it.
  URLCache::setSharedURLCache(original);
}

namespace {

// The outcome of one load as a body and an error code; 0 means success and -1 means the wait timed
// out.
struct Result {
  std::string body;
  int64_t code = 0;  // error code, 0 for none
};

// Runs one data task and blocks for up to 10 s until its completion handler, which may run on
// another thread, fills the result under the mutex.
Result load(const Ref<URLSession>& session, const Ref<URLRequest>& r) {
  std::mutex m;
  std::condition_variable cv;
  std::optional<Result> result;
  session
      ->dataTaskWithRequest(r,
                            [&](Ref<Data> d, Ref<URLResponse>, Ref<Error> e) {
                              std::lock_guard l(m);
                              result = Result{text(d), e ? e->code() : 0};
                              cv.notify_all();
                            })
      ->resume();
  std::unique_lock l(m);
  // The predicate form handles spurious wakeups and a handler that finishes before the wait
  // begins.
  EXPECT_TRUE(cv.wait_for(l, std::chrono::seconds(10), [&] { return result.has_value(); }));
  return result.value_or(Result{"", -1});
}

}  // namespace

TEST(URLCache, SessionLoadsUseTheConfigurationsCache) {
  TestServer server;
  // Counts every request that reaches the route; the final count check relies on it.
  std::atomic<int> hits{0};  // consecutive requests may be served on different threads
  server.route("/page", [&hits](const httplib::Request& req, httplib::Response& res) {
    res.set_content("page " + std::to_string(++hits), "text/plain");
    // "nostore" in the query turns the answer into no-store; any other request is fresh for 600 s.
    res.set_header("Cache-Control", req.has_param("nostore") ? "no-store" : "max-age=600");
  });
  auto config = URLSessionConfiguration::defaultSessionConfiguration();
  auto cache = URLCache::create(1 << 20, 0, String());
  // The session's own memory-only cache, kept apart from the shared one and from other tests.
  config->setURLCache(cache);
  auto session = URLSession::sessionWithConfiguration(config);
  const std::string url = server.url("/page");

  struct Step {
    std::string url;
    URLRequestCachePolicy policy;
    std::string body;
    int64_t code;
  } steps[] = {
      {url, URLRequestCachePolicy::UseProtocolCachePolicy, "page 1", 0},
      {url, URLRequestCachePolicy::UseProtocolCachePolicy, "page 1", 0},  // from the cache
      {url, URLRequestCachePolicy::ReloadIgnoringLocalCacheData, "page 2", 0},  // reloaded and stored
      {url, URLRequestCachePolicy::ReturnCacheDataDontLoad, "page 2", 0},
      {url, URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData, "page 3", 0},  // not stored
      {url, URLRequestCachePolicy::ReturnCacheDataElseLoad, "page 2", 0},
      {url + "?nostore=1", URLRequestCachePolicy::UseProtocolCachePolicy, "page 4", 0},
      {url + "?nostore=1", URLRequestCachePolicy::UseProtocolCachePolicy, "page 5", 0},
      {url + "?other=1", URLRequestCachePolicy::ReturnCacheDataDontLoad, "", NSURLErrorResourceUnavailable},
  };
  // Trace: step 1 loads "page 1" and stores it; step 2 is fresh and served from the cache; step 3
  // reloads "page 2" and replaces it; step 5 loads "page 3" without storing; steps 7 and 8 both
  // reach the server; step 9 finds nothing and, under a cache-only policy, fails.
  for (size_t i = 0; i < std::size(steps); ++i) {
    auto r = load(session, request(steps[i].url, steps[i].policy));
    EXPECT_EQ(r.body, steps[i].body) << "step " << i;
    EXPECT_EQ(r.code, steps[i].code) << "step " << i;
  }
  // Five requests reached the server: steps 1, 3, 5, 7 and 8 (counting from 1).
  EXPECT_EQ(server.requestCount(), 5u);

  cache->removeAllCachedResponses();
  // After the cache is cleared, the next load must go to the server again, which answers with its
  // sixth page.
  EXPECT_EQ(load(session, request(url)).body, "page 6");
}

namespace {

/// Answers willCacheResponse as told: keep, substitute or refuse.
class CacheDecider : public URLSessionDelegate {
  // Records each callback as a string under its mutex and answers the cache question according to
  // `answer`.
  RT_CLASS(CacheDecider, URLSessionDelegate)
 public:
  void init() {}
  enum class Answer { Keep, Substitute, Refuse } answer = Answer::Keep;
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> events;
  bool done = false;
  // Logs the proposed body before answering, so the log shows what the server sent even when it is
  // then replaced or refused.
  void willCacheResponse(const Ref<URLSession>&, const Ref<URLSessionDataTask>&,
                         const Ref<CachedURLResponse>& proposed, CacheHandler handler) override {
    {
      std::lock_guard l(m);
      events.push_back("will-cache " + text(proposed->data()));
    }
    if (answer == Answer::Keep) return handler(proposed);
    if (answer == Answer::Refuse) return handler(nullptr);
    // Substitute keeps the proposed response's headers but pairs them with a different body.
    handler(rt::make<CachedURLResponse>(proposed->response(), Data::create(std::string_view("substitute"))));
  }
  // Marks the task finished and wakes the waiting test; it is the last event any run records.
  void didCompleteWithError(const Ref<URLSession>&, const Ref<URLSessionTask>&, const Ref<Error>&) override {
    std::lock_guard l(m);
    events.push_back("complete");
    done = true;
    cv.notify_all();
  }
};

RT_IMPLEMENT(CacheDecider) {
  // Lists the two callbacks this class answers, alongside the overrides above.
  URLSessionDelegate::implement(c.cls(), {URLSessionDelegate::kWillCacheResponse,
                                          URLSessionDelegate::kDidCompleteWithError});
}

}  // namespace

TEST(URLCache, DelegateDecidesWhatIsStored) {
  TestServer server;
  server.route("/doc", testsupport::Reply::text("original"));
  struct Case {
    CacheDecider::Answer answer;
    std::optional<std::string> stored;
  } cases[] = {
      {CacheDecider::Answer::Keep, "original"},
      {CacheDecider::Answer::Substitute, "substitute"},
      {CacheDecider::Answer::Refuse, std::nullopt},
  };
  for (auto& c : cases) {
    // A fresh delegate, configuration and cache for each case, so no case sees another's stored
    // entry.
    auto d = rt::make<CacheDecider>();
    d->answer = c.answer;
    auto config = URLSessionConfiguration::defaultSessionConfiguration();
    auto cache = URLCache::create(1 << 20, 0, String());
    config->setURLCache(cache);
    auto session = URLSession::sessionWithConfiguration(config, d);
    session->dataTaskWithRequest(request(server.url("/doc")))->resume();
    std::unique_lock l(d->m);
    ASSERT_TRUE(d->cv.wait_for(l, std::chrono::seconds(10), [&] { return d->done; }));
    // Whatever the answer, the delegate is offered the server's own body once, before completion.
    EXPECT_EQ(d->events, (std::vector<std::string>{"will-cache original", "complete"}));
    auto hit = cache->cachedResponseForRequest(request(server.url("/doc")));
    // The cache keeps exactly what the handler was given: the original, the substitute, or nothing
    // after a null.
    EXPECT_EQ(hit ? std::optional<std::string>(text(hit->data())) : std::nullopt, c.stored);
  }
}

namespace {

// The shared URL cache replaced by a memory-only one for the test's lifetime.
class SharedCacheSwap {
 public:
  // With no argument, a 1 MiB memory-only cache. The previous shared cache is saved before the
  // swap, so the destructor can put it back.
  explicit SharedCacheSwap(Ref<URLCache> mine = URLCache::create(1 << 20, 0, String()))
      : cache(std::move(mine)), saved_(URLCache::sharedURLCache()) {
    URLCache::setSharedURLCache(cache);
  }
  ~SharedCacheSwap() { URLCache::setSharedURLCache(saved_); }
  Ref<URLCache> cache;

 private:
  Ref<URLCache> saved_;
};

// Creates the connection without starting it, schedules it on this thread's run loop in the
// default mode, then starts it and runs the loop for up to 10 s until the recorder reports done.
Ref<testsupport::ConnectionRecorder> connect(const Ref<URLRequest>& r) {
  auto d = rt::make<testsupport::ConnectionRecorder>();
  auto c = URLConnection::create(r, d, false);
  EXPECT_TRUE(c);
  c->scheduleInRunLoop(RunLoop::currentRunLoop(), NSDefaultRunLoopMode);
  c->start();
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return d->done; }, 10));
  return d;
}

}  // namespace

// A connection follows the request's cache policy with the shared URL cache: a fresh stored
// answer is served without a request, a stale one is checked with its ETag or Last-Modified
// and a 304 serves it again, and the delegate is asked to cache only what the server sent and
// the cache may keep.
TEST(URLCache, ConnectionLoadsUseTheSharedCache) {
  SharedCacheSwap shared;
  TestServer server;
  std::mutex m;
  int served = 0;
  std::vector<std::string> conditions;
  // Makes one route: it records the conditional headers of each request as
  // "If-None-Match|If-Modified-Since", so a bare "|" means an unconditional request, and it
  // answers 304 when the validator it gave out comes back.
  auto handler = [&](const std::string& cacheControl, bool etag, bool dated) {
    // cacheControl, etag and dated are copied because the factory's parameters go away once it
    // returns; the shared counter and log are taken by reference.
    return [&, cacheControl, etag, dated](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m);
      std::string asked = req.get_header_value("If-None-Match") + "|" + req.get_header_value("If-Modified-Since");
      conditions.push_back(asked);
      res.set_header("Cache-Control", cacheControl);
      if (etag) res.set_header("ETag", "\"v1\"");
      if (dated) res.set_header("Last-Modified", "Tue, 01 Dec 2026 10:00:00 GMT");
      if ((etag && req.get_header_value("If-None-Match") == "\"v1\"") ||
          (dated && req.get_header_value("If-Modified-Since") == "Tue, 01 Dec 2026 10:00:00 GMT")) {
        res.status = 304;
        return;
      }
      // `served` is shared by all routes, so bodies are numbered across paths in the order of the
      // steps table.
      res.set_content("body " + std::to_string(++served), "text/plain");
    };
  };
  server.route("/fresh", handler("max-age=600", false, false));
  server.route("/etag", handler("no-cache", true, false));
  server.route("/dated", handler("max-age=0", false, true));
  server.route("/plain", handler("no-cache", false, false));
  // The "cache" event is the delegate being offered the answer for storage; a load served from the
  // cache, or revalidated by a 304, has no such event.
  const std::vector<std::string> network{"willSend", "response", "data", "cache", "finish"};
  const std::vector<std::string> fromCache{"willSend", "response", "data", "finish"};
  using P = URLRequestCachePolicy;
  struct Step {
    const char* path;
    P policy;
    std::string body;
    bool fromNetwork;
    std::string condition;  // what the server was asked, when it was
    bool offered = true;    // to the delegate for caching, when from the network
  } steps[] = {
      {"/fresh", P::UseProtocolCachePolicy, "body 1", true, "|"},
      {"/fresh", P::UseProtocolCachePolicy, "body 1", false, ""},  // fresh: no request
      {"/etag", P::UseProtocolCachePolicy, "body 2", true, "|"},
      {"/etag", P::UseProtocolCachePolicy, "body 2", false, "\"v1\"|"},  // checked, 304
      {"/dated", P::UseProtocolCachePolicy, "body 3", true, "|"},
      {"/dated", P::ReloadRevalidatingCacheData, "body 3", false, "|Tue, 01 Dec 2026 10:00:00 GMT"},
      {"/plain", P::UseProtocolCachePolicy, "body 4", true, "|"},
      {"/plain", P::UseProtocolCachePolicy, "body 5", true, "|"},  // nothing to check with: loaded
      {"/plain", P::ReturnCacheDataElseLoad, "body 5", false, ""},
      {"/fresh", P::ReloadIgnoringLocalCacheData, "body 6", true, "|"},  // reloaded and stored
      {"/fresh", P::ReturnCacheDataDontLoad, "body 6", false, ""},
      {"/fresh", P::ReloadIgnoringLocalAndRemoteCacheData, "body 7", true, "|", false},  // not stored
      {"/fresh", P::UseProtocolCachePolicy, "body 6", false, ""},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(testing::Message() << "step " << i << " " << steps[i].path);
    size_t before = [&] {
      std::lock_guard l(m);
      return conditions.size();
    }();
    auto d = connect(request(server.url(steps[i].path), steps[i].policy));
    EXPECT_EQ(d->body, steps[i].body);
    // A step that reached the server but whose answer is not storable, like the last reload,
    // records the shorter event list.
    EXPECT_EQ(d->events, steps[i].fromNetwork && steps[i].offered ? network : fromCache);
    ASSERT_TRUE(d->response);
    // A revalidated load still reports status 200: the stored answer is delivered, not the 304.
    EXPECT_EQ(rt::as<HTTPURLResponse>(d->response)->statusCode(), 200);
    std::lock_guard l(m);
    // An empty expected condition means no request reached the server for this step.
    if (steps[i].condition.empty()) {
      EXPECT_EQ(conditions.size(), before) << "asked the server";
    } else {
      ASSERT_EQ(conditions.size(), before + 1);
      EXPECT_EQ(conditions.back(), steps[i].condition);
    }
  }
  // Nothing stored for the address: the cache-only policy fails.
  auto missing = connect(request(server.url("/fresh?other"), P::ReturnCacheDataDontLoad));
  ASSERT_TRUE(missing->error);
  EXPECT_EQ(missing->error->code(), NSURLErrorResourceUnavailable);
}

namespace {

/// Refuses, when told to, to let the answer be cached.
class CacheRefuser : public testsupport::ConnectionRecorder {
 public:
  bool refuse = true;
  Ref<CachedURLResponse> willCacheResponse(const Ref<URLConnection>& c, const Ref<CachedURLResponse>& r) override {
    auto proposed = ConnectionRecorder::willCacheResponse(c, r);
    return refuse ? nullptr : proposed;
  }
};

}  // namespace

// What the delegate answers to willCacheResponse is what the shared cache keeps.
TEST(URLCache, ConnectionDelegateDecidesWhatIsStored) {
  SharedCacheSwap shared;
  TestServer server;
  server.route("/doc", testsupport::Reply::text("original"));
  for (bool refuse : {true, false}) {
    auto d = rt::make<CacheRefuser>();
    d->refuse = refuse;
    auto c = URLConnection::create(request(server.url("/doc")), d, false);
    ASSERT_TRUE(c);
    c->start();
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return d->done; }, 10));
    EXPECT_EQ(d->body, "original");
    auto hit = shared.cache->cachedResponseForRequest(request(server.url("/doc")));
    EXPECT_EQ(hit ? std::optional<std::string>(text(hit->data())) : std::nullopt,
              refuse ? std::nullopt : std::optional<std::string>("original"));
  }
  // The first, refused run stores nothing, so the second run must also go to the server: two
  // requests in all.
  EXPECT_EQ(server.requestCount(), 2u);
}

namespace {

// The connection counterpart of the session load above; a missing error gives code 0.
Result load(const Ref<URLRequest>& r) {
  auto d = connect(r);
  return Result{d->body, d->error ? d->error->code() : 0};
}

}  // namespace

// Connections and sessions alike answer from the cache while an Expires holds, ask the server
// again for a bad one, and keep nothing the server says not to store, not even when a 304
// says so of what was stored before.
TEST(URLCache, ExpiresSparesTheServerAndNoStoreKeepsNothing) {
  SharedCacheSwap shared;
  TestServer server;
  std::atomic<int> hits{0};
  server.route("/doc", [&hits](const httplib::Request& req, httplib::Response& res) {
    std::string kind = req.get_param_value("kind");
    // Every answer carries a Date of now, so Expires minus Date is the lifetime being tested.
    res.set_header("Date", httpDate(0));
    if (kind == "ahead") res.set_header("Expires", httpDate(60));
    if (kind == "invalid") res.set_header("Expires", "0");
    if (kind == "no-store") {
      res.set_header("Expires", httpDate(60));
      res.set_header("Cache-Control", "no-store");
    }
    if (kind == "revoked") {
      res.set_header("ETag", "\"r1\"");
      // The plain answer is no-cache with an ETag; only a conditional request gets no-store, so
      // the 304 is what forbids keeping the stored copy.
      res.set_header("Cache-Control", req.has_header("If-None-Match") ? "no-store" : "no-cache");
      if (req.get_header_value("If-None-Match") == "\"r1\"") {
        // A 304 counts as a hit, so "revoked" reaches 2 hits while its second body is still the
        // stored "revoked 1".
        ++hits;
        res.status = 304;
        return;
      }
    }
    res.set_content(kind + " " + std::to_string(++hits), "text/plain");
  });
  auto config = URLSessionConfiguration::defaultSessionConfiguration();
  config->setURLCache(shared.cache);
  auto session = URLSession::sessionWithConfiguration(config);
  struct Case {
    const char* kind;
    std::string secondBody;
    int hits;  // for two loads
    bool storedAfter;
    bool connectionOnly;  // sessions ask no conditional requests
  } cases[] = {
      {"ahead", "ahead 1", 1, true, false},
      {"invalid", "invalid 2", 2, true, false},
      {"no-store", "no-store 2", 2, false, false},
      {"revoked", "revoked 1", 2, false, true},  // the second answer is a 304 that forbids storing
  };
  for (bool bySession : {false, true}) {
    for (auto& c : cases) {
      // Sessions skip "revoked" because it depends on a conditional request.
      if (bySession && c.connectionOnly) continue;
      SCOPED_TRACE(testing::Message() << c.kind << (bySession ? " by session" : " by connection"));
      auto r = request(server.url("/doc?kind=") + c.kind);
      // Each case starts with an empty cache and a zero count, so an earlier case's entry cannot
      // answer.
      shared.cache->removeAllCachedResponses();
      hits = 0;
      auto first = bySession ? load(session, r) : load(r);
      auto second = bySession ? load(session, r) : load(r);
      EXPECT_EQ(first.code, 0);
      EXPECT_EQ(second.code, 0);
      EXPECT_EQ(first.body, std::string(c.kind) + " 1");
      EXPECT_EQ(second.body, c.secondBody);
      EXPECT_EQ(hits, c.hits);
      // "invalid" stays stored though stale, and so is found here; "no-store" and "revoked" leave
      // nothing.
      EXPECT_EQ(shared.cache->cachedResponseForRequest(r) != nullptr, c.storedAfter);
    }
  }
}

// The connection keeps a second copy of the body only for an answer the cache may store, so
// its delegate is offered only those: not an answer that forbids storing, an error, a body
// beyond the cache's entry limit (announced or found while it arrives), nor a POST's.
TEST(URLCache, ConnectionOffersOnlyWhatTheCacheMayStore) {
  SharedCacheSwap shared(URLCache::create(1000, 0, String()));  // entries of up to 1000 bytes
  TestServer server;
  // Builds a canned reply; chunked sends the body without an announced length.
  auto reply = [](int status, std::string body, testsupport::HeaderList headers = {}, bool chunked = false) {
    testsupport::Reply r = testsupport::Reply::text(std::move(body), status);
    r.headers = std::move(headers);
    r.chunked = chunked;
    return r;
  };
  // Exactly 1000 bytes, the limit itself, must still be offered.
  server.route("/small", reply(200, std::string(1000, 's')));
  server.route("/no-store", reply(200, "kept nowhere", {{"Cache-Control", "no-store"}}));
  server.route("/missing", reply(404, "not here"));
  // 1001 bytes, announced up front, is refused before the body arrives.
  server.route("/announced", reply(200, std::string(1001, 'a')));
  // Sent in chunks, so the 3000 bytes exceed the limit only while they arrive.
  server.route("/chunked", reply(200, std::string(3000, 'c'), {}, true));
  struct Case {
    const char* path;
    const char* method;
    bool offered;
  } cases[] = {
      {"/small", "GET", true},        {"/no-store", "GET", false}, {"/missing", "GET", false},
      {"/announced", "GET", false},   {"/chunked", "GET", false},  {"/small", "POST", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.method << " " << c.path);
    auto r = request(server.url(c.path));
    r->setHTTPMethod(c.method);
    auto d = connect(r);
    ASSERT_FALSE(d->error);
    const bool asked = std::find(d->events.begin(), d->events.end(), "cache") != d->events.end();
    EXPECT_EQ(asked, c.offered);
    // The check uses a GET for the same path, so even a POST case must leave no entry under that
    // URL.
    EXPECT_EQ(shared.cache->cachedResponseForRequest(request(server.url(c.path))) != nullptr, c.offered);
    // Clears between cases, because "/small" appears twice with different methods.
    shared.cache->removeAllCachedResponses();
  }
}

// A session's task keeps its copy for the cache on the same terms: the delegate is never offered
// a body the cache could not keep.
TEST(URLCache, SessionOffersOnlyWhatTheCacheMayStore) {
  TestServer server;
  auto reply = [](std::string body, testsupport::HeaderList headers = {}, bool chunked = false) {
    testsupport::Reply r = testsupport::Reply::text(std::move(body));
    r.headers = std::move(headers);
    r.chunked = chunked;
    return r;
  };
  server.route("/small", reply(std::string(1000, 's')));
  server.route("/no-store", reply("kept nowhere", {{"Cache-Control", "no-store"}}));
  server.route("/announced", reply(std::string(1001, 'a')));
  server.route("/chunked", reply(std::string(3000, 'c'), {}, true));
  struct Case {
    const char* path;
    bool offered;
  } cases[] = {{"/small", true}, {"/no-store", false}, {"/announced", false}, {"/chunked", false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto d = rt::make<CacheDecider>();
    auto config = URLSessionConfiguration::defaultSessionConfiguration();
    // A new 1000-byte cache for each case, so nothing stored earlier affects the result.
    auto cache = URLCache::create(1000, 0, String());  // entries of up to 1000 bytes
    config->setURLCache(cache);
    auto session = URLSession::sessionWithConfiguration(config, d);
    session->dataTaskWithRequest(request(server.url(c.path)))->resume();
    std::unique_lock l(d->m);
    ASSERT_TRUE(d->cv.wait_for(l, std::chrono::seconds(10), [&] { return d->done; }));
    // The prefix test (rfind at position 0) matches a first event starting with "will-cache";
    // CacheDecider answers Keep, so an offer also means a stored entry.
    const bool asked = !d->events.empty() && d->events.front().rfind("will-cache", 0) == 0;
    EXPECT_EQ(asked, c.offered);
    EXPECT_EQ(cache->cachedResponseForRequest(request(server.url(c.path))) != nullptr, c.offered);
  }
}

// An answer's age counts what it brought: its Age (plus the time the request took) or how far
// its Date lies behind its arrival, whichever is more; it is fresh only while that age is
// below its lifetime. Loaded twice through connections and sessions: a fresh answer is served
// the second time from the cache, a stale one is loaded again.
TEST(URLCache, AnAnswersAgeCountsAgainstItsLifetime) {
  SharedCacheSwap shared;
  TestServer server;
  std::atomic<int> hits{0};
  server.route("/aged", [&hits](const httplib::Request& req, httplib::Response& res) {
    auto param = [&](const char* name) { return req.get_param_value(name); };
    // Delays the answer by the given milliseconds, so the request itself takes that long.
    if (!param("delay").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(param("delay"))));
    res.set_header("Cache-Control", param("cc").empty() ? "max-age=600" : param("cc"));
    if (req.has_param("age")) res.set_header("Age", param("age"));
    // The date and expires parameters are offsets in seconds from now.
    if (req.has_param("date")) res.set_header("Date", httpDate(std::stol(param("date"))));
    if (req.has_param("expires")) res.set_header("Expires", httpDate(std::stol(param("expires"))));
    res.set_content("aged " + std::to_string(++hits), "text/plain");
  });
  auto config = URLSessionConfiguration::defaultSessionConfiguration();
  config->setURLCache(shared.cache);
  auto session = URLSession::sessionWithConfiguration(config);
  struct Case {
    const char* name;
    std::string query;  // max-age=600 unless cc says otherwise
    bool fresh;
  } cases[] = {
      {"neither Age nor Date", "", true},
      {"Age beyond max-age", "age=900", false},
      {"Age below max-age", "age=590", true},
      {"Age just beyond", "age=610", false},
      {"Age list: the first counts", "age=900,%2010", false},
      {"Age not a number is ignored", "age=soon", true},
      {"Age negative is ignored", "age=-900", true},
      {"Age beyond any clock", "age=99999999999999999999", false},
      {"Date 15 minutes past", "date=-900", false},
      {"Date a minute past", "date=-60", true},
      {"Date an hour ahead", "date=3600", true},
      {"a Date further past than the Age", "age=300&date=-700", false},
      {"an Age beyond a recent Date", "age=700&date=-60", false},
      {"both young", "age=300&date=-400", true},
      {"Expires less a past Date, already older", "cc=public&date=-900&expires=-300", false},
      {"Expires less a past Date, still young", "cc=public&date=-300&expires=300", true},
      {"Expires with an Age beyond it", "cc=public&age=120&date=0&expires=60", false},
      // The answer took 2.5 s to come: one second old when sent, 3.5 s old on arrival.
      {"the request's time counts", "cc=max-age%3D3&age=1&delay=2500", false},
      {"the same answer sent at once", "cc=max-age%3D3&age=1", true},
  };
  // Traces: "age=300&date=-700" is the larger of 300 and 700, so 700 > 600 is stale. Expires -300
  // with a Date of -900 gives a 600 s lifetime against an age of 900, so it is stale. max-age 3
  // with Age 1 plus a 2.5 s delay is 3.5 s, also stale.
  for (bool bySession : {false, true}) {
    for (auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (bySession ? " by session" : " by connection"));
      auto r = request(server.url("/aged?" + c.query));
      shared.cache->removeAllCachedResponses();
      hits = 0;
      auto first = bySession ? load(session, r) : load(r);
      auto second = bySession ? load(session, r) : load(r);
      EXPECT_EQ(first.body, "aged 1");
      EXPECT_EQ(second.body, c.fresh ? "aged 1" : "aged 2");
      // A fresh answer costs one server hit over the two loads; a stale one costs two.
      EXPECT_EQ(hits, c.fresh ? 1 : 2);
    }
  }
}

// A 304 makes the stored answer as old as the 304: the first answer's Age and Date go with it,
// whether or not the 304 brings its own.
TEST(URLCache, ANotModifiedAnswerSetsTheAgeAnew) {
  SharedCacheSwap shared;
  TestServer server;
  std::atomic<int> full{0}, notModified{0};
  server.route("/checked", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_header("ETag", "\"c1\"");
    if (req.get_header_value("If-None-Match") == "\"c1\"") {
      ++notModified;
      res.set_header("Cache-Control", "max-age=600");
      // Only the "aged" run's 304 carries an Age, of 30.
      if (req.get_param_value("kind") == "aged") res.set_header("Age", "30");
      res.status = 304;
      return;
    }
    // Stale on arrival by its Age and its Date alike.
    res.set_header("Cache-Control", "max-age=0");
    // An Age of 900 and a Date 900 s back, under max-age=0: the first load is stale from the
    // start.
    res.set_header("Age", "900");
    res.set_header("Date", httpDate(-900));
    res.set_content("checked " + std::to_string(++full), "text/plain");
  });
  for (const char* kind : {"plain", "aged"}) {
    SCOPED_TRACE(kind);
    shared.cache->removeAllCachedResponses();
    // Resets the counters so each kind is counted on its own.
    full = notModified = 0;
    auto r = request(server.url("/checked?kind=") + kind);
    EXPECT_EQ(load(r).body, "checked 1");
    // If the first answer's Age or Date carried over, its age of 900 s would exceed the new 600 s
    // lifetime and the third load would ask again.
    EXPECT_EQ(load(r).body, "checked 1");  // checked: 304, now fresh for 600 s
    EXPECT_EQ(load(r).body, "checked 1");  // served from the cache
    EXPECT_EQ(full, 1);
    EXPECT_EQ(notModified, 1);
  }
}

// The request time is kept on disk with the answer; a file written before it was kept reads
// with no time counted for the request, and its Age still counts.
TEST(URLCache, StoredAgesOutliveTheCacheObjectAndOlderFilesStillRead) {
  TempFolder dir;
  const std::string url = "http://127.0.0.1/stored-age";
  // Whole seconds since the epoch, used as the response time and, less the case's duration, as the
  // request time.
  const double now = static_cast<double>(::time(nullptr));
  struct Case {
    const char* name;
    double requestTook;
    bool fresh;
  } cases[] = {{"quick", 1, true}, {"slow", 5, false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto cache = URLCache::create(1 << 20, 1 << 20, dir.path());
      // The answer arrived at `now` after a request sent 1 or 5 s earlier; with max-age=4 the age
      // is 1 s (fresh) or 5 s (stale).
      cache->storeCachedResponse(entry(url, "b", {{"Cache-Control", "max-age=4"}}), request(url), now - c.requestTook,
                                 now);
      EXPECT_EQ(cache->usableResponseForRequest(request(url)) != nullptr, c.fresh);
    }
    auto again = URLCache::create(1 << 20, 1 << 20, dir.path());
    // A new object reading the same file must reach the same verdict, so the request time was
    // written to disk.
    EXPECT_EQ(again->usableResponseForRequest(request(url)) != nullptr, c.fresh);
  }

  // The same file as written before the request time was kept: arrived 100 s ago, with an Age.
  ASSERT_EQ(dir.files(), 1u);
  const fs::path file = fs::directory_iterator(dir.fsPath())->path();
  // Each field is written as its byte length, a newline, then the bytes.
  auto field = [](const std::string& s) { return std::to_string(s.size()) + "\n" + s; };
  for (auto [age, fresh] : {std::pair{"450", true}, std::pair{"550", false}}) {
    SCOPED_TRACE(age);
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      // Lays out a file without the request-time field: the URL, an arrival time 100 s ago,
      // status, version, a header count of 2, two name/value pairs, and the body.
      out << "KDURLCACHE1\n" << field(url) << field(std::to_string(now - 100)) << field("200") << field("HTTP/1.1")
          << field("2") << field("Cache-Control") << field("max-age=600") << field("Age") << field(age)
          << field("old body");
    }
    auto cache = URLCache::create(1 << 20, 1 << 20, dir.path());
    auto hit = cache->cachedResponseForRequest(request(url));
    ASSERT_TRUE(hit);
    EXPECT_EQ(text(hit->data()), "old body");
    // The Age plus 100 s since arrival gives 450 + 100 = 550 < 600, fresh, and 550 + 100 = 650,
    // stale; the entry is found either way, but is usable only when fresh.
    EXPECT_EQ(cache->usableResponseForRequest(request(url)) != nullptr, fresh);
  }
}

}  // namespace urlcache_test
