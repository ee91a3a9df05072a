#pragma once
// The HTTP server library's request reading, routing and answer writing, driven one request at a
// time on connections the service keeps itself; it never listens on its own.
#include <httplib.h>

namespace sample {

class RequestRouter : public httplib::Server {
 public:
  /// Reads one request from `stream`, routes it and writes the answer; false when no answer
  /// could be written (the client closed or sent nothing readable in time).
  bool answerOne(httplib::Stream& stream, bool closeAfter, bool& clientClosed) {
    return process_request(stream, closeAfter, clientClosed, nullptr);
  }
};

}  // namespace sample
