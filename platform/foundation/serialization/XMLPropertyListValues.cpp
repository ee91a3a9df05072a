/*
 * Reads and writes the texts of a property list's scalar elements: integers as a sign and a 64-bit
 * magnitude, reals with from_chars (and the C library's strtod for out-of-range ones), dates as
 * seconds from 2001-01-01T00:00:00Z, and base64 data. Dates go through day counts: daysFromCivil
 * and civilFromDays are inverses over the proleptic Gregorian calendar, and parseDate and
 * appendDate both measure from kDaysToReference, so a whole-second date written out reads back as
 * the same value. Each parser returns nullopt rather than a partial value when the text does not
 * match.
 */
#include "platform/foundation/serialization/XMLPropertyListValues.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <string>
#include <cstdlib>
#include <algorithm>

namespace fd::xml_plist {

namespace {

// Only these four characters count as white space; a form feed or vertical tab makes parseInteger,
// parseReal and parseBase64 fail.
bool isXMLSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isXMLSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isXMLSpace(text.back())) text.remove_suffix(1);
  return text;
}

int digitValue(char c, unsigned base) {
  // Letters stand for 10 to 15 and any other character for 99, so anything that is not a digit of
  // `base` gives -1: in base 10, 'a' yields 10, which is not below 10.
  int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
  return v < static_cast<int>(base) ? v : -1;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, and back.
constexpr int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March so that February and its leap day end the year: January 2001
  // falls in year 2000 here, at month index 10.
  y -= m <= 2;
  // Division rounds toward zero, so negative years are shifted first: y = -1 gives era -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // The days before month index mp are (153 * mp + 2) / 5: March 1 gives 0, January 1 gives (1530
  // + 2) / 5 = 306.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  // One leap day every 4 years and none every 100; the 400-year rule needs no term because yoe
  // stays below 400.
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the days in 400 Gregorian years; for 2001-01-01 the result is 31 * 365 + 8 leap days
  // = 11323.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
  int64_t year;
  unsigned month, day;
};

