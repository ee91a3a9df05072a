#pragma once
// The application's log file. What servers send reaches the log, so neither an entry nor the
// file may grow with it: an entry longer than its bound is cut (on a character boundary, with
// a mark saying how much was left out), and a file that would pass its bound is moved aside to
// "<path>.1" (replacing the one there) and begun again. The disk holds at most two files.
// Safe from any thread.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/foundation/Types.h"

namespace app {

class KDLogFile {
 public:
  static constexpr size_t kDefaultMaxEntryBytes = 8 << 10;
  static constexpr int64_t kDefaultMaxFileBytes = int64_t(4) << 20;

  KDLogFile() = default;
  ~KDLogFile();
  KDLogFile(const KDLogFile&) = delete;
  KDLogFile& operator=(const KDLogFile&) = delete;

  /// Appends to the file at `path`, made when missing. False when it cannot be written.
  bool open(const std::string& path, size_t maxEntryBytes = kDefaultMaxEntryBytes,
            int64_t maxFileBytes = kDefaultMaxFileBytes);
  /// One entry, its line ending added. Writes through at once, so that a crash loses nothing.
  void write(const fd::String& message);

  /// The UTF-8 text of `message` in at most `maxBytes` bytes, the mark included when cut. Reads
  /// no more of the message than it keeps.
  static std::string entryText(const fd::String& message, size_t maxBytes);
  const std::string& path() const { return path_; }

 private:
  void rollOver();

  std::mutex mutex_;
  std::string path_;
  FILE* file_ = nullptr;
  int64_t size_ = 0;
  size_t maxEntryBytes_ = kDefaultMaxEntryBytes;
  int64_t maxFileBytes_ = kDefaultMaxFileBytes;
};

}  // namespace app
