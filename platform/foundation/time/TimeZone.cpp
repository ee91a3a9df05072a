/*
 * Named time zones backed by ICU. Each TimeZone holds a name and an ICU zone. A "GMT"/"UTC" offset
 * name becomes a fixed-offset SimpleTimeZone, and any other name must resolve to an ICU zone other
 * than Etc/Unknown. The process default zone is cached under a mutex. It comes from TZ, then the
 * target of the /etc/localtime symlink, then the first line of /etc/timezone, and finally "UTC".
 * Offset and daylight queries floor the time to whole seconds and add ICU's raw and daylight
 * offsets. Abbreviations come from ICU's English zone names, with a localized-GMT or plain
 * "GMT+hhmm" fallback.
 */
#include "platform/foundation/time/TimeZone.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <unicode/simpletz.h>
#include <unicode/tzfmt.h>
#include <unicode/tznames.h>

#include "platform/foundation/time/Date.h"
#include "platform/foundation/text/IcuText.h"

namespace fd {

// Exposes name as a property and declares the copying and secure-coding protocols.
RT_IMPLEMENT_PLATFORM(TimeZone) {
  c.property("name", &TimeZone::name);
  c.protocol("NSCopying");
  c.protocol("NSSecureCoding");
}

namespace {

// Eighteen hours in seconds; init and timeZoneForSecondsFromGMT refuse any offset outside plus or
// minus this.
constexpr int64_t kMaxOffset = 18 * 3600;

struct ZoneSettings {
  std::mutex mutex;
  Ref<TimeZone> zone;
};

ZoneSettings& zoneSettings() {
  // Allocated once and never deleted, so the default zone stays reachable during exit.
  static ZoneSettings& s = *new ZoneSettings();
  return s;
}

// "GMT+0800" for an offset in seconds, "GMT" for zero.
String offsetName(int64_t seconds) {
  if (seconds == 0) return "GMT";
  int64_t a = seconds < 0 ? -seconds : seconds;
  // The sign is taken before the absolute value is split: -19800 gives a=19800, 5 hours and 30
  // minutes, so "GMT-0530".
  String out = String::format("GMT%c%02lld%02lld", seconds < 0 ? '-' : '+', a / 3600, (a % 3600) / 60);
  // Seconds are appended only when they are not zero: 3661 gives "GMT+010101".
  if (a % 60) out += String::format("%02lld", a % 60);
  return out;
}

// Offsets written as "GMT+8", "GMT+0800", "GMT-05:30", "UTC+1"; nullopt for other names.
std::optional<int64_t> parseOffsetName(const std::string& s) {
  size_t i;
  if (s.rfind("GMT", 0) == 0 || s.rfind("UTC", 0) == 0) i = 3;
  else return std::nullopt;
  // A bare "GMT" or "UTC" means an offset of zero.
  if (i == s.size()) return 0;
  if (s[i] != '+' && s[i] != '-') return std::nullopt;
  int sign = s[i] == '-' ? -1 : 1;
  std::string digits;
  for (size_t k = i + 1; k < s.size(); ++k) {
    // Colons are ignored wherever they fall, so "GMT-05:30" collects the digits "0530".
    if (s[k] == ':') continue;
    if (s[k] < '0' || s[k] > '9') return std::nullopt;
    digits += s[k];
  }
  int64_t h = 0, m = 0;
  // One or two digits are hours; with three or four, the last two are minutes: "GMT+830" gives
  // h=8, m=30, so 30600 seconds.
  if (digits.size() == 1 || digits.size() == 2) {
    h = std::stoll(digits);
  } else if (digits.size() == 3 || digits.size() == 4) {
    h = std::stoll(digits.substr(0, digits.size() - 2));
    m = std::stoll(digits.substr(digits.size() - 2));
  } else {
    return std::nullopt;
  }
  // Only the minutes are range-checked here; the callers apply kMaxOffset to the total.
  if (m >= 60) return std::nullopt;
  return sign * (h * 3600 + m * 60);
}

bool isKnownZone(const std::string& name) {
  if (name.empty()) return false;
  if (parseOffsetName(name)) return true;
  // ICU answers an unknown ID with a zone whose ID is Etc/Unknown, and that ID is tested below.
  std::unique_ptr<icu::TimeZone> z(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
  icu::UnicodeString id;
  z->getID(id);
  return id != icu::UnicodeString(u"Etc/Unknown");
}

std::string zoneFromPath(const std::string& path) {
  auto at = path.find("zoneinfo/");
  // Keeps what follows "zoneinfo/": "/usr/share/zoneinfo/Europe/Paris" gives "Europe/Paris". With
  // no match the result is empty, which isKnownZone rejects.
  return at == std::string::npos ? std::string() : path.substr(at + 9);
}

double nowSince1970() { return currentTime(); }

}  // namespace

bool TimeZone::init(const String& name) {
  std::string n = name.utf8();
  if (auto offset = parseOffsetName(n)) {
    // A false return reports that the name cannot make a zone.
    if (*offset < -kMaxOffset || *offset > kMaxOffset) return false;
    bool plainGMT = n == "GMT" || n == "UTC";
    // A bare "GMT" or "UTC" keeps its spelling; other offsets are normalized, so "UTC+1" becomes
    // "GMT+0100".
    name_ = plainGMT ? name : offsetName(*offset);
    // SimpleTimeZone takes its offset in milliseconds.
    zone_ = std::make_unique<icu::SimpleTimeZone>(static_cast<int32_t>(*offset * 1000), icutext::copy(name_));
    return true;
  }
  std::unique_ptr<icu::TimeZone> z(icu::TimeZone::createTimeZone(icutext::copy(name)));
  icu::UnicodeString id;
  z->getID(id);
  // Empty names are refused even if ICU resolved them.
  if (id == icu::UnicodeString(u"Etc/Unknown") || name.isEmpty()) return false;
  name_ = name;
  zone_ = std::move(z);
  return true;
}

Ref<TimeZone> TimeZone::timeZoneWithName(const String& name) { return rt::make<TimeZone>(name); }

Ref<TimeZone> TimeZone::timeZoneForSecondsFromGMT(int64_t seconds) {
  if (seconds < -kMaxOffset || seconds > kMaxOffset) return nullptr;
  return rt::make<TimeZone>(offsetName(seconds));
}

String TimeZone::environmentTimeZoneName() {
  if (const char* tz = std::getenv("TZ"); tz && *tz) {
    std::string s = tz;
    // The POSIX leading ':' is stripped, an absolute path is cut down to the zone ID, and an
    // unknown value falls through to the next source.
    if (s[0] == ':') s.erase(0, 1);
    if (s.find('/') == 0) s = zoneFromPath(s);
    if (isKnownZone(s)) return String(s);
  }
  std::error_code ec;
  auto target = std::filesystem::read_symlink("/etc/localtime", ec);
  if (!ec) {
    std::string s = zoneFromPath(target.string());
    if (isKnownZone(s)) return String(s);
  }
  std::ifstream in("/etc/timezone");
  std::string line;
  if (in && std::getline(in, line) && isKnownZone(line)) return String(line);
  return "UTC";
}

Ref<TimeZone> TimeZone::defaultTimeZone() {
  auto& s = zoneSettings();
  std::lock_guard lock(s.mutex);
  // Resolved only on first use or after a null was set; if the environment's name still fails,
  // "UTC" is used.
  if (!s.zone) {
    s.zone = timeZoneWithName(environmentTimeZoneName());
    if (!s.zone) s.zone = timeZoneWithName("UTC");
  }
  return s.zone;
}

void TimeZone::setDefaultTimeZone(Ref<TimeZone> zone) {
  auto& s = zoneSettings();
  std::lock_guard lock(s.mutex);
  // A null zone clears the cache, so the next defaultTimeZone call resolves the environment again.
  s.zone = std::move(zone);
}

int64_t TimeZone::secondsFromGMTForTimeInterval(double secondsSince1970) const {
  UErrorCode status = U_ZERO_ERROR;
  int32_t raw = 0, dst = 0;
  // The time is floored to a whole second and passed in milliseconds; false tells ICU the time is
  // UTC, not local.
  zone_->getOffset(std::floor(secondsSince1970) * 1000.0, false, raw, dst, status);
  if (U_FAILURE(status)) return 0;
  // Raw and daylight offsets are summed before converting: -18000000 plus 3600000 ms gives -14400
  // seconds.
  return (static_cast<int64_t>(raw) + dst) / 1000;
}

int64_t TimeZone::secondsFromGMT() const { return secondsFromGMTForTimeInterval(nowSince1970()); }

int64_t TimeZone::secondsFromGMTForDate(const Ref<Date>& date) const {
  return secondsFromGMTForTimeInterval(date ? date->timeIntervalSince1970() : nowSince1970());
}

bool TimeZone::isDaylightSavingTimeForDate(const Ref<Date>& date) const {
  UErrorCode status = U_ZERO_ERROR;
  int32_t raw = 0, dst = 0;
  double t = date ? date->timeIntervalSince1970() : nowSince1970();
  zone_->getOffset(std::floor(t) * 1000.0, false, raw, dst, status);
  // A failed lookup counts as standard time.
  return U_SUCCESS(status) && dst != 0;
}

String TimeZone::abbreviationAt(double secondsSince1970) const {
  if (name_ == "GMT" || name_ == "UTC") return name_;
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale en("en_US");
  UDate when = std::floor(secondsSince1970) * 1000.0;
  std::unique_ptr<icu::TimeZoneNames> names(icu::TimeZoneNames::createInstance(en, status));
  // Zones named by an offset skip the name lookup and go straight to the offset format below.
  if (U_SUCCESS(status) && !name_.hasPrefix("GMT")) {
    int32_t raw = 0, dst = 0;
    zone_->getOffset(when, false, raw, dst, status);
    icu::UnicodeString canonical, out;
    icu::TimeZone::getCanonicalID(icutext::copy(name_), canonical, status);
    if (U_SUCCESS(status)) {
      // Chooses the short daylight or standard name according to whether a daylight offset applies
      // at that instant.
      names->getDisplayName(canonical, dst ? UTZNM_SHORT_DAYLIGHT : UTZNM_SHORT_STANDARD, when, out);
      if (!out.isBogus() && !out.isEmpty()) return icutext::toString(out);
    }
  }
  status = U_ZERO_ERROR;
  std::unique_ptr<icu::TimeZoneFormat> fmt(icu::TimeZoneFormat::createInstance(en, status));
  // Without a formatter, the result is this file's own "GMT+hhmm" form.
  if (U_FAILURE(status)) return offsetName(secondsFromGMTForTimeInterval(secondsSince1970));
  icu::UnicodeString out;
  int32_t offsetMillis = static_cast<int32_t>(secondsFromGMTForTimeInterval(secondsSince1970) * 1000);
  fmt->formatOffsetShortLocalizedGMT(offsetMillis, out, status);
  return U_SUCCESS(status) ? icutext::toString(out) : offsetName(offsetMillis / 1000);
}

String TimeZone::abbreviation() const { return abbreviationAt(nowSince1970()); }

String TimeZone::abbreviationForDate(const Ref<Date>& date) const {
  return abbreviationAt(date ? date->timeIntervalSince1970() : nowSince1970());
}

String TimeZone::description() const {
  // The abbreviation and offset are those in effect at the current time.
  return String::format("%@ (%@) offset %lld", name_, abbreviation(), secondsFromGMT());
}

bool TimeZone::isEqual(const Object* other) const {
  auto* o = dynamic_cast<const TimeZone*>(other);
  // Two zones are equal when their names match, so "UTC" and "GMT" are different zones.
  return o && o->name_ == name_;
}

}  // namespace fd