constexpr Civil civilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // The corrections remove leap days before dividing by 365, mirroring the 4-, 100- and 400-year
  // rules of daysFromCivil.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // Month indexes 10 and 11 are January and February, which belong to the next calendar year,
  // hence the year added when m <= 2.
  return {static_cast<int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

// 11323 days, so every interval here is 0 at 2001-01-01T00:00:00Z.
constexpr int64_t kDaysToReference = daysFromCivil(2001, 1, 1);
constexpr int64_t kSecondsPerDay = 86400;
// The years a <date> spells: 0001 to 9999.
constexpr double kFirstDate = static_cast<double>((daysFromCivil(1, 1, 1) - kDaysToReference) * kSecondsPerDay);
// The seconds from 2001-01-01 to 10000-01-01; that first second of 10000 is itself excluded.
constexpr double kPastLastDate = static_cast<double>((daysFromCivil(10000, 1, 1) - kDaysToReference) * kSecondsPerDay);

unsigned daysInMonth(int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // `month` must be 1 to 12; parseDate checks that before the call, by short-circuiting.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// `count` decimal digits at `at`, advancing it; false when they are not all there.
bool readDigits(std::string_view text, size_t& at, size_t count, unsigned& out) {
  // Written as a subtraction so that `at + count` cannot overflow; callers keep `at` no larger
  // than the size.
  if (text.size() - at < count) return false;
  out = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<unsigned>(c - '0');
  }
  at += count;
  return true;
}

// Reals too large or too small for a double read as infinity or zero, the way the C library
// rounds them; its decimal point is the C locale's whatever the process's locale is.
double readOutOfRange(const std::string& text) {
  // Made once, on first use; if newlocale fails, strtod falls back to the process's own locale.
  static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  return c ? strtod_l(text.c_str(), nullptr, c) : std::strtod(text.c_str(), nullptr);
}

// The digits of 1 - 0.`digits` (which are not all zero), without trailing zeros.
std::string complement(std::string_view digits) {
  while (!digits.empty() && digits.back() == '0') digits.remove_suffix(1);
  std::string out(digits);
  // Every digit but the last becomes 9 - d and the last 10 - d, which is 1 to 9 since trailing
  // zeros are gone: "25" gives "75", as 1 - 0.25 = 0.75.
  for (size_t i = 0; i + 1 < out.size(); ++i) out[i] = static_cast<char>('9' - (out[i] - '0'));
  if (!out.empty()) out.back() = static_cast<char>('0' + 10 - (out.back() - '0'));
  return out;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

// "0x" alone is not a prefix (the size must exceed 2), so it fails on 'x'. The magnitude is
// checked only against 2^64 - 1, whatever the sign.
std::optional<IntegerText> parseInteger(std::string_view text) {
  text = trimmed(text);
  IntegerText out;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    out.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  unsigned base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    const int d = digitValue(c, base);
    if (d < 0) return std::nullopt;
    // Checked before multiplying: 1844674407370955161 followed by 5 makes 2^64 - 1, while followed
    // by 6 it exceeds (2^64 - 1 - 6) / 10 and fails.
    if (out.magnitude > (UINT64_MAX - static_cast<uint64_t>(d)) / base) return std::nullopt;
    out.magnitude = out.magnitude * base + static_cast<uint64_t>(d);
  }
  return out;
}

std::optional<double> parseReal(std::string_view text) {
  text = trimmed(text);
  // from_chars takes no '+', so it is stripped here; "+-1" would then read as -1, so it is
  // refused.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Anything from_chars leaves unread, as in "1.5x", fails; a text it cannot start on leaves `end`
  // at the beginning and fails too.
  if (end != text.data() + text.size()) return std::nullopt;
  // from_chars leaves `value` untouched when out of range; strtod rounds instead, so "1e400" reads
  // as infinity.
  if (error == std::errc::result_out_of_range) return readOutOfRange(std::string(text));
  if (error != std::errc()) return std::nullopt;
  return value;
}

void appendReal(std::string& out, double value) {
  // NaN is spelled plainly, without the sign to_chars would write for a negative one; to_chars
  // with no format gives the shortest text that reads back as the same double, and 64 bytes exceed
  // the longest.
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

std::optional<double> parseDate(std::string_view text) {
  size_t at = 0;
  unsigned year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  if (!readDigits(text, at, 4, year)) return std::nullopt;
  auto part = [&](char separator, unsigned& field) {
    if (at < text.size() && text[at] == separator) {
      ++at;
      return readDigits(text, at, 2, field) ? 1 : -1;
    }
    return 0;
  };
  // The time's parts are optional, each only after the one before it.
  const std::pair<char, unsigned*> parts[] = {{'-', &month}, {'-', &day}, {'T', &hour}, {':', &minute}, {':', &second}};
  // How many of month, day, hour, minute and second were present; at least month and day are
  // required below.
  size_t read = 0;
  for (const auto& [separator, field] : parts) {
    const int got = part(separator, *field);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    ++read;
  }
  std::string_view fraction;
  // A fraction is read only after seconds: "2001-01-01T10:20.5Z" keeps the '.' and fails the 'Z'
  // check.
  if (read == 5 && at < text.size() && text[at] == '.') {
    const size_t start = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == start) return std::nullopt;
    fraction = text.substr(start, at - start);
  }
  // The text must end with exactly one 'Z' right after what was read: no offset, nothing after it.
  if (read < 2 || at + 1 != text.size() || text[at] != 'Z') return std::nullopt;
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59)
    return std::nullopt;
  // For 2001-01-02T00:00:01Z: (11324 - 11323) * 86400 + 1 = 86401.
  const int64_t seconds = (daysFromCivil(year, month, day) - kDaysToReference) * kSecondsPerDay + hour * 3600 +
                          minute * 60 + second;
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  if (fraction.empty()) return static_cast<double>(seconds);
  // The decimal the text spells, rounded once: a second before 2001 plus a fraction is the
  // negative number whose fraction is the complement.
  std::string decimal = seconds < 0 ? "-" + std::to_string(-seconds - 1) : std::to_string(seconds);
  decimal.push_back('.');
  decimal += seconds < 0 ? complement(fraction) : std::string(fraction);
  double value = 0;
  // One from_chars over the whole decimal rounds once, instead of adding a separately rounded
  // fraction.
  std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
  // A fraction close enough to 1 in the last second of 9999 rounds into the year 10000, which
  // could not be written again; it stays in that second.
  return value < kPastLastDate ? value : kPastLastDate - 1;
}

