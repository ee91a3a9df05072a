/*
 * Streams one part of a multipart form body as four phases read in order: the opening boundary
 * line, the header block, exactly bodyContentLength bytes from the body source, and an optional
 * closing boundary. read fills the caller's buffer across as many phases as fit. Each fixed phase
 * is served from lazily built data with a running offset, and the body comes from an input stream
 * opened on entering the body phase. Every phase change runs on the main thread, so the stream is
 * scheduled on and removed from the main run loop. contentLength adds up the same four pieces
 * using the declared body length.
 */
#include "net/http/NKHTTPBodyPart.h"

#include <algorithm>
#include <cstring>

#include "net/http/NKNetworkingErrors.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/values/Random.h"
#include "platform/foundation/threads/RunLoop.h"
#include "platform/foundation/files/Stream.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/net/URL.h"

namespace net {

namespace {

constexpr const char* kCRLF = "\r\n";

// Builds the error readBody records when the body stream disagrees with bodyContentLength; what is
// "shorter" or "longer".
Ref<fd::Error> lengthMismatch(uint64_t declared, const char* what) {
  auto reason = fd::String::format("Body part stream is %s than its declared length of %llu bytes", what,
                                   static_cast<unsigned long long>(declared));
  auto info = fd::Dictionary::withStrings({{fd::NSLocalizedFailureReasonErrorKey,
                                            fd::StringObject::create(NKLocalizedString(reason))}});
  return fd::Error::create(NKURLRequestSerializationErrorDomain, -1000, info);
}

}  // namespace

fd::String NKCreateMultipartFormBoundary() {
  // Two 32-bit random values, each printed as 8 hex digits, give a 25-character boundary:
  // Boundary+ followed by 16 hex digits.
  return fd::String::format("Boundary+%08X%08X", fd::arc4random(), fd::arc4random());
}

void NKHTTPBodyPart::init() { transitionToNextPhase(); }

NKHTTPBodyPart::~NKHTTPBodyPart() {
  if (inputStream_) inputStream_->close();
}

const Ref<fd::InputStream>& NKHTTPBodyPart::inputStream() {
  if (inputStream_) return inputStream_;
  // A non-file URL, a null body or any other type falls through to an empty stream. Its first read
  // returns 0, which fails a nonzero declared length as shorter.
  if (auto data = rt::as<fd::Data>(body)) {
    inputStream_ = fd::InputStream::inputStreamWithData(data);
  } else if (auto url = rt::as<fd::URL>(body); url && url->isFileURL()) {
    inputStream_ = fd::InputStream::inputStreamWithURL(url);
  } else if (auto stream = rt::as<fd::InputStream>(body)) {
    inputStream_ = stream;
  }
  if (!inputStream_) inputStream_ = fd::InputStream::inputStreamWithData(fd::Data::create());
  return inputStream_;
}

fd::String NKHTTPBodyPart::stringForHeaders() const {
  std::u16string block;
  if (headers) {
    const fd::Dictionary::KeysAndValues entries = headers->keysAndValues();
    for (auto entry = entries.keys.begin(); entry != entries.keys.end(); ++entry) {
      fd::String line = fd::String::format("%@: %@%s", (*entry)->description(),
                                           entries.valueAt(entry)->description(), kCRLF);
      block += line.view();
    }
  }
  // The blank line that ends the header block is added even with no headers, giving a bare CRLF.
  block += u"\r\n";
  return fd::String(std::u16string_view(block));
}

Ref<fd::Data> NKHTTPBodyPart::encapsulationBoundaryData() const {
  // In a one-byte encoding, the opening line is 29 bytes for a 25-character boundary (--,
  // boundary, CRLF). It is 31 bytes when a leading CRLF first closes the previous part.
  fd::String text = hasInitialBoundary ? fd::String::format("--%@%s", boundary, kCRLF)
                                       : fd::String::format("%s--%@%s", kCRLF, boundary, kCRLF);
  return fd::dataUsingEncoding(text, stringEncoding, true);
}

Ref<fd::Data> NKHTTPBodyPart::headerData() const {
  return fd::dataUsingEncoding(stringForHeaders(), stringEncoding, true);
}

Ref<fd::Data> NKHTTPBodyPart::finalBoundaryData() const {
  if (!hasFinalBoundary) return fd::Data::create();
  return fd::dataUsingEncoding(fd::String::format("%s--%@--%s", kCRLF, boundary, kCRLF), stringEncoding, true);
}

uint64_t NKHTTPBodyPart::contentLength() const {
  // Uses the declared body length, not the stream's real size, which is why readBody refuses any
  // other size.
  return encapsulationBoundaryData()->length() + headerData()->length() + bodyContentLength +
         finalBoundaryData()->length();
}

bool NKHTTPBodyPart::hasBytesAvailable() const {
  if (phase_ == FinalBoundary) return true;
  // Before its first use the body stream is not open yet, which still counts as readable.
  if (!inputStream_) return true;
  return inputStream_->streamStatus() < fd::StreamStatus::AtEnd;
}

Ref<fd::Error> NKHTTPBodyPart::streamError() const {
  if (lengthError_) return lengthError_;
  return inputStream_ ? inputStream_->streamError() : nullptr;
}

int64_t NKHTTPBodyPart::read(uint8_t* buffer, size_t length) {
  size_t placed = 0;
  // The checks run in sequence, so one call can cross phases. With a 1000-byte buffer, a 29-byte
  // boundary and 40-byte headers, the body gets room for up to 931 bytes.
  if (phase_ == EncapsulationBoundary) placed += size_t(readData(phaseData(), buffer + placed, length - placed));
  if (phase_ == Header) placed += size_t(readData(phaseData(), buffer + placed, length - placed));
  if (phase_ == Body) {
    int64_t n = readBody(buffer + placed, length - placed);
    if (n < 0) return -1;
    placed += size_t(n);
  }
  if (phase_ == FinalBoundary) placed += size_t(readData(phaseData(), buffer + placed, length - placed));
  return int64_t(placed);
}

const Ref<fd::Data>& NKHTTPBodyPart::phaseData() {
  if (!phaseData_) {
    if (phase_ == EncapsulationBoundary) phaseData_ = encapsulationBoundaryData();
    else if (phase_ == Header) phaseData_ = headerData();
    else if (phase_ == FinalBoundary) phaseData_ = finalBoundaryData();
  }
  return phaseData_;
}

int64_t NKHTTPBodyPart::readData(const Ref<fd::Data>& data, uint8_t* buffer, size_t length) {
  // Null data counts as empty. Empty data, such as an absent final boundary, ends its phase at
  // once without copying.
  size_t available = data ? data->length() - size_t(phaseReadOffset_) : 0;
  size_t n = std::min(length, available);
  if (n > 0) std::memcpy(buffer, data->bytes() + phaseReadOffset_, n);
  phaseReadOffset_ += n;
  if (!data || phaseReadOffset_ >= data->length()) transitionToNextPhase();
  return int64_t(n);
}

// Reads exactly bodyContentLength bytes; a stream that ends early or runs on fails the read
// rather than putting a body of the wrong size under the announced Content-Length.
int64_t NKHTTPBodyPart::readBody(uint8_t* buffer, size_t length) {
  const Ref<fd::InputStream>& stream = inputStream();
  size_t placed = 0;
  uint64_t remaining = bodyContentLength - bodyReadCount_;
  if (remaining > 0 && length > 0) {
    int64_t n = stream->read(buffer, size_t(std::min<uint64_t>(length, remaining)));
    if (n < 0) return -1;
    if (n == 0) {
      lengthError_ = lengthMismatch(bodyContentLength, "shorter");
      return -1;
    }
    bodyReadCount_ += uint64_t(n);
    placed = size_t(n);
  }
  // Once the declared count is met and room is left, a one-byte probe checks that the stream has
  // truly ended. When the buffer is already full, the probe waits for the next call.
  if (bodyReadCount_ == bodyContentLength && placed < length) {
    uint8_t probe = 0;
    int64_t n = stream->read(&probe, 1);
    if (n < 0) return -1;
    if (n > 0) {
      lengthError_ = lengthMismatch(bodyContentLength, "longer");
      return -1;
    }
    transitionToNextPhase();
  }
  return int64_t(placed);
}

void NKHTTPBodyPart::transitionToNextPhase() {
  if (!dispatch::isMainThread()) {
    // sync runs the phase change on the main thread, so currentRunLoop in advancePhase is the main
    // run loop.
    dispatch::MainQueue::shared().sync([this] { advancePhase(); });
    return;
  }
  advancePhase();
}

void NKHTTPBodyPart::advancePhase() {
  switch (phase_) {
    case EncapsulationBoundary:
      phase_ = Header;
      break;
    case Header: {
      phase_ = Body;
      bodyReadCount_ = 0;
      // Reset here so each pass through the body phase starts counting and judging the length
      // afresh.
      lengthError_ = nullptr;
      const Ref<fd::InputStream>& stream = inputStream();
      stream->scheduleInRunLoop(fd::RunLoop::currentRunLoop(), fd::NSRunLoopCommonModes);
      stream->open();
      break;
    }
    case Body:
      if (inputStream_) {
        inputStream_->close();
        // Unscheduled too, so that finished parts leave nothing behind in the main run loop.
        inputStream_->removeFromRunLoop(fd::RunLoop::currentRunLoop(), fd::NSRunLoopCommonModes);
      }
      phase_ = FinalBoundary;
      break;
    default:
      // FinalBoundary and any other phase wrap back to the opening boundary.
      phase_ = EncapsulationBoundary;
      break;
  }
  phaseReadOffset_ = 0;
  phaseData_ = nullptr;
}

rt::Id NKHTTPBodyPart::copy() const {
  // Copies the configuration fields only; no reading state such as the stream, phase data or
  // counts is carried over.
  auto part = rt::make<NKHTTPBodyPart>();
  part->stringEncoding = stringEncoding;
  part->headers = headers;
  part->bodyContentLength = bodyContentLength;
  part->body = body;
  part->boundary = boundary;
  return part;
}

RT_IMPLEMENT(NKHTTPBodyPart) {
  c.property("stringEncoding", &NKHTTPBodyPart::stringEncoding);
  c.property("headers", &NKHTTPBodyPart::headers);
  c.property("boundary", &NKHTTPBodyPart::boundary);
  c.property("body", &NKHTTPBodyPart::body);
  c.property("bodyContentLength", &NKHTTPBodyPart::bodyContentLength);
  c.property("hasInitialBoundary", &NKHTTPBodyPart::hasInitialBoundary);
  c.property("hasFinalBoundary", &NKHTTPBodyPart::hasFinalBoundary);
  c.protocol("NSCopying");
}

}  // namespace net
