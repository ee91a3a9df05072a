#include "tools/sample-service/service/ConnectionLoop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

#include "tools/sample-service/service/ConnectionStream.h"
#include "tools/sample-service/service/Inbox.h"
#include "tools/sample-service/service/RequestFrame.h"
#include "tools/sample-service/service/WorkerPool.h"

namespace sample {
namespace {

constexpr uint64_t kListenerEvent = UINT64_MAX;
constexpr uint64_t kWakeEvent = UINT64_MAX - 1;
// A head longer than this is refused as soon as that much has come.
constexpr size_t kHeadLimit = 64 * 1024;
// A whole request: the head and the largest body a route takes.
constexpr size_t kRequestLimit = kHeadLimit + kBodyLimit;
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);
constexpr int kAcceptBatch = 64;

int millisecondsUntil(ConnectionLoop::Clock::time_point when, ConnectionLoop::Clock::time_point now) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, INT_MAX));
}

bool connectionPending(int listenFd) {
  pollfd p{listenFd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

void closeSocket(int fd) {
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

const char* reasonOf(int status) {
  switch (status) {
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    default: return "Bad Request";
  }
}

/// Sends what the socket takes at once of `bytes` (a short answer to a connection that has sent
/// no answer yet, or an interim one); the rest, if any, is dropped.
void sendAtOnce(int fd, std::string_view bytes) {
  [[maybe_unused]] auto sent = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

}  // namespace

struct ConnectionLoop::Kept {
  explicit Kept(int socket) : fd(socket) {}
  int fd;
  Inbox inbox;
  size_t served = 0;
  size_t requestLength = 0;  // of the request the inbox begins with, head and body; 0 until its head came
  std::optional<std::string> range;  // the Range header of that request to answer
  bool busy = false;         // with a worker: only that worker touches it
  Clock::time_point deadline{};
};

ConnectionLoop::ConnectionLoop(ConnectionLimits limits, Serve serve) : limits_(limits), serve_(std::move(serve)) {}

ConnectionLoop::~ConnectionLoop() { stop(); }

bool ConnectionLoop::listen(int port, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what + " (" + std::strerror(errno) + ")";
    closeDescriptors();
    return false;
  };
  if (listenFd_ >= 0 || isRunning()) {
    if (error) *error = "already listening";
    return false;
  }
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return fail("cannot open a socket");
  // Address reuse only: sharing a port with another running server would hide a clash.
  int yes = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listenFd_, SOMAXCONN) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return fail("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (epollFd_ < 0 || wakeFd_ < 0) return fail("cannot wait on connections");
  epoll_event listener{EPOLLIN, {.u64 = kListenerEvent}};
  epoll_event waker{EPOLLIN, {.u64 = kWakeEvent}};
  if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &listener) != 0 ||
      ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &waker) != 0) {
    return fail("cannot wait on connections");
  }
  port_ = ntohs(address.sin_port);
  return true;
}

void ConnectionLoop::start() {
  if (listenFd_ < 0 || isRunning()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = false;
    accepting_ = true;
    acceptRetryAt_ = {};
  }
  workers_ = std::make_unique<WorkerPool>(limits_.maxWorkers);
  thread_ = std::thread([this] { run(); });
}

void ConnectionLoop::stop() {
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) return closeDescriptors();
    stopping_ = true;
  }
  wake();
  thread_.join();
  // Answers under way end; connections whose turn had not come close.
  workers_->shutdown();
  {
    std::lock_guard lock(mutex_);
    while (!connections_.empty()) closeLocked(connections_.begin()->first);
  }
  closeDescriptors();
}

