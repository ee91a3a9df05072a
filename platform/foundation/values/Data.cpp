/*
 * Holds bytes as an immutable Data or a MutableData, with base64 both ways, searching, ranged
 * reads and a hex description. Equality compares bytes across both classes, and hashing reads
 * every byte: Data keeps its own hash, while subclasses pass theirs through rememberedHash with
 * their length and change count. Each MutableData edit calls changed() unless it appends nothing.
 */
#include "platform/foundation/values/Data.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

#include "platform/foundation/values/ValueHashMemo.h"

namespace fd {

RT_IMPLEMENT_PLATFORM(Data) {
  c.protocol("NSCopying");
  c.protocol("NSMutableCopying");
  c.protocol("NSSecureCoding");
  c.property("length", &Data::length);
}

RT_IMPLEMENT_PLATFORM(MutableData) {}

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  if (c == u'+') return 62;
  if (c == u'/') return 63;
  return -1;
}

bool isSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

void appendHex(std::string& s, uint8_t b) {
  static const char* hex = "0123456789abcdef";
  s += hex[b >> 4];
  s += hex[b & 15];
}

// Written as length minus location so that a huge location plus length cannot wrap past the check:
// {8, 3} on 10 bytes fails, since 3 > 2.
void checkRange(Range r, size_t length, const char* method) {
  if (r.location > length || r.length > length - r.location) {
    rt::raise(rt::RangeException, String::format("-[NSData %s]: range {%llu, %llu} exceeds data length %llu", method,
                                                 r.location, r.length, static_cast<uint64_t>(length)));
  }
}

}  // namespace

Ref<Data> Data::create(const void* bytes, size_t length) {
  auto* p = static_cast<const uint8_t*>(bytes);
  return create(std::vector<uint8_t>(p, p + length));
}

Ref<Data> Data::create(std::vector<uint8_t> bytes) { return rt::make<Data>(std::move(bytes)); }

