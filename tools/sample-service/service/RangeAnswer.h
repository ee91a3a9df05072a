#pragma once
// A whole answer made into the answer to the request's Range header: the part asked for (206),
// several parts in a multipart body, or 416 when the representation holds none of them.
namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace sample {

/// Applies the Range header of a GET to `response`, a handler's answer with its whole body. Other
/// answers (not 200, empty bodies, other methods, no Range) stay as they are. Ranges the body
/// cannot satisfy are dropped from a set; the last positions are brought within the body.
void answerRanges(const httplib::Request& request, httplib::Response& response);

}  // namespace sample
