// The sample service's connection loop (one thread waits on every connection, a worker answers
// each whole request) against the HTTP library's own server (a pool thread per connection for
// the connection's life, as the service ran before), both routing with the same library code,
// in one run: requests one after another on one kept-alive connection, and sixteen clients at
// once, each on a kept-alive connection of its own, with the 1 s keep-alive the service uses.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "tools/sample-service/service/ConnectionLoop.h"
#include "tools/sample-service/service/RequestRouter.h"

namespace {

constexpr int kRequests = 200;
constexpr int kClients = 16;
constexpr int kRequestsPerClient = 20;

void addRoutes(httplib::Server& server) {
  // Both send answers without waiting for acknowledgements, so that only the machinery differs.
  server.set_tcp_nodelay(true);
  server.set_keep_alive_timeout(1);
  server.set_keep_alive_max_count(1000);
  server.Get("/hello", [](const httplib::Request&, httplib::Response& r) { r.set_content("hello", "text/plain"); });
}

/// A server of either kind on a free port for the life of the object.
class Served {
 public:
  explicit Served(bool connectionLoop) {
    addRoutes(router_);
    if (connectionLoop) {
      sample::ConnectionLimits limits;
      limits.requestsPerConnection = 1000;
      loop_ = std::make_unique<sample::ConnectionLoop>(
          limits, [this](httplib::Stream& s, bool last, bool& closed, const std::optional<std::string>& range) {
        return router_.answerOne(s, last, closed, range);
      });
      if (!loop_->listen(0, nullptr)) std::abort();
      loop_->start();
      port_ = loop_->port();
    } else {
      port_ = router_.bind_to_any_port("127.0.0.1");
      thread_ = std::thread([this] { router_.listen_after_bind(); });
      while (!router_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~Served() {
    if (loop_) loop_->stop();
    if (thread_.joinable()) {
      router_.stop();
      thread_.join();
    }
  }
  int port() const { return port_; }

 private:
  sample::RequestRouter router_;
  std::unique_ptr<sample::ConnectionLoop> loop_;
  std::thread thread_;
  int port_ = 0;
};

/// Runs `count` requests on one kept-alive connection; false when one is not answered.
bool requestMany(int port, int count) {
  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  client.set_read_timeout(10, 0);
  for (int i = 0; i < count; ++i) {
    auto r = client.Get("/hello");
    if (!r || r->status != 200) return false;
  }
  return true;
}

void keptConnection(benchmark::State& state, bool connectionLoop) {
  Served served(connectionLoop);
  for (auto _ : state) {
    if (!requestMany(served.port(), kRequests)) state.SkipWithError("a request was not answered");
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
}

void sixteenClients(benchmark::State& state, bool connectionLoop) {
  Served served(connectionLoop);
  for (auto _ : state) {
    std::vector<std::thread> clients;
    std::atomic<int> failures{0};
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&] {
        if (!requestMany(served.port(), kRequestsPerClient)) ++failures;
      });
    }
    for (auto& t : clients) t.join();
    if (failures) state.SkipWithError("a request was not answered");
  }
}

void BM_KeptConnection_LibraryServer(benchmark::State& state) { keptConnection(state, false); }
void BM_KeptConnection_ConnectionLoop(benchmark::State& state) { keptConnection(state, true); }
void BM_SixteenClients_LibraryServer(benchmark::State& state) { sixteenClients(state, false); }
void BM_SixteenClients_ConnectionLoop(benchmark::State& state) { sixteenClients(state, true); }

}  // namespace

BENCHMARK(BM_KeptConnection_LibraryServer)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeptConnection_ConnectionLoop)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SixteenClients_LibraryServer)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SixteenClients_ConnectionLoop)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
