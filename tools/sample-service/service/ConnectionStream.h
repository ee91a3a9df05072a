#pragma once
// One request's view of a kept connection for the HTTP request reader: the request's bytes, all
// of them read into the connection's inbox before a worker takes it, so a reader never waits on
// the client; reading past the request's end finds the end of the stream. Each write of the
// answer waits a bounded time.
#include <httplib.h>

#include <chrono>

namespace sample {

class Inbox;

class ConnectionStream final : public httplib::Stream {
 public:
  using Clock = std::chrono::steady_clock;
  /// `fd` is a non-blocking socket; the stream neither owns nor closes it. The inbox begins with
  /// the request's `requestLength` bytes.
  ConnectionStream(int fd, Inbox& inbox, size_t requestLength, std::chrono::milliseconds writeTimeout);

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return fd_; }
  /// The request's bytes the reader left (a body no route read).
  size_t unreadLength() const { return left_; }

 private:
  int fd_;
  Inbox& inbox_;
  size_t left_;
  std::chrono::milliseconds writeTimeout_;
};

}  // namespace sample
