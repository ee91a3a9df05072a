/*
 * Turns a handler's complete GET answer into the answer to the request's Range header, after the
 * handler has run. The header is read by readByteRanges and cut down to the spans the body can
 * satisfy. The answer then becomes a 416 when no span remains, a single 206 part, or a
 * multipart/byteranges body. For the multipart body, boundaryFor picks a boundary that no part
 * contains.
 */
#include "tools/sample-service/service/RangeAnswer.h"

#include <httplib.h>

#include <string>
#include <string_view>
#include <vector>

#include "tools/sample-service/service/ByteRanges.h"
#include "tools/sample-service/service/RequestFrame.h"

namespace sample {
namespace {

std::string contentRange(const ByteSpan& span, size_t length) {
  return "bytes " + std::to_string(span.first) + "-" + std::to_string(span.last) + "/" + std::to_string(length);
}

std::string_view partOf(const std::string& body, const ByteSpan& span) {
  // The span's last position is inclusive, hence the +1: span 10-19 takes ten bytes.
  return std::string_view(body).substr(span.first, span.last - span.first + 1);
}

/// A boundary none of the parts holds, so that no part can end early.
std::string boundaryFor(const std::string& body, const std::vector<ByteSpan>& spans) {
  std::string boundary = "kd-byteranges-0";
  // Tries "kd-byteranges-0", then "-1", "-2" and so on, until no part contains the candidate.
  for (unsigned tries = 1;; ++tries) {
    bool clear = true;
    for (const ByteSpan& span : spans)
      if (partOf(body, span).find(boundary) != std::string_view::npos) clear = false;
    if (clear) return boundary;
    boundary = "kd-byteranges-" + std::to_string(tries);
  }
}

}  // namespace

void answerRanges(const httplib::Request& request, httplib::Response& response) {
  if (request.method != "GET" || !request.has_header("Range")) return;
  // A status of -1 is taken as one the handler left unset, which is the same as 200. Error answers
  // and empty bodies pass through unchanged.
  if ((response.status != -1 && response.status != 200) || response.body.empty()) return;
  auto ranges = readByteRanges(request.get_header_value("Range"), kRangeLimit);
  if (!ranges) return;
  // The body is moved out before the response is rewritten, and every part is cut from this local
  // copy.
  const std::string body = std::move(response.body);
  const std::vector<ByteSpan> spans = satisfiableSpans(*ranges, body.size());
  const std::string type = response.get_header_value("Content-Type");
  // Removed because a multipart answer needs its own Content-Type; the single-part branch puts the
  // original back.
  response.headers.erase("Content-Type");
  response.body.clear();
  if (spans.empty()) {
    response.status = 416;
    response.set_header("Content-Range", "bytes */" + std::to_string(body.size()));
    return;
  }
  response.status = 206;
  if (spans.size() == 1) {
    response.set_header("Content-Range", contentRange(spans[0], body.size()));
    response.body = partOf(body, spans[0]);
    if (!type.empty()) response.set_header("Content-Type", type);
    return;
  }
  const std::string boundary = boundaryFor(body, spans);
  std::string out;
  for (const ByteSpan& span : spans) {
    out += "--" + boundary + "\r\n";
    if (!type.empty()) out += "Content-Type: " + type + "\r\n";
    out += "Content-Range: " + contentRange(span, body.size()) + "\r\n\r\n";
    out += partOf(body, span);
    out += "\r\n";
  }
  // The closing delimiter carries a trailing "--" so the client knows no part follows.
  out += "--" + boundary + "--\r\n";
  response.body = std::move(out);
  response.set_header("Content-Type", "multipart/byteranges; boundary=" + boundary);
}

}  // namespace sample
