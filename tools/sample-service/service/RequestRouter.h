#pragma once
// The HTTP server library's request reading, routing and answer writing, driven one request at a
// time on connections the service keeps itself; it never listens on its own.
#include <httplib.h>

#include <optional>
#include <string>

namespace sample {

class RequestRouter : public httplib::Server {
 public:
  /// Reads one request from `stream`, routes it and writes the answer; false when no answer
  /// could be written (the client closed or sent nothing readable in time). `range`, a Range
  /// header taken out of the head, is given to the handlers as the request's Range header once
  /// the library has read the head, so that the library never answers a range itself: the
  /// handlers do (answerRanges).
  bool answerOne(httplib::Stream& stream, bool closeAfter, bool& clientClosed,
                 const std::optional<std::string>& range = std::nullopt) {
    if (!range) return process_request(stream, closeAfter, clientClosed, nullptr);
    return process_request(stream, closeAfter, clientClosed, [&range](httplib::Request& request) {
      request.ranges.clear();
      request.set_header("Range", *range);
    });
  }
};

}  // namespace sample
