#pragma once
// What a whole request head says about the request before any worker reads it: how long its body
// is, whether it is refused at once (a body no route takes, a body of unknown length, a malformed
// length), and the Range header to answer, unless it is ignored because answering it would cost
// more than the whole representation.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sample {

/// No route takes a body larger than this (form fields of a few keys).
constexpr size_t kBodyLimit = 8 * 1024;
/// More ranges than this in one Range header are not answered as asked.
constexpr size_t kRangeLimit = 4;

struct RequestFrame {
  /// 0 when the request is served; otherwise the status it is refused with, its connection then
  /// closed (the bytes that would follow are never read).
  int refusal = 0;
  size_t bodyLength = 0;
  /// Header lines to take out of the head before it is read (offset and length within the head,
  /// CR LF included, in order): every Range line, and an "Expect: 100-continue" the connection
  /// answers itself.
  std::vector<std::pair<size_t, size_t>> droppedLines;
  /// The first Range header's value when it is answered as asked (the service answers it, not
  /// the request reader); nullopt when there is none or the whole is answered instead.
  std::optional<std::string> range;
  /// The client waits for an interim "100 Continue" before it sends its body.
  bool expectsContinue = false;
};

/// `head` runs from the request line through the empty line that ends the head. Costs time
/// linear in the head.
RequestFrame frameRequest(std::string_view head);

/// Whether a Range header's value is answered as asked: a bytes range set of at most
/// kRangeLimit ranges where each range is well formed and, when there are several, each starts
/// at a given position past the end of the one before (so no byte is sent twice and the answer
/// is never larger than the whole). Otherwise the whole representation is answered, as HTTP
/// allows a server to ignore a Range header.
bool rangesAnsweredAsAsked(std::string_view value);

}  // namespace sample
