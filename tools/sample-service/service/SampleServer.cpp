/*
 * Wires the service together. start binds a ConnectionLoop whose connections are answered one
 * request at a time by a RequestRouter. It then builds the catalog, content service and picture
 * and media makers from the seed and the bound address, and registers the routes. Every GET
 * route's whole answer is cut to the Range header by answerRanges; the POST route is not. Handlers
 * first wait the configured latency through pause, which ends early once stop is called. For the
 * content and video list routes, the fail mode then turns answers into errors, longer delays or
 * cut-off bodies.
 */
#include "tools/sample-service/service/SampleServer.h"

#include <httplib.h>

#include <chrono>

#include "tools/sample-service/service/Catalog.h"
#include "tools/sample-service/service/ConnectionLoop.h"
#include "tools/sample-service/service/ContentService.h"
#include "tools/sample-service/service/MediaMaker.h"
#include "tools/sample-service/service/PictureMaker.h"
#include "tools/sample-service/service/RangeAnswer.h"
#include "tools/sample-service/service/RequestRouter.h"
#include "tools/sample-service/service/Signing.h"
#include "tools/sample-service/service/WebPages.h"

namespace sample {
namespace {

Parameters parametersOf(const httplib::Request& request) {
  // Query and form fields both land in params; the first value of a repeated key wins.
  Parameters out;
  for (const auto& [key, value] : request.params) out.emplace(key, value);
  return out;
}

std::optional<std::string> header(const httplib::Request& request, const char* name) {
  if (!request.has_header(name)) return std::nullopt;
  return request.get_header_value(name);
}

int64_t unixNow() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void send(httplib::Response& response, const Answer& answer) {
  response.status = answer.httpStatus;
  // set_content also sets the Content-Type header from the answer.
  response.set_content(answer.body, answer.contentType.c_str());
}

/// The first half of the text: a JSON reader must fail on it.
std::string cutShort(const std::string& body) { return body.substr(0, body.size() / 2); }

}  // namespace

SampleServer::SampleServer(ServiceOptions options) : options_(std::move(options)) {}

SampleServer::~SampleServer() { stop(); }

// port_ stays 0 until start has bound, so this gives ":0" before then.
std::string SampleServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

bool SampleServer::isRunning() const { return connections_ && connections_->isRunning(); }

bool SampleServer::start(std::string* error) {
  if (isRunning()) {
    if (error) *error = "already running";
    return false;
  }
  ConnectionLimits limits;
  limits.keepAlive = std::chrono::seconds(options_.keepAliveSeconds);
  auto router = std::make_unique<RequestRouter>();
  router->set_keep_alive_timeout(options_.keepAliveSeconds);
  // The router's per-connection request limit is kept equal to the ConnectionLoop's.
  router->set_keep_alive_max_count(limits.requestsPerConnection);
  auto connections = std::make_unique<ConnectionLoop>(
      limits, [r = router.get()](httplib::Stream& stream, bool closeAfter, bool& clientClosed,
                                 const std::optional<std::string>& range) {
        return r->answerOne(stream, closeAfter, clientClosed, range);
      });
  // When listen fails, the local router and loop are destroyed and no member changes, so isRunning
  // stays false.
  if (!connections->listen(options_.port, nullptr)) {
    if (error) *error = "cannot listen on 127.0.0.1:" + std::to_string(options_.port);
    return false;
  }
  port_ = connections->port();
  // Built only after listen, because the catalog's addresses contain baseURL. With port 0, only
  // now is the real port known.
  catalog_ = std::make_unique<Catalog>(options_.seed, baseURL());
  content_ = std::make_unique<ContentService>(*catalog_);
  pictures_ = std::make_unique<PictureMaker>(options_.seed);
  media_ = std::make_unique<MediaMaker>();
  {
    std::lock_guard lock(mutex_);
    // Reset so that a server started again after stop does not find every pause ended at once.
    stopping_ = false;
  }
  using Serve = void (SampleServer::*)(const httplib::Request&, httplib::Response&);
  // Every GET answers a Range header from its whole answer (clips are sought in this way).
  auto get = [this, &router](const char* pattern, Serve serve) {
    // The wrapper runs answerRanges after the handler, so ranges are cut from the complete answer.
    // The router is captured by reference, which holds only while start runs.
    router->Get(pattern, [this, serve](const httplib::Request& q, httplib::Response& r) {
      (this->*serve)(q, r);
      answerRanges(q, r);
    });
  };
  router->Post(R"(/api\.php/(.+))", [this](const httplib::Request& q, httplib::Response& r) { serveContent(q, r); });
  get(R"(/api\.php/(.+))", &SampleServer::serveContent);
  get("/mas/front/appList.jsp", &SampleServer::serveVideoList);
  get(R"(/pictures/(.+))", &SampleServer::servePicture);
  get(R"(/web/(.+))", &SampleServer::serveWebPage);
  get(R"(/media/(.+))", &SampleServer::serveMedia);
  // The members are set before connections_->start, so stop and isRunning see a complete server
  // once requests arrive.
  router_ = std::move(router);
  connections_ = std::move(connections);
  connections_->start();
  return true;
}

void SampleServer::stop() {
  if (!isRunning()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Wakes every pause in progress in the handlers, so connections_->stop does not wait out latency
  // or slow delays while it waits for answers under way.
  stopped_.notify_all();
  connections_->stop();
  // connections_ goes before router_ because the loop's callback holds a raw pointer to the
  // router.
  connections_.reset();
  router_.reset();
}

bool SampleServer::pause(int64_t milliseconds) {
  if (milliseconds <= 0) return true;
  std::unique_lock lock(mutex_);
  // The predicate form returns true when stopping_ is set, so pause then returns false. For
  // example, pause(12000) during stop returns false at once, and a full timeout returns true.
  return !stopped_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping_; });
}

