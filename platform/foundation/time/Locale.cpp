/*
 * Wraps a locale identifier: each Locale keeps a canonical identifier string and an ICU locale
 * built from that string. The process-wide current locale and the preferred-language list live in
 * one mutex-guarded record. Each is either set explicitly or derived from the environment: LC_ALL,
 * then LANG, and LANGUAGE for the language list. Identifiers are canonicalized by running them
 * through ICU, splitting them into language, script, country, variant and keywords, and joining
 * them again. The locale form uses underscores and the language-tag form uses hyphens. POSIX names
 * lose their encoding and modifier suffixes, and "C", "POSIX" or an empty name become en_US_POSIX.
 */
#include "platform/foundation/time/Locale.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include <unicode/uloc.h>

namespace fd {

// Exposes localeIdentifier as a property and declares the copying and secure-coding protocols to
// the runtime.
RT_IMPLEMENT_PLATFORM(Locale) {
  c.property("localeIdentifier", &Locale::localeIdentifier);
  c.protocol("NSCopying");
  c.protocol("NSSecureCoding");
}

namespace {

// Shared by currentLocale, setCurrentLocale, preferredLanguages and setPreferredLanguages, each of
// which holds mutex for its whole body.
struct LocaleSettings {
  std::mutex mutex;
  Ref<Locale> current;
  std::vector<String> preferred;
};

LocaleSettings& settings() {
  // Allocated once and never deleted, so calls made while static objects are being destroyed at
  // exit still find a live record.
  static LocaleSettings& s = *new LocaleSettings();
  return s;
}

std::string envValue(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// The locale the environment names for messages and formats.
std::string environmentPOSIXName() {
  // LC_ALL wins over LANG; the first non-empty value is returned, and an empty string when neither
  // is set.
  for (const char* name : {"LC_ALL", "LANG"}) {
    std::string v = envValue(name);
    if (!v.empty()) return v;
  }
  return {};
}

struct Parts {
  std::string language, script, country, variant, keywords;
};

Parts partsOf(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  char buffer[ULOC_FULLNAME_CAPACITY] = {};
  // Text counts as a language tag only when it has hyphens and no underscores, as in "zh-Hant-TW";
  // "en_US" or "de" go straight to uloc_canonicalize.
  bool tagForm = text.find('-') != std::string::npos && text.find('_') == std::string::npos;
  if (tagForm) {
    int32_t parsed = 0;
    uloc_forLanguageTag(text.c_str(), buffer, sizeof buffer, &parsed, &status);
    // When ICU rejects the tag or consumes none of it, hyphens become underscores and the text is
    // canonicalized as a locale ID instead.
    if (U_FAILURE(status) || parsed <= 0) {
      status = U_ZERO_ERROR;
      std::string underscored = text;
      for (char& ch : underscored) {
        if (ch == '-') ch = '_';
      }
      uloc_canonicalize(underscored.c_str(), buffer, sizeof buffer, &status);
    }
  } else {
    uloc_canonicalize(text.c_str(), buffer, sizeof buffer, &status);
  }
  // A failed canonicalization yields all-empty parts, which both canonical...FromString methods
  // turn into an empty string.
  if (U_FAILURE(status)) return {};
  Parts p;
  // Each getter reads the canonicalized buffer; a getter that fails leaves only its own field
  // empty.
  auto field = [&](int32_t (*get)(const char*, char*, int32_t, UErrorCode*)) {
    char out[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode st = U_ZERO_ERROR;
    get(buffer, out, sizeof out, &st);
    return U_SUCCESS(st) ? std::string(out) : std::string();
  };
  p.language = field(uloc_getLanguage);
  p.script = field(uloc_getScript);
  p.country = field(uloc_getCountry);
  p.variant = field(uloc_getVariant);
  // The keywords keep their leading '@', so canonicalLocaleIdentifierFromString can append them as
  // they are.
  if (const char* at = std::strchr(buffer, '@')) p.keywords = at;
  return p;
}

}  // namespace

void Locale::init(const String& identifier) {
  // The canonical form joins the script with a hyphen ("zh-Hant_TW"), so the ICU copy below turns
  // hyphens into underscores before ICU reads it.
  identifier_ = canonicalLocaleIdentifierFromString(identifier);
  std::string icuName = identifier_.utf8();
  for (char& ch : icuName) {
    if (ch == '-') ch = '_';
  }
  icu_ = icu::Locale::createCanonical(icuName.c_str());
}

Ref<Locale> Locale::localeWithLocaleIdentifier(const String& identifier) { return rt::make<Locale>(identifier); }

String Locale::identifierFromPOSIXName(const String& name) {
  std::string s = name.utf8();
  // Drops the encoding, then the modifier: "en_US.UTF-8" gives "en_US", and "de_DE@euro" gives
  // "de_DE".
  if (auto dot = s.find('.'); dot != std::string::npos) s.erase(dot);
  if (auto at = s.find('@'); at != std::string::npos) s.erase(at);
  if (s.empty() || s == "C" || s == "POSIX") return "en_US_POSIX";
  return canonicalLocaleIdentifierFromString(String(s));
}

Ref<Locale> Locale::currentLocale() {
  auto& s = settings();
  std::lock_guard lock(s.mutex);
  // Built once from the environment on first use; later calls return that same object until
  // setCurrentLocale replaces it.
  if (!s.current) s.current = localeWithLocaleIdentifier(identifierFromPOSIXName(String(environmentPOSIXName())));
  return s.current;
}

void Locale::setCurrentLocale(Ref<Locale> locale) {
  auto& s = settings();
  std::lock_guard lock(s.mutex);
  // Passing null clears the cached locale, so the next currentLocale call reads the environment
  // again.
  s.current = std::move(locale);
}

std::vector<String> Locale::preferredLanguages() {
  auto& s = settings();
  std::lock_guard lock(s.mutex);
  // An explicitly set list is returned as it is; otherwise the list is rebuilt from the
  // environment on every call and is never cached.
  if (!s.preferred.empty()) return s.preferred;
  std::vector<String> out;
  auto add = [&](const std::string& posixName) {
    String id = identifierFromPOSIXName(String(posixName));
    // The POSIX locale becomes "en-US", and other names become hyphenated tags; empty tags and
    // repeats are dropped, and the first occurrence keeps its place.
    String tag = id == "en_US_POSIX" ? String("en-US") : canonicalLanguageIdentifierFromString(id);
    if (tag.isEmpty()) return;
    for (const auto& existing : out) {
      if (existing == tag) return;
    }
    out.push_back(tag);
  };
  std::string list = envValue("LANGUAGE");
  size_t start = 0;
  // LANGUAGE is a colon-separated list in priority order, and empty entries are skipped:
  // "fr_FR::de" yields "fr-FR" and then "de".
  while (start < list.size()) {
    size_t colon = list.find(':', start);
    if (colon == std::string::npos) colon = list.size();
    if (colon > start) add(list.substr(start, colon - start));
    start = colon + 1;
  }
  if (out.empty()) add(environmentPOSIXName());
  if (out.empty()) out.push_back("en-US");
  return out;
}

void Locale::setPreferredLanguages(std::vector<String> languages) {
  auto& s = settings();
  std::lock_guard lock(s.mutex);
  s.preferred = std::move(languages);
}

// Language, then "-script", "_country", "_variant", then keywords: "zh_Hant_TW" gives
// "zh-Hant_TW". A variant with no country takes a double underscore, as in "en__POSIX".
String Locale::canonicalLocaleIdentifierFromString(const String& string) {
  Parts p = partsOf(string.utf8());
  std::string out = p.language;
  if (!p.script.empty()) out += "-" + p.script;
  if (!p.country.empty()) out += "_" + p.country;
  if (!p.variant.empty()) out += (p.country.empty() ? "__" : "_") + p.variant;
  out += p.keywords;
  return String(out);
}

// The same parts all joined by hyphens, with the keywords dropped: "zh_Hant_TW" gives
// "zh-Hant-TW".
String Locale::canonicalLanguageIdentifierFromString(const String& string) {
  Parts p = partsOf(string.utf8());
  std::string out = p.language;
  if (!p.script.empty()) out += "-" + p.script;
  if (!p.country.empty()) out += "-" + p.country;
  if (!p.variant.empty()) out += "-" + p.variant;
  return String(out);
}

String Locale::languageCode() const { return String(icu_.getLanguage()); }
String Locale::countryCode() const { return String(icu_.getCountry()); }
String Locale::scriptCode() const { return String(icu_.getScript()); }
// An exact string comparison against the stored canonical identifier.
bool Locale::isPOSIX() const { return identifier_ == "en_US_POSIX"; }

String Locale::description() const {
  return String::format("<%@: %p> %@", className(), static_cast<const void*>(this), identifier_);
}

bool Locale::isEqual(const Object* other) const {
  auto* o = dynamic_cast<const Locale*>(other);
  // Two locales are equal when their canonical identifiers match; the ICU objects are not
  // compared.
  return o && o->identifier_ == identifier_;
}

}  // namespace fd
