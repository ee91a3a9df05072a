/*
 * A blocking loopback TCP client. The constructor connects and sets send and receive time-outs,
 * and send writes every byte. readAnswer splits answers out of pending_, which fill appends to.
 * Bytes past one answer stay in pending_ for the next call, so pipelined answers come out in
 * order.
 */
#include "tests/tools/RawConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <strings.h>

namespace sampletest {

RawConnection::RawConnection(int port, int readTimeoutSeconds) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // On failure fd_ stays -1, so connected reports false and every later call fails at once.
  if (fd_ < 0) return;
  // The receive time-out makes recv fail after readTimeoutSeconds, so fill returns false instead
  // of blocking.
  timeval timeout{readTimeoutSeconds, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) ::close(fd_);
}

RawConnection::RawConnection(RawConnection&& other) noexcept : fd_(other.fd_), pending_(std::move(other.pending_)) {
  // The moved-from object must not close the socket it handed over.
  other.fd_ = -1;
}

bool RawConnection::send(const std::string& bytes) {
  size_t sent = 0;
  while (fd_ >= 0 && sent < bytes.size()) {
    // MSG_NOSIGNAL makes writing to a closed peer return an error rather than raise SIGPIPE.
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return fd_ >= 0;
}

bool RawConnection::fill() {
  char buffer[16384];
  for (;;) {
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(n));
    return true;
  }
}

std::optional<RawAnswer> RawConnection::readAnswer() {
  if (fd_ < 0) return std::nullopt;
  size_t headEnd;
  while ((headEnd = pending_.find("\r\n\r\n")) == std::string::npos) {
    if (!fill()) return std::nullopt;
  }
  RawAnswer answer;
  // The head keeps the last header's CRLF, so each line in the loop below ends with "\r\n".
  answer.head = pending_.substr(0, headEnd + 2);
  if (answer.head.rfind("HTTP/1.", 0) != 0 || answer.head.size() < 12) return std::nullopt;
  // Offset 9 skips "HTTP/1.x " to the code, e.g. "HTTP/1.1 206" gives 206.
  answer.status = std::atoi(answer.head.c_str() + 9);
  size_t length = 0;
  for (size_t line = answer.head.find("\r\n") + 2; line < answer.head.size();) {
    size_t end = answer.head.find("\r\n", line);
    const char* name = "content-length:";
    // Without a Content-Length header, length stays 0 and the body is empty.
    if (end - line > 15 && strncasecmp(answer.head.c_str() + line, name, 15) == 0) {
      length = std::strtoul(answer.head.c_str() + line + 15, nullptr, 10);
    }
    line = end + 2;
  }
  pending_.erase(0, headEnd + 4);
  while (pending_.size() < length) {
    if (!fill()) return std::nullopt;
  }
  answer.body = pending_.substr(0, length);
  pending_.erase(0, length);
  return answer;
}

bool RawConnection::closedByServer() {
  // Unread bytes mean the server sent more, so it is not a plain close.
  if (fd_ < 0 || !pending_.empty()) return false;
  char byte;
  for (;;) {
    ssize_t n = ::recv(fd_, &byte, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return true;
    // A reset after unread bytes is a close too; a time-out is not.
    return n < 0 && (errno == ECONNRESET || errno == EPIPE);
  }
}

std::string getRequest(const std::string& path) { return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

}  // namespace sampletest
