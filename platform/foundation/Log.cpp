/*
 * Writes each message either to an installed sink or, by default, as one stderr line of the form
 * "<local time> <process>[<pid>:<thread id>] <message>". The sink and its lock live in a
 * never-destroyed object. The lock is recursive, so a sink that calls log or setLogSink on its own
 * thread does not deadlock.
 */
#include "platform/foundation/Log.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "platform/foundation/time/TimeZone.h"

namespace fd {

namespace {

struct LogState {
  std::recursive_mutex mutex;
  LogSink sink;
};

LogState& state() {
  // Allocated once and never freed, so logging still works from static destructors.
  static LogState& s = *new LogState();
  return s;
}

std::string processName() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // If the executable link can't be read, the name falls back to "process".
  return ec ? std::string("process") : exe.filename().string();
}

// "2024-05-06 12:34:56.789+0800" in the device zone.
std::string timestamp() {
  double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  int64_t offset = TimeZone::defaultTimeZone()->secondsFromGMTForTimeInterval(now);
  double local = now + static_cast<double>(offset);
  // Adding the zone offset and then formatting with gmtime_r gives local fields without relying on
  // the C library's zone. Milliseconds are truncated, not rounded.
  time_t whole = static_cast<time_t>(std::floor(local));
  int millis = static_cast<int>((local - std::floor(local)) * 1000.0);
  struct tm parts {};
  gmtime_r(&whole, &parts);
  char buffer[64];
  // For example, an offset of 28800 s gives a=28800, hours 28800/3600=8 and minutes 0, printed
  // "+0800"; -12600 gives "-0330".
  int64_t a = offset < 0 ? -offset : offset;
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d%c%02lld%02lld", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, millis,
                offset < 0 ? '-' : '+', static_cast<long long>(a / 3600), static_cast<long long>((a % 3600) / 60));
  return buffer;
}

}  // namespace

void log(const String& message) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.sink) {
    LogSink sink = s.sink;  // the sink may replace itself while it runs
    sink(message);
    return;
  }
  // Resolved once, on the first log that reaches the default path.
  static const std::string name = processName();
  std::string line = timestamp() + " " + name + "[" + std::to_string(getpid()) + ":" +
                     std::to_string(static_cast<long>(syscall(SYS_gettid))) + "] " + message.utf8() + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  // Flushed after every line so it appears at once even when stderr is buffered.
  std::fflush(stderr);
}

void setLogSink(LogSink sink) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.sink = std::move(sink);
}

}  // namespace fd
