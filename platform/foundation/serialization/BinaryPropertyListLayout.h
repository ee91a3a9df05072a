#pragma once
// The objects of a binary property list found in its bytes: the trailer, the offset table and
// each object's marker, every offset, length and reference checked against the buffer.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fd {

struct BinaryPlistObject {
  enum Kind : uint8_t { Bool, Integer, Real, Date, Data, AsciiString, Utf16String, Uid, Array, Dictionary };
  Kind kind = Bool;
  uint8_t size = 0;   // bytes of an integer, real or UID; 1 for a true boolean
  uint64_t body = 0;  // offset of what follows the marker (and its length)
  uint64_t count = 0; // bytes of data, units of a string, elements or entries of a container

  bool isContainer() const { return kind == Array || kind == Dictionary; }
  bool isString() const { return kind == AsciiString || kind == Utf16String; }
  /// References a container holds: a dictionary's keys, then its values.
  uint64_t refCount() const { return kind == Dictionary ? count * 2 : kind == Array ? count : 0; }
  /// Bytes of a string's or data's contents.
  uint64_t payloadBytes() const { return kind == Utf16String ? count * 2 : (kind == Data || kind == AsciiString) ? count : 0; }
};

class BinaryPlistLayout {
 public:
  /// False, with problem() set, when the bytes hold no well-formed trailer and offset table.
  bool open(const uint8_t* bytes, size_t length);
  uint64_t objectCount() const { return count_; }
  uint64_t topObject() const { return top_; }

  /// The object numbered `index` (< objectCount()); false, with problem() set, when its
  /// marker is unknown or its contents run outside the objects' area.
  bool object(uint64_t index, BinaryPlistObject& out);
  /// The object number of a container's `i`-th reference (see refCount()); may be out of
  /// range, which the caller checks.
  uint64_t ref(const BinaryPlistObject& container, uint64_t i) const {
    return readBig(container.body + i * refSize_, refSize_);
  }

  // Scalar contents, for objects of the matching kind.
  uint64_t unsignedAt(uint64_t at, size_t size) const { return readBig(at, size); }
  double realAt(const BinaryPlistObject& o) const;
  const uint8_t* bytesAt(uint64_t at) const { return bytes_ + at; }

  const std::string& problem() const { return problem_; }

 private:
  bool fail(const char* why);
  uint64_t readBig(uint64_t at, size_t size) const;

  const uint8_t* bytes_ = nullptr;
  uint64_t objectsEnd_ = 0;  // objects lie in [8, objectsEnd_)
  uint64_t count_ = 0, top_ = 0, table_ = 0;
  size_t offsetSize_ = 0, refSize_ = 0;
  std::string problem_;
};

}  // namespace fd