// Skips white space, takes six bits per symbol and emits a byte each time eight are held; up to
// seven leftover bits are dropped. For "TQ==", T=19 and Q=16 give 1232 in 12 bits, and the top
// eight are 77, one byte.
Ref<Data> Data::fromBase64(const String& base64) {
  std::vector<uint8_t> out;
  out.reserve(base64.length() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  size_t symbols = 0, padding = 0;
  for (char16_t c : base64.view()) {
    if (isSpace(c)) continue;
    if (c == u'=') {
      ++padding;
      continue;
    }
    if (padding) return nullptr;  // data after padding
    int v = base64Value(c);
    if (v < 0) return nullptr;
    ++symbols;
    // acc keeps shifting left, but only its low bits count: the cast keeps the eight just above
    // the `bits` still pending.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  // Unpadded input is accepted when its symbol count mod 4 is 0, 2 or 3, as "TQ" is; padding, if
  // any, must bring the count up to a multiple of four.
  if (symbols % 4 == 1) return nullptr;  // a lone symbol cannot hold a byte
  if (padding && (symbols + padding) % 4 != 0) return nullptr;
  if (padding > 2) return nullptr;
  return create(std::move(out));
}

Ref<Data> Data::subdataWithRange(Range r) const {
  checkRange(r, bytes_.size(), "subdataWithRange:");
  return create(bytes_.data() + r.location, r.length);
}

Range Data::rangeOfData(const Data& needle, bool backwards) const {
  const auto& n = needle.bytes_;
  if (n.empty() || n.size() > bytes_.size()) return rt::NotFoundRange;
  if (!backwards) {
    auto it = std::search(bytes_.begin(), bytes_.end(), n.begin(), n.end());
    if (it == bytes_.end()) return rt::NotFoundRange;
    return Range{static_cast<uint64_t>(it - bytes_.begin()), n.size()};
  }
  // find_end gives the last match, and end when there is none.
  auto it = std::find_end(bytes_.begin(), bytes_.end(), n.begin(), n.end());
  if (it == bytes_.end()) return rt::NotFoundRange;
  return Range{static_cast<uint64_t>(it - bytes_.begin()), n.size()};
}

void Data::getBytes(void* out, Range r) const {
  checkRange(r, bytes_.size(), "getBytes:range:");
  if (r.length) std::memcpy(out, bytes_.data() + r.location, r.length);
}

// Each three bytes become four six-bit symbols; a tail of one byte gives two symbols and "==", and
// a tail of two bytes gives three and "=". Byte 77 alone: 77<<16 yields 19 and 16, so "TQ==".
String Data::base64EncodedString() const {
  std::string s;
  s.reserve((bytes_.size() + 2) / 3 * 4);
  size_t i = 0, n = bytes_.size();
  for (; i + 3 <= n; i += 3) {
    uint32_t v = (bytes_[i] << 16) | (bytes_[i + 1] << 8) | bytes_[i + 2];
    s += kAlphabet[(v >> 18) & 63];
    s += kAlphabet[(v >> 12) & 63];
    s += kAlphabet[(v >> 6) & 63];
    s += kAlphabet[v & 63];
  }
  if (n - i == 1) {
    uint32_t v = bytes_[i] << 16;
    s += kAlphabet[(v >> 18) & 63];
    s += kAlphabet[(v >> 12) & 63];
    s += "==";
  } else if (n - i == 2) {
    uint32_t v = (bytes_[i] << 16) | (bytes_[i + 1] << 8);
    s += kAlphabet[(v >> 18) & 63];
    s += kAlphabet[(v >> 12) & 63];
    s += kAlphabet[(v >> 6) & 63];
    s += '=';
  }
  return String(s);
}

// Up to 24 bytes print whole; beyond that only the first 16 and last 8 print, so a description
// stays short at any length.
String Data::description() const {
  std::string s = "{length = " + std::to_string(bytes_.size()) + ", bytes = 0x";
  const size_t n = bytes_.size();
  if (n <= 24) {
    for (uint8_t b : bytes_) appendHex(s, b);
  } else {
    // The first 16 and last 8 bytes in groups of four.
    for (size_t i = 0; i < 16; ++i) {
      if (i && i % 4 == 0) s += ' ';
      appendHex(s, bytes_[i]);
    }
    s += " ... ";
    for (size_t i = n - 8; i < n; ++i) {
      if (i != n - 8 && (i - (n - 8)) % 4 == 0) s += ' ';
      appendHex(s, bytes_[i]);
    }
    s += ' ';
  }
  s += '}';
  return String(s);
}

// dynamic_cast lets a Data and a MutableData with the same bytes compare equal, matching the byte
// hash both use.
bool Data::isEqual(const Object* other) const {
  if (other == this) return true;
  auto* d = dynamic_cast<const Data*>(other);
  return d && d->bytes_ == bytes_;
}

size_t Data::hash() const {
  // Every byte, as isEqual compares them: records of one format or files of one kind share
  // their first bytes, and a hash of a prefix would put all of them in one bucket. Never 0,
  // which marks a hash not yet kept.
  auto read = [this] {
    const size_t h = std::hash<std::string_view>()(view());
    return h ? h : 1;
  };
  // Any subclass goes through rememberedHash with its length and change count; a subclass that is
  // not MutableData passes kUntrackedChanges.
  if (getClass() != Data::classObject()) {  // its bytes may change
    auto* counted = dynamic_cast<const MutableData*>(this);
    const uint64_t changes = counted ? counted->changes() : detail::kUntrackedChanges;
    return detail::rememberedHash(*this, length(), changes, [](const Object& o) {
      const size_t h = std::hash<std::string_view>()(static_cast<const Data&>(o).view());
      return h ? h : 1;
    });
  }
  // Only the exact Data class keeps its hash here; two threads that race both compute and store
  // the same value.
  size_t h = keptHash_.load(std::memory_order_relaxed);
  if (!h) keptHash_.store(h = read(), std::memory_order_relaxed);
  return h;
}

Id Data::copy() const { return std::const_pointer_cast<Object>(self()); }

Id Data::mutableCopy() const { return MutableData::create(bytes_); }

Ref<MutableData> MutableData::create(const void* bytes, size_t length) {
  auto* p = static_cast<const uint8_t*>(bytes);
  return create(std::vector<uint8_t>(p, p + length));
}

Ref<MutableData> MutableData::create(std::vector<uint8_t> bytes) {
  auto d = rt::make<MutableData>();
  d->bytes_ = std::move(bytes);
  return d;
}

Ref<MutableData> MutableData::dataWithCapacity(size_t capacity) {
  auto d = rt::make<MutableData>();
  d->bytes_.reserve(capacity);
  return d;
}

Ref<MutableData> MutableData::dataWithLength(size_t length) {
  auto d = rt::make<MutableData>();
  d->bytes_.resize(length, 0);
  return d;
}

void MutableData::appendBytes(const void* bytes, size_t length) {
  // Appending nothing returns before changed(), so the data counts as unchanged.
  if (!length) return;
  auto* p = static_cast<const uint8_t*>(bytes);
  bytes_.insert(bytes_.end(), p, p + length);
  changed();
}

void MutableData::appendData(const Data& other) {
  changed();
  // Appending itself copies its bytes first, since inserting a vector's own range into itself is
  // not allowed.
  if (&other == this) {
    std::vector<uint8_t> copy = bytes_;
    bytes_.insert(bytes_.end(), copy.begin(), copy.end());
    return;
  }
  bytes_.insert(bytes_.end(), other.vector().begin(), other.vector().end());
}

void MutableData::replaceBytesInRange(Range r, const void* bytes, size_t length) {
  checkRange(r, bytes_.size(), "replaceBytesInRange:withBytes:length:");
  auto* p = static_cast<const uint8_t*>(bytes);
  // Null bytes give `length` zeros; otherwise the first `length` bytes are copied. {2, 3} on 10
  // bytes with length 1 leaves 8 bytes.
  std::vector<uint8_t> replacement(p, p + (p ? length : 0));
  replacement.resize(length, 0);
  auto first = bytes_.begin() + static_cast<ptrdiff_t>(r.location);
  bytes_.erase(first, first + static_cast<ptrdiff_t>(r.length));
  bytes_.insert(bytes_.begin() + static_cast<ptrdiff_t>(r.location), replacement.begin(), replacement.end());
  changed();
}

void MutableData::replaceBytesInRange(Range r, const void* bytes) {
  // Only the location is checked: a range running past the end first grows the data with zeros, so
  // {2, 5} on 4 bytes leaves 7.
  checkRange(Range{r.location, 0}, bytes_.size(), "replaceBytesInRange:withBytes:");
  if (r.end() > bytes_.size()) bytes_.resize(r.end(), 0);
  if (r.length) std::memmove(bytes_.data() + r.location, bytes, r.length);
  changed();
}

void MutableData::resetBytesInRange(Range r) {
  checkRange(Range{r.location, 0}, bytes_.size(), "resetBytesInRange:");
  if (r.end() > bytes_.size()) bytes_.resize(r.end(), 0);
  std::fill_n(bytes_.begin() + static_cast<ptrdiff_t>(r.location), r.length, 0);
  changed();
}

// A copy of a mutable data is an immutable Data of its current bytes.
Id MutableData::copy() const { return Data::create(bytes_); }

}  // namespace fd
