#pragma once
// One request's view of a kept connection for the HTTP request reader: bytes already read come
// from the connection's inbox first. Reading ends at a deadline set for the whole request, so a
// client trickling its body holds a worker no longer than that; each write waits a bounded time.
#include <httplib.h>

#include <chrono>

namespace sample {

class Inbox;

class ConnectionStream final : public httplib::Stream {
 public:
  using Clock = std::chrono::steady_clock;
  /// `fd` is a non-blocking socket; the stream neither owns nor closes it.
  ConnectionStream(int fd, Inbox& inbox, Clock::time_point readDeadline, std::chrono::milliseconds writeTimeout);

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return fd_; }

 private:
  int millisecondsLeftToRead() const;

  int fd_;
  Inbox& inbox_;
  Clock::time_point readDeadline_;
  std::chrono::milliseconds writeTimeout_;
};

}  // namespace sample
