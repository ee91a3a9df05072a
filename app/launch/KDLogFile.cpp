#include "app/launch/KDLogFile.h"

#include <algorithm>
#include <cstdio>

namespace app {

namespace {

/// Long enough for any count of left-out units.
constexpr size_t kMarkRoom = 48;

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

KDLogFile::~KDLogFile() {
  if (file_) std::fclose(file_);
}

bool KDLogFile::open(const std::string& path, size_t maxEntryBytes, int64_t maxFileBytes) {
  std::lock_guard lock(mutex_);
  if (file_) std::fclose(file_);
  path_ = path;
  // Room for the mark and at least a little of the message.
  maxEntryBytes_ = std::max(maxEntryBytes, kMarkRoom * 2);
  maxFileBytes_ = std::max<int64_t>(maxFileBytes, static_cast<int64_t>(maxEntryBytes_) + 1);
  file_ = std::fopen(path.c_str(), "ae");
  if (!file_) return false;
  std::fseek(file_, 0, SEEK_END);
  size_ = std::max<long>(std::ftell(file_), 0);
  // A file left larger by an earlier run (or another program) is moved aside at once.
  if (size_ > maxFileBytes_) rollOver();
  return file_ != nullptr;
}

std::string KDLogFile::entryText(const fd::String& message, size_t maxBytes) {
  const size_t length = message.length();
  // Every UTF-16 unit is at least one UTF-8 byte: no more units than bytes can be kept.
  if (length <= maxBytes) {
    std::string whole = message.utf8();
    if (whole.size() <= maxBytes) return whole;
  }
  size_t room = maxBytes > kMarkRoom ? maxBytes - kMarkRoom : 0;
  size_t units = std::min(length, room);
  // Never half of a surrogate pair.
  if (units > 0 && units < length && message[units] >= 0xDC00 && message[units] <= 0xDFFF) --units;
  std::string text = message.substring(0, units).utf8();
  if (text.size() > room) {
    size_t cut = room;
    while (cut > 0 && isContinuationByte(text[cut])) --cut;
    text.resize(cut);
  }
  char mark[kMarkRoom];
  std::snprintf(mark, sizeof mark, " ... [cut, %zu characters in all]", length);
  return text + mark;
}

void KDLogFile::write(const fd::String& message) {
  std::string line = entryText(message, maxEntryBytes_);
  line += '\n';
  std::lock_guard lock(mutex_);
  if (!file_) return;
  if (size_ > 0 && size_ + static_cast<int64_t>(line.size()) > maxFileBytes_) rollOver();
  if (!file_) return;
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
  size_ += static_cast<int64_t>(line.size());
}

void KDLogFile::rollOver() {
  std::fclose(file_);
  std::string older = path_ + ".1";
  std::rename(path_.c_str(), older.c_str());
  // "w": a file that could not be moved is begun again rather than left to grow.
  file_ = std::fopen(path_.c_str(), "we");
  size_ = 0;
}

}  // namespace app
