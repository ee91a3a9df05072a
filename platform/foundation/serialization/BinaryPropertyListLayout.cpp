/*
 * Validates the frame of a binary property list and decodes single object headers from it by
 * offsets into the caller's bytes. open checks the magic and the 32-byte trailer, then records the
 * offset and reference widths, object count, top index and offset table position. object maps an
 * index through the offset table to a marker byte and bounds-checks the body that marker
 * describes. realAt then reads a Real body. Failures go through fail, which keeps only the first
 * message.
 */
#include "platform/foundation/serialization/BinaryPropertyListLayout.h"

#include <bit>
#include <cstring>

namespace fd {

namespace {
// An 8-byte magic before the objects and a 32-byte trailer after them.
constexpr size_t kHeader = 8, kTrailer = 32;
}

bool BinaryPlistLayout::fail(const char* why) {
  // The first failure's message is kept. Returning false lets callers write `return fail(...)`.
  if (problem_.empty()) problem_ = std::string("Malformed binary property list: ") + why;
  return false;
}

uint64_t BinaryPlistLayout::readBig(uint64_t at, size_t size) const {
  uint64_t v = 0;
  // Big-endian: bytes 01 02 with size 2 give 0x0102 = 258. The caller must keep at + size within
  // the buffer.
  for (size_t i = 0; i < size; ++i) v = (v << 8) | bytes_[at + i];
  return v;
}

bool BinaryPlistLayout::open(const uint8_t* bytes, size_t length) {
  bytes_ = bytes;
  if (length < kHeader + kTrailer || std::memcmp(bytes, "bplist00", kHeader) != 0) return fail("too short");
  objectsEnd_ = length - kTrailer;
  const uint64_t trailer = objectsEnd_;
  // Trailer layout: byte 6 is the offset width and byte 7 the reference width. Bytes 8, 16 and 24
  // start the 8-byte count, top index and table offset.
  offsetSize_ = bytes[trailer + 6];
  refSize_ = bytes[trailer + 7];
  count_ = readBig(trailer + 8, 8);
  top_ = readBig(trailer + 16, 8);
  table_ = readBig(trailer + 24, 8);
  if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return fail("bad trailer");
  if (count_ == 0 || top_ >= count_) return fail("no top object");
  // Written as a division so count_ * offsetSize_ cannot overflow: with 100 bytes left and width
  // 2, at most 50 offsets fit.
  if (table_ < kHeader || table_ > objectsEnd_ || count_ > (objectsEnd_ - table_) / offsetSize_)
    return fail("offset table outside the data");
  return true;
}

double BinaryPlistLayout::realAt(const BinaryPlistObject& o) const {
  uint64_t raw = readBig(o.body, o.size);
  // A 4-byte real is read as a float and widened to double.
  if (o.size == 4) return std::bit_cast<float>(static_cast<uint32_t>(raw));
  return std::bit_cast<double>(raw);
}

bool BinaryPlistLayout::object(uint64_t index, BinaryPlistObject& out) {
  // Each entry is offsetSize_ bytes: index 3 with width 2 reads two bytes from table_ + 6.
  uint64_t at = readBig(table_ + index * offsetSize_, offsetSize_);
  if (at < kHeader || at >= objectsEnd_) return fail("object offset outside the data");
  const uint8_t marker = bytes_[at++];
  const uint8_t info = marker & 0x0f;
  auto fixed = [&](BinaryPlistObject::Kind kind, uint64_t size) {
    if (size > objectsEnd_ - at) return fail("object runs past the end");
    out = {kind, static_cast<uint8_t>(size), at, 0};
    return true;
  };
  // A count below 15 sits in the marker; otherwise an integer object follows it.
  auto counted = [&](BinaryPlistObject::Kind kind, uint64_t unit) {
    uint64_t n = info;
    if (info == 0x0f) {
      // The length follows as an integer marker 0x1N with N at most 3, so 0x11 means a 2-byte
      // length.
      if (at >= objectsEnd_ || (bytes_[at] & 0xf0) != 0x10 || (bytes_[at] & 0x0f) > 3) return fail("bad length");
      const size_t size = size_t(1) << (bytes_[at] & 0x0f);
      if (size + 1 > objectsEnd_ - at) return fail("object runs past the end");
      n = readBig(at + 1, size);
      at += 1 + size;
    }
    // unit is the byte width of one element: 2 for UTF-16, refSize_ for array references.
    if (n > (objectsEnd_ - at) / unit) return fail("object runs past the end");
    out = {kind, 0, at, n};
    return true;
  };
  switch (marker >> 4) {
    case 0x0:
      if (info == 0x08 || info == 0x09) {
        // The truth value lives in the size field: 0x09 is true, 0x08 false.
        out = {BinaryPlistObject::Bool, static_cast<uint8_t>(info == 0x09), at, 0};
        return true;
      }
      // Unlike fail, this overwrites any earlier message and adds no prefix.
      problem_ = "Unknown property list value";  // null and fill: no value here holds them
      return false;
    case 0x1:
      if (info > 4) return fail("bad integer size");
      // info 0 to 4 gives 1, 2, 4, 8 or 16 bytes.
      return fixed(BinaryPlistObject::Integer, uint64_t(1) << info);
    case 0x2:
      if (info != 2 && info != 3) return fail("bad real size");
      return fixed(BinaryPlistObject::Real, uint64_t(1) << info);
    case 0x3:
      if (info != 3) return fail("bad date");
      return fixed(BinaryPlistObject::Date, 8);
    case 0x4: return counted(BinaryPlistObject::Data, 1);
    case 0x5: return counted(BinaryPlistObject::AsciiString, 1);
    case 0x6: return counted(BinaryPlistObject::Utf16String, 2);
    case 0x8:
      if (info > 7) return fail("bad UID size");
      return fixed(BinaryPlistObject::Uid, info + 1);
    case 0xa: return counted(BinaryPlistObject::Array, refSize_);
    case 0xd:
      if (!counted(BinaryPlistObject::Dictionary, refSize_)) return false;
      // A dictionary holds count key references followed by count value references, so twice the
      // count must fit.
      if (out.count > (objectsEnd_ - at) / refSize_ / 2) return fail("object runs past the end");
      return true;
    case 0xc: problem_ = "Unknown property list value"; return false;  // sets
    default: return fail("unknown marker");
  }
}

}  // namespace fd