// Half-open, the range in which appendDate writes a four-digit year.
bool dateFits(double interval) { return interval >= kFirstDate && interval < kPastLastDate; }

void appendDate(std::string& out, double interval) {
  // Whole seconds, rounded down: other readers refuse or drop a fraction, and their writers
  // round down too (-0.5 s is the second before 2001).
  const auto whole = static_cast<int64_t>(std::floor(interval));
  // Division truncates toward zero, so -1 s first gives day 0 and -1 s; the correction makes it
  // day -1 at 86399 s, 23:59:59.
  int64_t days = whole / kSecondsPerDay, inDay = whole % kSecondsPerDay;
  if (inDay < 0) {
    inDay += kSecondsPerDay;
    --days;
  }
  // civilFromDays counts from 1970, so the reference date's days are added back.
  const Civil civil = civilFromDays(days + kDaysToReference);
  char text[20] = "0000-00-00T00:00:00";
  auto put = [&text](size_t at, size_t width, int64_t value) {
    // Fills `width` digits from the right; the template's zeros pad shorter values.
    for (size_t i = at + width; i-- > at; value /= 10) text[i] = static_cast<char>('0' + value % 10);
  };
  put(0, 4, civil.year);
  put(5, 2, civil.month);
  put(8, 2, civil.day);
  put(11, 2, inDay / 3600);
  put(14, 2, inDay / 60 % 60);
  put(17, 2, inDay % 60);
  out.append(text, 19);
  out.push_back('Z');
}

// Once any '=' is seen, only white space and more '=' may follow. Sextets left after the last
// group of 4: 2 make one byte from 12 bits, 3 make two from 18, and 1 cannot make a byte.
std::optional<std::vector<uint8_t>> parseBase64(std::string_view text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  uint32_t bits = 0;
  unsigned held = 0;  // sextets in `bits`
  bool padding = false;
  for (char c : text) {
    if (isXMLSpace(c)) continue;
    if (c == '=') {
      padding = true;
      continue;
    }
    const int v = base64Value(c);
    if (v < 0 || padding) return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    if (++held == 4) {
      out.push_back(static_cast<uint8_t>(bits >> 16));
      out.push_back(static_cast<uint8_t>(bits >> 8));
      out.push_back(static_cast<uint8_t>(bits));
      bits = 0;
      held = 0;
    }
  }
  if (held == 1) return std::nullopt;
  if (held == 2) out.push_back(static_cast<uint8_t>(bits >> 4));
  if (held == 3) {
    out.push_back(static_cast<uint8_t>(bits >> 10));
    out.push_back(static_cast<uint8_t>(bits >> 2));
  }
  return out;
}

void appendBase64(std::string& out, const uint8_t* bytes, size_t length) {
  // Each 3 bytes become 4 characters; a tail of 1 or 2 bytes is padded to 4 with '=', so the
  // single byte 0x4d gives "TQ==".
  out.reserve(out.size() + (length + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kBase64[(v >> shift) & 63]);
  }
  if (i < length) {
    const bool two = i + 1 < length;
    const uint32_t v = (uint32_t(bytes[i]) << 16) | (two ? uint32_t(bytes[i + 1]) << 8 : 0);
    out.push_back(kBase64[(v >> 18) & 63]);
    out.push_back(kBase64[(v >> 12) & 63]);
    out.push_back(two ? kBase64[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
}

}  // namespace fd::xml_plist