void ConnectionLoop::closeDescriptors() {
  for (int* fd : {&listenFd_, &epollFd_, &wakeFd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

size_t ConnectionLoop::openConnections() const {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

size_t ConnectionLoop::workerCount() const { return workers_ ? workers_->threadCount() : 0; }

void ConnectionLoop::wake() {
  uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
}

void ConnectionLoop::run() {
  std::array<epoll_event, 64> events{};
  for (;;) {
    int timeout = -1;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      auto now = Clock::now();
      timeout = prepareWaitLocked(now);
      sleepingUntil_ = timeout < 0 ? Clock::time_point::max() : now + std::chrono::milliseconds(timeout);
    }
    int count = ::epoll_wait(epollFd_, events.data(), static_cast<int>(events.size()), timeout);
    for (int i = 0; i < count; ++i) {
      uint64_t id = events[static_cast<size_t>(i)].data.u64;
      if (id == kListenerEvent) {
        acceptPending();
      } else if (id == kWakeEvent) {
        uint64_t drained = 0;
        [[maybe_unused]] auto read = ::read(wakeFd_, &drained, sizeof drained);
      } else {
        readFrom(id);
      }
    }
    closeExpired(Clock::now());
  }
  std::lock_guard lock(mutex_);
  while (!waiting_.empty()) closeLocked(waiting_.begin()->second);
  ::close(listenFd_);
  listenFd_ = -1;
}

int ConnectionLoop::prepareWaitLocked(Clock::time_point now) {
  bool room = connections_.size() < limits_.maxConnections || !idle_.empty();
  bool accept = room && now >= acceptRetryAt_;
  if (accept != accepting_) {
    epoll_event listener{accept ? static_cast<uint32_t>(EPOLLIN) : 0u, {.u64 = kListenerEvent}};
    ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd_, &listener);
    accepting_ = accept;
  }
  int timeout = waiting_.empty() ? -1 : millisecondsUntil(waiting_.begin()->first, now);
  if (room && !accept) {
    int retry = millisecondsUntil(acceptRetryAt_, now);
    timeout = timeout < 0 ? retry : std::min(timeout, retry);
  }
  return timeout;
}

void ConnectionLoop::acceptPending() {
  // A batch at a time, so that a flood of new connections cannot starve those already open.
  for (int batch = 0; batch < kAcceptBatch; ++batch) {
    std::lock_guard lock(mutex_);
    // At the bound, room is made only for a connection that is there to take it.
    if (connections_.size() >= limits_.maxConnections && (!connectionPending(listenFd_) || !makeRoomLocked())) return;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        if (makeRoomLocked()) continue;
        acceptRetryAt_ = Clock::now() + kAcceptRetry;
      }
      return;
    }
    // An answer goes out as the head and then the body: waiting for the head's acknowledgement
    // before sending the body would hold each answer for the client's delayed-ACK time.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    uint64_t id = nextId_++;
    auto& kept = *connections_.emplace(id, std::make_unique<Kept>(fd)).first->second;
    watchLocked(id, kept, Clock::now() + limits_.keepAlive, true);
  }
}

bool ConnectionLoop::makeRoomLocked() {
  size_t before = connections_.size();
  while (!idle_.empty()) {
    uint64_t id = idle_.begin()->second;
    Kept& kept = *connections_.at(id);
    int unread = 0;
    if (::ioctl(kept.fd, FIONREAD, &unread) == 0 && unread > 0) {
      // Its next request has come: serve it rather than drop it.
      readFromLocked(id, kept);
      if (connections_.size() < before) return true;
      if (idle_.empty() || idle_.begin()->second != id) continue;
    }
    closeLocked(id);
    return true;
  }
  return false;
}

void ConnectionLoop::readFrom(uint64_t id) {
  std::lock_guard lock(mutex_);
  auto found = connections_.find(id);
  if (found != connections_.end() && !found->second->busy) readFromLocked(id, *found->second);
}

void ConnectionLoop::readFromLocked(uint64_t id, Kept& kept) {
  bool began = kept.inbox.empty();
  bool ended = false;
  std::array<char, 16 * 1024> buffer;
  while (kept.inbox.size() < kRequestLimit) {
    ssize_t n = ::recv(kept.fd, buffer.data(), buffer.size(), 0);
    if (n > 0) {
      kept.inbox.append(buffer.data(), static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
      break;
    }
  }
  int refusal = 0;
  switch (frameLocked(kept, refusal)) {
    case Arrival::Whole: return handOffLocked(id, kept);
    case Arrival::Refused: return refuseLocked(id, kept, refusal);
    case Arrival::Partial: break;
  }
  if (ended) return closeLocked(id);
  // Once a request has begun, the rest of it, head and body, is due within the request time.
  auto deadline = began && !kept.inbox.empty() ? Clock::now() + limits_.requestTimeout : kept.deadline;
  watchLocked(id, kept, deadline, false);
}

ConnectionLoop::Arrival ConnectionLoop::frameLocked(Kept& kept, int& refusal) {
  if (kept.requestLength == 0) {
    size_t head = kept.inbox.headLength();
    if (head == 0 && kept.inbox.size() < kHeadLimit) return Arrival::Partial;
    if (head == 0 || head > kHeadLimit) {
      refusal = 431;
      return Arrival::Refused;
    }
    RequestFrame frame = frameRequest(kept.inbox.unread().substr(0, head));
    if (frame.refusal != 0) {
      refusal = frame.refusal;
      return Arrival::Refused;
    }
    kept.inbox.erase(frame.droppedLines);
    for (const auto& line : frame.droppedLines) head -= line.second;
    kept.requestLength = head + frame.bodyLength;
    kept.range = std::move(frame.range);
    if (frame.expectsContinue && kept.inbox.size() < kept.requestLength) sendAtOnce(kept.fd, "HTTP/1.1 100 Continue\r\n\r\n");
  }
  return kept.inbox.size() >= kept.requestLength ? Arrival::Whole : Arrival::Partial;
}

void ConnectionLoop::refuseLocked(uint64_t id, Kept& kept, int status) {
  std::string body = std::string(reasonOf(status)) + "\n";
  std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) +
                       "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\nConnection: close\r\n\r\n" + body;
  sendAtOnce(kept.fd, answer);
  // Closing with bytes unread resets the connection, which can take the answer with it: what has
  // come already is read and dropped first, a few blocks at most.
  std::array<char, 16 * 1024> sink;
  for (int i = 0; i < 8 && ::recv(kept.fd, sink.data(), sink.size(), MSG_DONTWAIT) > 0; ++i) {
  }
  closeLocked(id);
}

