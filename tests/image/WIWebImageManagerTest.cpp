/*
 * Runs the first pipeline's manager through whole loads against fixture pictures, a scripted
 * server and a raw socket server, and records each load's callbacks in a Report. The tests cover
 * memory and disk hits across a fresh manager, the four download notifications and the progress
 * values, and which errors put a URL in the failed set and how a retry takes it out. They also
 * cover callers that share one download and cancel, a 304 reply, and a Content-Length far larger
 * than the body. Each test waits with pump for the state it needs before checking it.
 */
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "image/web/WIWebImageManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/net/URLError.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/threads/RunLoopDriver.h"
#include "platform/foundation/threads/Thread.h"
#include "tests/image/ImageTestFixture.h"

namespace imagetest {
namespace {

using namespace image;

/// What one load reported.
struct Report {
  // Counts finished callbacks; a correct load ends with exactly one.
  int calls = 0;
  int partials = 0;
  bool allOnMain = true;
  Ref<gfx::Image> image;
  std::vector<Ref<gfx::Image>> partialImages;
  Ref<fd::Error> error;
  WICacheType type = WICacheTypeNone;
  bool finished = false;

  // The callback captures this Report by pointer, so the Report must outlive the load it is given
  // to. Partial calls are counted and stored and then return early, so image, error, type and
  // finished hold whatever the finished call set.
  WIManagerCompletedBlock block() {
    return [this](Ref<gfx::Image> i, Ref<fd::Error> e, WICacheType t, bool f, Ref<fd::URL>) {
      allOnMain = allOnMain && fd::Thread::isMainThread();
      if (!f) {
        ++partials;
        partialImages.push_back(i);
        return;
      }
      ++calls;
      image = i;
      error = e;
      type = t;
      finished = f;
    };
  }
};

class WIWebImageManagerTest : public ImagePipelineTest {};

TEST_F(WIWebImageManagerTest, DownloadsEachFormatThenAnswersFromMemoryThenFromDiskAfterARestart) {
  // Every pass builds a fresh manager over the one "restart" cache folder, so each format needs
  // its own path for its first load to miss; each must decode to 200 × 150.
  for (const char* path : {"thumb/m1.png", "thumb/m1.jpg", "thumb/m1.gif", "thumb/m1.webp"}) {
    SCOPED_TRACE(path);
    auto manager = makeManager(makeCache("restart"));
    Report first;
    manager->downloadImageWithURL(pictureURL(path), 0, nullptr, first.block());
    ASSERT_TRUE(pump([&] { return first.calls > 0; }));
    ASSERT_TRUE(first.image) << (first.error ? first.error->description().utf8() : "");
    EXPECT_EQ(first.type, WICacheTypeNone);
    EXPECT_EQ(first.image->pixelSize().width, 200);
    EXPECT_EQ(first.image->pixelSize().height, 150);
    EXPECT_TRUE(first.allOnMain);
    // Waits until the manager stops running, so nothing from the first load is still in flight
    // when the second starts.
    ASSERT_TRUE(pump([&] { return !manager->isRunning(); }));

    // A second load is a memory hit, answered before the call returns.
    Report second;
    // The URL is passed as a string object here; the memory hit shows the manager keys this form
    // the same way as a URL.
    auto op = manager->downloadImageWithURL(fd::StringObject::create(picture(path)), 0, nullptr, second.block());
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.type, WICacheTypeMemory);
    EXPECT_TRUE(manager->runningOperations().empty());
    // A sync call with an empty block returns only after the IO queue's earlier work, so the disk
    // copy is written before a second cache opens the folder.
    manager->imageCache()->ioQueue()->sync([] {});

    // New cache and manager objects over the same folder: a disk hit.
    auto restarted = makeManager(makeCache("restart"));
    Report third;
    restarted->downloadImageWithURL(pictureURL(path), 0, nullptr, third.block());
    ASSERT_TRUE(pump([&] { return third.calls > 0; }));
    ASSERT_TRUE(third.image);
    EXPECT_EQ(third.type, WICacheTypeDisk);
    EXPECT_EQ(third.image->pixelSize().width, 200);
  }
}

TEST_F(WIWebImageManagerTest, ADownloadAnnouncesStartResponseStopAndFinishOnceEach) {
  auto manager = makeManager(makeCache("notes"));
  // Counted by the download that sent them: a download of a case before may still announce its
  // end meanwhile. This case's download is the one that starts here.
  std::map<const rt::Object*, std::map<std::string, int>> bySender;
  auto center = fd::NotificationCenter::defaultCenter();
  std::vector<rt::Id> tokens;
  for (const char* name : {WIWebImageDownloadStartNotification, WIWebImageDownloadReceiveResponseNotification,
                           WIWebImageDownloadStopNotification, WIWebImageDownloadFinishNotification})
    tokens.push_back(center->addObserverForName(fd::String(name), nullptr, nullptr, [&bySender](const Ref<fd::Notification>& n) {
      ++bySender[n->object().get()][n->name().utf8()];
    }));
  std::map<std::string, int> seen;
  // Counts the senders that posted Start and copies the last such sender's counts into seen; with
  // one sender, seen holds this download's counts.
  auto started = [&] {
    int count = 0;
    for (const auto& [sender, counts] : bySender)
      if (counts.count(WIWebImageDownloadStartNotification)) {
        seen = counts;
        ++count;
      }
    return count;
  };
  Report report;
  std::vector<std::pair<int64_t, int64_t>> progress;
  manager->downloadImageWithURL(pictureURL("photo/notes.png"), 0,
                                [&](int64_t received, int64_t expected) { progress.emplace_back(received, expected); },
                                report.block());
  // Waits until the load has finished, exactly one download has started, and that download has
  // posted Finish.
  ASSERT_TRUE(pump([&] { return report.calls > 0 && started() == 1 && seen[WIWebImageDownloadFinishNotification] > 0; }));
  // Lets notifications already queued arrive before the observers are removed, so a second Stop or
  // Finish would still be counted.
  fd::RunLoopDriver::runUntilIdle();
  for (const auto& t : tokens) center->removeObserver(t);
  EXPECT_EQ(started(), 1);
  EXPECT_EQ(seen[WIWebImageDownloadStartNotification], 1);
  EXPECT_EQ(seen[WIWebImageDownloadReceiveResponseNotification], 1);
  EXPECT_EQ(seen[WIWebImageDownloadStopNotification], 1);
  EXPECT_EQ(seen[WIWebImageDownloadFinishNotification], 1);
  ASSERT_GE(progress.size(), 3u);
  // The first report is 0 received with -1 expected, posted before the length is known; the last
  // must have received equal to expected.
  EXPECT_EQ(progress.front(), std::make_pair(int64_t(0), int64_t(-1)));
  EXPECT_EQ(progress.back().first, progress.back().second);
}

TEST_F(WIWebImageManagerTest, ClientAndServerErrorsJoinTheFailedSetTimeOutsDoNot) {
  auto manager = makeManager(makeCache("failed"));
  // Half a second, so "/slow.png", which holds back its headers for 3 seconds, ends in a timeout.
  manager->imageDownloader()->setDownloadTimeout(0.5);
  auto& server = scripted();
  server.route("/500.png", testsupport::Reply::text("busy", 500));
  server.route("/503.png", testsupport::Reply::text("busy", 503));
  testsupport::Reply slow = testsupport::Reply::text("late");
  slow.delayBeforeHeaders = 3;
  server.route("/slow.png", slow);
  struct Case {
    std::string url;
    int64_t code;
    bool failed;
  };
  // HTTP statuses come back as NSURLErrorDomain errors whose code is the status, and the timeout
  // as NSURLErrorTimedOut. The timeout is the only case kept out of the failed set.
  std::vector<Case> cases = {{picture("thumb/none.bmp"), 404, true},
                             {server.url("/500.png"), 500, true},
                             {server.url("/503.png"), 503, true},
                             {server.url("/slow.png"), fd::NSURLErrorTimedOut, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto url = fd::URL::URLWithString(c.url);
    Report report;
    manager->downloadImageWithURL(url, 0, nullptr, report.block());
    ASSERT_TRUE(pump([&] { return report.calls > 0; }));
    ASSERT_TRUE(report.error);
    EXPECT_EQ(report.error->domain().utf8(), "NSURLErrorDomain");
    EXPECT_EQ(report.error->code(), c.code);
    EXPECT_FALSE(report.image);
    EXPECT_EQ(manager->isFailedURL(url), c.failed);
    if (!c.failed) continue;
    // Refused before the call returns; retried only when asked.
    Report refused;
    // A URL in the failed set is answered before the call returns, with NSURLErrorFileDoesNotExist
    // instead of the status. WIManagerRetryFailed makes a real request, which fails again with the
    // first code.
    manager->downloadImageWithURL(url, 0, nullptr, refused.block());
    EXPECT_EQ(refused.calls, 1);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code(), fd::NSURLErrorFileDoesNotExist);
    Report retried;
    manager->downloadImageWithURL(url, WIManagerRetryFailed, nullptr, retried.block());
    ASSERT_TRUE(pump([&] { return retried.calls > 0; }));
    EXPECT_EQ(retried.error->code(), c.code);
  }
  // A retried URL that now loads leaves the set.
  auto good = pictureURL("thumb/fine.png");
  // The route first answers 404 so the URL enters the failed set, then is rerouted to real PNG
  // bytes for the retry.
  server.route("/fine.png", testsupport::Reply::text("gone", 404));
  auto flaky = fd::URL::URLWithString(server.url("/fine.png"));
  Report broken;
  manager->downloadImageWithURL(flaky, 0, nullptr, broken.block());
  ASSERT_TRUE(pump([&] { return broken.calls > 0; }));
  ASSERT_TRUE(manager->isFailedURL(flaky));
  testsupport::Reply png;
  png.contentType = "image/png";
  auto bytes = sampleBytes("thumb/fine.png");
  png.body.assign(bytes.begin(), bytes.end());
  server.route("/fine.png", png);
  Report fixed;
  manager->downloadImageWithURL(flaky, WIManagerRetryFailed, nullptr, fixed.block());
  ASSERT_TRUE(pump([&] { return fixed.calls > 0; }));
  EXPECT_TRUE(fixed.image);
  EXPECT_FALSE(manager->isFailedURL(flaky));
  (void)good;
}

TEST_F(WIWebImageManagerTest, CancellingOneCallerLeavesAnotherJoinedToTheSameDownload) {
  auto manager = makeManager(makeCache("joined"));
  auto& server = scripted();
  testsupport::Reply png;
  png.contentType = "image/png";
  auto bytes = sampleBytes("banner/joined.png");
  png.body.assign(bytes.begin(), bytes.end());
  // The 0.4-second delay before the headers keeps the download open long enough for the second
  // call to join it.
  png.delayBeforeHeaders = 0.4;
  server.route("/joined.png", png);
  auto url = fd::URL::URLWithString(server.url("/joined.png"));

  // The reused cell's load started the download; the other one joined it.
  Report reused, other;
  auto first = manager->downloadImageWithURL(url, 0, nullptr, reused.block());
  auto second = manager->downloadImageWithURL(url, 0, nullptr, other.block());
  ASSERT_TRUE(pump([&] { return manager->imageDownloader()->callerCount(url) == 2; }, 5));
  // Cancelling one caller leaves the shared download running: the other caller gets the image, the
  // cancelled one gets no callback, and the server sees one request.
  first->cancel();
  ASSERT_TRUE(pump([&] { return other.calls > 0; }));
  EXPECT_TRUE(other.image);
  EXPECT_EQ(reused.calls, 0);
  EXPECT_EQ(server.requestCount(), 1u);

  // When every caller has left, the download itself stops and nobody hears of it.
  manager->imageCache()->clearMemory();
  manager->imageCache()->clearDisk();
  manager->imageCache()->ioQueue()->sync([] {});
  Report a, b;
  auto la = manager->downloadImageWithURL(url, 0, nullptr, a.block());
  auto lb = manager->downloadImageWithURL(url, 0, nullptr, b.block());
  ASSERT_TRUE(pump([&] { return manager->imageDownloader()->callerCount(url) == 2; }, 5));
  la->cancel();
  lb->cancel();
  // The caller count is 0 as soon as the second cancel returns; the download itself ends later,
  // which the pump below waits for.
  EXPECT_EQ(manager->imageDownloader()->callerCount(url), 0u);
  ASSERT_TRUE(pump([&] { return manager->imageDownloader()->currentDownloadCount() == 0; }, 5));
  fd::RunLoopDriver::runUntilIdle();
  // No callback of any kind, finished or partial, reaches either cancelled caller.
  EXPECT_EQ(a.calls + b.calls + a.partials + b.partials, 0);
  EXPECT_FALSE(manager->isRunning());
}

TEST_F(WIWebImageManagerTest, NotModifiedEndsTheLoadWithAFinalAnswer) {
  auto manager = makeManager(makeCache("notmodified"));
  auto& server = scripted();
  testsupport::Reply notModified;
  // A 304 with no body must end the load with a finished call that has neither image nor error. It
  // must post Stop once and leave the URL out of the failed set.
  notModified.status = 304;
  server.route("/same.png", notModified);
  int stops = 0;
  auto center = fd::NotificationCenter::defaultCenter();
  auto token = center->addObserverForName(fd::String(WIWebImageDownloadStopNotification), nullptr, nullptr,
                                          [&](const Ref<fd::Notification>&) { ++stops; });
  Report report;
  manager->downloadImageWithURL(fd::URL::URLWithString(server.url("/same.png")), 0, nullptr, report.block());
  ASSERT_TRUE(pump([&] { return report.calls > 0; }));
  fd::RunLoopDriver::runUntilIdle();
  center->removeObserver(token);
  EXPECT_FALSE(report.image);
  EXPECT_FALSE(report.error);
  EXPECT_TRUE(report.finished);
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(pump([&] { return !manager->isRunning(); }, 5));
  EXPECT_EQ(manager->failedURLCount(), 0u);
}

/// A server that announces an enormous body, sends a little and hangs up.
class LyingServer {
 public:
  // The zeroed sockaddr leaves port 0, so the system picks a free loopback port, which getsockname
  // reads back.
  LyingServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Serves one connection only. It reads the request with a single read, announces 900000000000
    // bytes, sends 200 filler bytes and closes, so the body ends far short of its length.
    thread_ = std::thread([this] {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buffer[4096];
      (void)::read(c, buffer, sizeof buffer);
      std::string head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 900000000000\r\n\r\n";
      std::string body(200, '\x89');
      (void)::write(c, head.data(), head.size());
      (void)::write(c, body.data(), body.size());
      ::close(c);
    });
  }
  ~LyingServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  // The path is never read: the thread gives the same answer to any request.
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/huge.png"; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(WIWebImageManagerTest, AHostileContentLengthIsNotAllocatedUpFront) {
  auto manager = makeManager(makeCache("hostile"));
  LyingServer server;
  Report report;
  // Keeps the largest expected length reported, which must equal the announced Content-Length; the
  // load must then end with an error and no image.
  int64_t announced = 0;
  manager->downloadImageWithURL(fd::URL::URLWithString(server.url()), WIManagerProgressive,
                                [&](int64_t, int64_t expected) { announced = std::max(announced, expected); },
                                report.block());
  ASSERT_TRUE(pump([&] { return report.calls > 0; }));
  EXPECT_EQ(announced, 900000000000);
  EXPECT_FALSE(report.image);
  ASSERT_TRUE(report.error);
}

}  // namespace
}  // namespace imagetest
