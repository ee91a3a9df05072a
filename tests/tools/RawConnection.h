#pragma once
// A plain TCP client for tests of how a server treats connections: it sends bytes exactly as
// given and reads answers one at a time. Every read gives up after a few seconds, so a server
// that stalls fails the test instead of hanging it.
#include <optional>
#include <string>

namespace sampletest {

struct RawAnswer {
  int status = 0;
  std::string head;  // status line and headers
  std::string body;
};

class RawConnection {
 public:
  explicit RawConnection(int port, int readTimeoutSeconds = 5);
  ~RawConnection();
  RawConnection(RawConnection&& other) noexcept;
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  RawConnection& operator=(RawConnection&&) = delete;

  bool connected() const { return fd_ >= 0; }
  bool send(const std::string& bytes);
  /// The next answer (its body as long as Content-Length says); nullopt when the connection
  /// closed or the read timed out first.
  std::optional<RawAnswer> readAnswer();
  /// Whether the server closes the connection, sending nothing more, before the read time-out.
  bool closedByServer();

 private:
  bool fill();  // reads more into pending_; false on close, error or time-out

  int fd_ = -1;
  std::string pending_;
};

/// "GET `path` HTTP/1.1" with a Host header, keeping the connection alive.
std::string getRequest(const std::string& path);

}  // namespace sampletest