void ConnectionLoop::watchLocked(uint64_t id, Kept& kept, Clock::time_point deadline, bool first) {
  if (!kept.busy && !first) unwatchLocked(id, kept);
  kept.busy = false;
  kept.deadline = deadline;
  waiting_.emplace(deadline, id);
  if (kept.inbox.empty()) idle_.emplace(deadline, id);
  epoll_event event{EPOLLIN | EPOLLRDHUP | EPOLLONESHOT, {.u64 = id}};
  if (::epoll_ctl(epollFd_, first ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, kept.fd, &event) != 0) closeLocked(id);
}

void ConnectionLoop::unwatchLocked(uint64_t id, const Kept& kept) {
  waiting_.erase({kept.deadline, id});
  idle_.erase({kept.deadline, id});
}

void ConnectionLoop::handOffLocked(uint64_t id, Kept& kept) {
  unwatchLocked(id, kept);
  kept.busy = true;
  workers_->run([this, id] { serveOn(id); });
}

void ConnectionLoop::closeLocked(uint64_t id) {
  auto found = connections_.find(id);
  if (found == connections_.end()) return;
  if (!found->second->busy) unwatchLocked(id, *found->second);
  closeSocket(found->second->fd);
  connections_.erase(found);
}

void ConnectionLoop::closeExpired(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  while (!waiting_.empty() && waiting_.begin()->first <= now) closeLocked(waiting_.begin()->second);
}

void ConnectionLoop::serveOn(uint64_t id) {
  Kept* kept = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto found = connections_.find(id);
    if (found == connections_.end()) return;
    if (stopping_) return closeLocked(id);
    kept = found->second.get();
  }
  // Busy, the connection is this worker's alone until it goes back or closes.
  for (;;) {
    bool closeAfter = kept->served + 1 >= limits_.requestsPerConnection;
    bool clientClosed = false;
    ConnectionStream stream(kept->fd, kept->inbox, kept->requestLength, limits_.requestTimeout);
    bool answered = serve_(stream, closeAfter, clientClosed, kept->range);
    // Whatever of the request the reader left (a body no route reads) is not the next request.
    kept->inbox.skip(stream.unreadLength());
    kept->requestLength = 0;
    kept->range.reset();
    ++kept->served;
    std::lock_guard lock(mutex_);
    // The loop is woken only when it must sleep less or may accept again.
    bool wakeLoop = !accepting_;
    int refusal = 0;
    Arrival next = Arrival::Partial;
    if (!answered || clientClosed || closeAfter || stopping_) {
      closeLocked(id);
    } else if ((next = frameLocked(*kept, refusal)) == Arrival::Whole) {
      continue;  // the client sent its next request already
    } else if (next == Arrival::Refused) {
      refuseLocked(id, *kept, refusal);
    } else {
      auto deadline = Clock::now() + (kept->inbox.empty() ? limits_.keepAlive : limits_.requestTimeout);
      watchLocked(id, *kept, deadline, false);
      wakeLoop = wakeLoop || deadline < sleepingUntil_;
    }
    if (wakeLoop) wake();
    return;
  }
}

}  // namespace sample