void SampleServer::serveContent(const httplib::Request& request, httplib::Response& response) {
  // A false pause means the server is stopping; the handler returns and leaves the response unset.
  if (!pause(options_.latencyMilliseconds)) return;
  if (options_.failMode == FailMode::Slow && !pause(options_.slowMilliseconds)) return;
  // In Errors mode the failure envelope is sent before the signature is even checked.
  if (options_.failMode == FailMode::Errors) return send(response, ContentService::failure(500, "服务器繁忙，请稍后再试"));
  // Absent headers reach checkSignature as nullopt rather than as empty strings.
  auto refusal = checkSignature(header(request, kSignatureHeader), header(request, kTimestampHeader), unixNow(),
                                options_.toleranceSeconds);
  Answer answer = refusal ? ContentService::failure(refusal->status, refusal->info)
                          : content_->answer(request.matches[1].str(), parametersOf(request));
  // Malformed mode also cuts signature refusals short.
  if (options_.failMode == FailMode::Malformed) answer.body = cutShort(answer.body);
  send(response, answer);
}

void SampleServer::serveVideoList(const httplib::Request& request, httplib::Response& response) {
  if (!pause(options_.latencyMilliseconds)) return;
  if (options_.failMode == FailMode::Slow && !pause(options_.slowMilliseconds)) return;
  if (options_.failMode == FailMode::Errors) {
    return send(response, Answer{500, "text/plain; charset=utf-8", "internal server error\n"});
  }
  auto answer = content_->videoList(parametersOf(request));
  if (options_.failMode == FailMode::Malformed) answer.body = cutShort(answer.body);
  send(response, answer);
}

void SampleServer::servePicture(const httplib::Request& request, httplib::Response& response) {
  // Pictures, web pages and media take only the latency; no fail mode applies to them.
  if (!pause(options_.latencyMilliseconds)) return;
  auto wanted = parsePicturePath(request.matches[1].str());
  // An unparsable path and a null from picture both end as 404.
  auto bytes = wanted ? pictures_->picture(*wanted) : nullptr;
  if (!bytes) {
    response.status = 404;
    response.set_content("no such picture\n", "text/plain; charset=utf-8");
    return;
  }
  response.set_header("Cache-Control", "max-age=86400");
  // set_content copies the shared bytes into the body, so the cache may drop its entry afterwards.
  response.set_content(reinterpret_cast<const char*>(bytes->data()), bytes->size(), wanted->contentType.c_str());
}

void SampleServer::serveWebPage(const httplib::Request& request, httplib::Response& response) {
  if (!pause(options_.latencyMilliseconds)) return;
  auto html = webPage(*catalog_, request.matches[1].str());
  if (!html) {
    response.status = 404;
    response.set_content("no such page\n", "text/plain; charset=utf-8");
    return;
  }
  response.set_content(*html, "text/html; charset=utf-8");
}

void SampleServer::serveMedia(const httplib::Request& request, httplib::Response& response) {
  if (!pause(options_.latencyMilliseconds)) return;
  auto media = media_->media(request.matches[1].str());
  if (!media) {
    response.status = 404;
    response.set_content("no such clip\n", "text/plain; charset=utf-8");
    return;
  }
  response.set_content(reinterpret_cast<const char*>(media->bytes->data()), media->bytes->size(),
                       media->contentType.c_str());
}

}  // namespace sample
