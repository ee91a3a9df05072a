#pragma once
// Serves HTTP on 127.0.0.1 as a real server does: one thread waits on every open connection at
// once and hands a connection to a worker only when a whole request, head and body, has come, so
// idle keep-alive connections and half-sent requests hold no worker. A head past its limit, or a
// body larger than any route takes or of unknown length, is refused as soon as its head shows it. Workers and open connections are
// bounded: at the connection bound the connection that has waited longest is closed to make room,
// and when every connection is busy new ones wait in the listen queue.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

namespace httplib {
class Stream;
}

namespace sample {

class WorkerPool;

struct ConnectionLimits {
  std::chrono::milliseconds keepAlive{1000};  // how long a connection may wait for its next request
  size_t requestsPerConnection = 5;
  /// For a request (head and body) to come whole once it has begun, and for each write of an
  /// answer to progress.
  std::chrono::milliseconds requestTimeout{5000};
  size_t maxConnections = 512;
  size_t maxWorkers = 64;
};

class ConnectionLoop {
 public:
  using Clock = std::chrono::steady_clock;
  /// Reads one request from `stream` and writes its answer, on a worker; false when the
  /// connection is no longer usable. `closeAfter`: this answer is the connection's last;
  /// `clientClosed` is set when the request asks for the connection to close. `range`: the Range
  /// header to answer, taken out of the head (see RequestFrame).
  using Serve = std::function<bool(httplib::Stream& stream, bool closeAfter, bool& clientClosed,
                                   const std::optional<std::string>& range)>;

  ConnectionLoop(ConnectionLimits limits, Serve serve);
  ~ConnectionLoop();
  ConnectionLoop(const ConnectionLoop&) = delete;
  ConnectionLoop& operator=(const ConnectionLoop&) = delete;

  /// Listens on 127.0.0.1:`port` (0: any free port); connections queue until start(). False
  /// with `error` set when the port cannot be bound or the loop already listens.
  bool listen(int port, std::string* error);
  /// Serves on threads of its own; after listen() only.
  void start();
  /// Stops listening, closes waiting connections at once and waits for the answers under way.
  void stop();

  bool isRunning() const { return thread_.joinable(); }
  int port() const { return port_; }
  size_t openConnections() const;
  size_t workerCount() const;

 private:
  struct Kept;
  /// How much of its next request a connection's inbox holds.
  enum class Arrival { Partial, Whole, Refused };

  void run();
  void acceptPending();
  void readFrom(uint64_t id);
  void readFromLocked(uint64_t id, Kept& kept);
  /// Reads the head of the request the inbox begins with once it is whole (taking out the header
  /// lines not to be heeded); sets `refusal` to the status to answer when it is Refused.
  Arrival frameLocked(Kept& kept, int& refusal);
  /// Answers `status` without reading on, and closes the connection.
  void refuseLocked(uint64_t id, Kept& kept, int status);
  /// Closes the connection idle longest, first reading any that turn out to have bytes waiting;
  /// false when no connection is idle.
  bool makeRoomLocked();
  void serveOn(uint64_t id);
  void closeExpired(Clock::time_point now);
  /// -1 (no deadline) or the milliseconds until the next one; also pauses or resumes accepting.
  int prepareWaitLocked(Clock::time_point now);
  void watchLocked(uint64_t id, Kept& kept, Clock::time_point deadline, bool first);
  void unwatchLocked(uint64_t id, const Kept& kept);
  void handOffLocked(uint64_t id, Kept& kept);
  void closeLocked(uint64_t id);
  void wake();
  void closeDescriptors();

  const ConnectionLimits limits_;
  const Serve serve_;
  int port_ = 0;
  int listenFd_ = -1;
  int epollFd_ = -1;
  int wakeFd_ = -1;
  std::thread thread_;
  std::unique_ptr<WorkerPool> workers_;

  mutable std::mutex mutex_;
  std::unordered_map<uint64_t, std::unique_ptr<Kept>> connections_;
  using Deadlines = std::set<std::pair<Clock::time_point, uint64_t>>;
  Deadlines waiting_;  // connections not with a worker, by deadline
  Deadlines idle_;     // those of them between requests: the ones to close first for room
  uint64_t nextId_ = 0;
  bool accepting_ = true;
  Clock::time_point acceptRetryAt_{};  // after running out of descriptors with none to free
  Clock::time_point sleepingUntil_{};  // when the loop's current wait ends by itself
  bool stopping_ = false;
};

}  // namespace sample
