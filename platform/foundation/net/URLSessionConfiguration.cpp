/*
 * Builds session configurations of three kinds, copies them and archives their settings. init
 * points a configuration at the shared cache and cookie jar, which the ephemeral factory then
 * replaces with private ones and the background factory keeps while recording its identifier.
 * copyConfiguration carries every field across. encodeWithCoder and initWithCoder round-trip only
 * the settings and headers under fixed keys. On reading, out-of-range kinds, policies and header
 * counts are rejected, and private storage is rebuilt for the ephemeral kind.
 */
#include "platform/foundation/net/URLSessionConfiguration.h"

#include "platform/foundation/net/HTTPCookieStorage.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/net/URLCache.h"

namespace fd {

// Declares copying and (secure) coding conformance, matching copy() and the coder methods below.
RT_IMPLEMENT_PLATFORM(URLSessionConfiguration) {
  c.protocol("NSCopying");
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

void URLSessionConfiguration::init() {
  // Default and background configurations keep these; ephemeral ones overwrite both after
  // construction.
  cache_ = URLCache::sharedURLCache();
  cookies_ = HTTPCookieStorage::sharedHTTPCookieStorage();
}

Ref<URLSessionConfiguration> URLSessionConfiguration::defaultSessionConfiguration() {
  return rt::make<URLSessionConfiguration>();
}

Ref<URLSessionConfiguration> URLSessionConfiguration::ephemeralSessionConfiguration() {
  auto c = rt::make<URLSessionConfiguration>();
  c->kind_ = Kind::Ephemeral;
  // This memory-only cache and private jar are built again identically in initWithCoder.
  c->cache_ = URLCache::create(4 << 20, 0, String());
  c->cookies_ = HTTPCookieStorage::create();
  return c;
}

Ref<URLSessionConfiguration> URLSessionConfiguration::backgroundSessionConfiguration(const String& identifier) {
  auto c = rt::make<URLSessionConfiguration>();
  c->kind_ = Kind::Background;
  c->identifier_ = identifier;
  return c;
}

Ref<URLSessionConfiguration> URLSessionConfiguration::copyConfiguration() const {
  auto c = rt::make<URLSessionConfiguration>();
  c->kind_ = kind_;
  c->identifier_ = identifier_;
  c->timeout_ = timeout_;
  c->resourceTimeout_ = resourceTimeout_;
  c->maximumResponseDataLength_ = maximumResponseDataLength_;
  c->cachePolicy_ = cachePolicy_;
  c->setCookies_ = setCookies_;
  c->cellular_ = cellular_;
  c->headers_ = headers_;
  // The cache and jar references are carried over rather than recreated, so an ephemeral copy
  // keeps using its original's storage.
  c->cache_ = cache_;
  c->cookies_ = cookies_;
  return c;
}

void URLSessionConfiguration::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeInteger(static_cast<int64_t>(kind_), "kind");
  // Written only when set, so a default or ephemeral archive has no identifier key.
  if (identifier_) coder.encodeObject(StringObject::create(*identifier_), "identifier");
  coder.encodeDouble(timeout_, "timeoutIntervalForRequest");
  coder.encodeDouble(resourceTimeout_, "timeoutIntervalForResource");
  coder.encodeInt64(maximumResponseDataLength_, "maximumResponseDataLength");
  coder.encodeInteger(static_cast<int64_t>(cachePolicy_), "requestCachePolicy");
  coder.encodeBool(setCookies_, "HTTPShouldSetCookies");
  coder.encodeBool(cellular_, "allowsCellularAccess");
  // Headers are flattened into numbered keys: the second pair becomes "header.1.name" and
  // "header.1.value", and the count tells the reader how many to expect.
  coder.encodeInteger(static_cast<int64_t>(headers_.size()), "headerCount");
  for (size_t i = 0; i < headers_.size(); ++i) {
    String n = String::format("header.%lld.", static_cast<long long>(i));
    coder.encodeObject(StringObject::create(headers_[i].first), n + String("name"));
    coder.encodeObject(StringObject::create(headers_[i].second), n + String("value"));
  }
}

bool URLSessionConfiguration::initWithCoder(KeyedUnarchiver& coder) {
  int64_t kind = coder.decodeInteger("kind");
  // Accepts only 0 to 2 (Default, Ephemeral, Background).
  if (kind < 0 || kind > static_cast<int64_t>(Kind::Background)) return false;
  kind_ = static_cast<Kind>(kind);
  if (auto id = coder.decodeObjectOfClass<StringObject>("identifier")) identifier_ = id->string();
  // A background configuration without an identifier is refused.
  if (kind_ == Kind::Background && !identifier_) return false;
  if (kind_ == Kind::Ephemeral) {
    cache_ = URLCache::create(4 << 20, 0, String());
    cookies_ = HTTPCookieStorage::create();
  }
  timeout_ = coder.decodeDouble("timeoutIntervalForRequest");
  // Absent keys leave the field defaults (seven days, the default length limit) in place.
  if (coder.containsValueForKey("timeoutIntervalForResource"))
    resourceTimeout_ = coder.decodeDouble("timeoutIntervalForResource");
  if (coder.containsValueForKey("maximumResponseDataLength"))
    maximumResponseDataLength_ = coder.decodeInt64("maximumResponseDataLength");
  int64_t policy = coder.decodeInteger("requestCachePolicy");
  if (policy < 0 || policy > static_cast<int64_t>(URLRequestCachePolicy::ReloadRevalidatingCacheData)) return false;
  cachePolicy_ = static_cast<URLRequestCachePolicy>(policy);
  setCookies_ = coder.decodeBool("HTTPShouldSetCookies");
  cellular_ = coder.decodeBool("allowsCellularAccess");
  int64_t count = coder.decodeInteger("headerCount");
  // The count is capped at 10000 before any header is read, so an archive cannot drive an
  // unbounded loop.
  if (count < 0 || count > 10000) return false;
  // Clearing first makes the decoded list replace, not extend, whatever headers were already set.
  headers_.clear();
  for (int64_t i = 0; i < count; ++i) {
    String n = String::format("header.%lld.", static_cast<long long>(i));
    auto name = coder.decodeObjectOfClass<StringObject>(n + String("name"));
    auto value = coder.decodeObjectOfClass<StringObject>(n + String("value"));
    // Both halves of each numbered pair must be present strings, or the whole decode fails.
    if (!name || !value) return false;
    headers_.emplace_back(name->string(), value->string());
  }
  return true;
}

}  // namespace fd
