/*
 * Hands the HTTP request reader one request's bytes from the connection's inbox, and writes the
 * answer straight to the socket. Reads never touch the socket: they stop at the request's length,
 * so bytes of a following request stay in the inbox. Writes go to the non-blocking socket, and
 * each time it is full they wait up to the write timeout for room.
 */
#include "tools/sample-service/service/ConnectionStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "tools/sample-service/service/Inbox.h"

namespace sample {
namespace {

/// Whether `fd` becomes ready for `events` within `milliseconds`.
bool socketReadyWithin(int fd, short events, int milliseconds) {
  // A zero or negative timeout gives up at once, so a write that meets a full socket fails instead
  // of waiting.
  if (milliseconds <= 0) return false;
  pollfd p{fd, events, 0};
  for (;;) {
    int n = ::poll(&p, 1, milliseconds);
    // Hang-up and error count as ready too, so the caller's next send meets the failure itself
    // rather than waiting out the timeout.
    if (n > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    if (n == 0 || errno != EINTR) return false;
  }
}

void describeAddress(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

}  // namespace

ConnectionStream::ConnectionStream(int fd, Inbox& inbox, size_t requestLength, std::chrono::milliseconds writeTimeout)
    : fd_(fd), inbox_(inbox), left_(std::min(requestLength, inbox.size())), writeTimeout_(writeTimeout) {}

bool ConnectionStream::is_readable() const { return left_ > 0; }

bool ConnectionStream::is_writable() const {
  return socketReadyWithin(fd_, POLLOUT, static_cast<int>(writeTimeout_.count()));
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
  // Capping at left_ keeps the next request's bytes in the inbox; once left_ reaches 0, reads
  // return 0, which is the end of the stream.
  size_t n = inbox_.take(ptr, std::min(size, left_));
  left_ -= n;
  return static_cast<ssize_t>(n);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
  for (;;) {
    // MSG_NOSIGNAL makes writing to a closed peer an EPIPE error rather than a SIGPIPE.
    ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    // The socket is full: wait up to the write timeout for room and send again; a timeout fails
    // the write.
    if (!is_writable()) return -1;
  }
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) describeAddress(address, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) describeAddress(address, ip, port);
}

}  // namespace sample
