/*
 * Implements the request value object and its mutable subclass: construction, header lookup,
 * equality, keyed archiving and copying. Headers are kept as an ordered list of name and value
 * pairs, matched by name without regard to case, and the mutable setters replace the first match
 * instead of appending another. Archiving writes each field under a fixed key and the header list
 * under the "header" prefix; decoding rejects an out-of-range cache policy, header count or
 * service type, and a missing method. copy, mutableCopy and the mutable copy all fill a new object
 * through copyFrom.
 */
#include "platform/foundation/net/URLRequest.h"

#include <algorithm>
#include <string_view>

#include "platform/foundation/values/Data.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/net/URL.h"

namespace fd {

RT_IMPLEMENT_PLATFORM(URLRequest) {
  c.property("URL", &URLRequest::URL);
  c.property("HTTPMethod", &URLRequest::HTTPMethod);
  c.property("timeoutInterval", &URLRequest::timeoutInterval);
  c.property("HTTPShouldHandleCookies", &URLRequest::HTTPShouldHandleCookies);
  c.protocol("NSCopying");
  c.protocol("NSMutableCopying");
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

RT_IMPLEMENT_PLATFORM(MutableURLRequest) {}

void URLRequest::init(Ref<fd::URL> url, URLRequestCachePolicy policy, double timeout) {
  url_ = std::move(url);
  cachePolicy_ = policy;
  timeout_ = timeout;
}

Ref<URLRequest> URLRequest::requestWithURL(Ref<fd::URL> url) { return rt::make<URLRequest>(std::move(url)); }

Ref<URLRequest> URLRequest::requestWithURL(Ref<fd::URL> url, URLRequestCachePolicy policy, double timeout) {
  return rt::make<URLRequest>(std::move(url), policy, timeout);
}

// The list's order is lost in the dictionary, and a request without headers answers null rather
// than an empty dictionary.
Ref<Dictionary> URLRequest::allHTTPHeaderFields() const {
  if (headers_.empty()) return nullptr;
  auto d = MutableDictionary::create();
  for (auto& [k, v] : headers_) d->setObjectForKey(box(v), k);
  return d;
}

// A linear scan where the first match wins, so asking for "content-type" finds a stored
// "Content-Type" and returns its value.
std::optional<String> URLRequest::valueForHTTPHeaderField(const String& field) const {
  for (auto& [k, v] : headers_)
    if (k.caseInsensitiveCompare(field) == rt::Ordering::Same) return v;
  return std::nullopt;
}

String URLRequest::description() const {
  return String::format("<%@: %p> { URL: %@ }", className(), static_cast<const void*>(this),
                        url_ ? url_->absoluteString() : String("(null)"));
}

// mainDocumentURL_, pipelining_, cellular_ and serviceType_ take no part in equality, and body
// streams count as equal only when they are the same pointer.
bool URLRequest::isEqual(const Object* other) const {
  auto* o = dynamic_cast<const URLRequest*>(other);
  if (!o) return false;
  if (o == this) return true;
  return rt::equalObjects(url_.get(), o->url_.get()) && method_ == o->method_ && headers_ == o->headers_ &&
         rt::equalObjects(body_.get(), o->body_.get()) && bodyStream_ == o->bodyStream_ &&
         cachePolicy_ == o->cachePolicy_ && timeout_ == o->timeout_ && handleCookies_ == o->handleCookies_;
}

// Only the URL feeds the hash, so requests differing just in method or headers share a hash.
size_t URLRequest::hash() const { return url_ ? url_->hash() : 0; }

// With the prefix "header" and two entries the keys are "headerCount", "header.0.name",
// "header.0.value", "header.1.name" and "header.1.value".
void encodeHeaderList(KeyedArchiver& coder, const HTTPHeaderList& headers, const String& prefix) {
  coder.encodeInteger(static_cast<int64_t>(headers.size()), prefix + String("Count"));
  for (size_t i = 0; i < headers.size(); ++i) {
    String n = prefix + String::format(".%lld.", static_cast<long long>(i));
    coder.encodeObject(StringObject::create(headers[i].first), n + String("name"));
    coder.encodeObject(StringObject::create(headers[i].second), n + String("value"));
  }
}

// A negative count or one above 10000 fails before the list is touched; a missing name or value
// fails later, leaving the entries decoded so far in the list.
bool decodeHeaderList(KeyedUnarchiver& coder, HTTPHeaderList& headers, const String& prefix) {
  int64_t count = coder.decodeInteger(prefix + String("Count"));
  if (count < 0 || count > 10000) return false;
  headers.clear();
  for (int64_t i = 0; i < count; ++i) {
    String n = prefix + String::format(".%lld.", static_cast<long long>(i));
    auto name = coder.decodeObjectOfClass<StringObject>(n + String("name"));
    auto value = coder.decodeObjectOfClass<StringObject>(n + String("value"));
    if (!name || !value) return false;
    headers.emplace_back(name->string(), value->string());
  }
  return true;
}

// bodyStream_ is not archived, so initWithCoder always restores a request without a stream.
void URLRequest::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeObject(url_, "URL");
  coder.encodeObject(mainDocumentURL_, "mainDocumentURL");
  coder.encodeInteger(static_cast<int64_t>(cachePolicy_), "cachePolicy");
  coder.encodeDouble(timeout_, "timeoutInterval");
  coder.encodeObject(StringObject::create(method_), "HTTPMethod");
  encodeHeaderList(coder, headers_, "header");
  coder.encodeObject(body_, "HTTPBody");
  coder.encodeBool(handleCookies_, "HTTPShouldHandleCookies");
  coder.encodeBool(pipelining_, "HTTPShouldUsePipelining");
  coder.encodeBool(cellular_, "allowsCellularAccess");
  coder.encodeInteger(static_cast<int64_t>(serviceType_), "networkServiceType");
}

// Each early false leaves the fields assigned before it already overwritten.
bool URLRequest::initWithCoder(KeyedUnarchiver& coder) {
  url_ = coder.decodeObjectOfClass<fd::URL>("URL");
  mainDocumentURL_ = coder.decodeObjectOfClass<fd::URL>("mainDocumentURL");
  int64_t policy = coder.decodeInteger("cachePolicy");
  // Accepts 0 up to ReloadRevalidatingCacheData inclusive.
  if (policy < 0 || policy > static_cast<int64_t>(URLRequestCachePolicy::ReloadRevalidatingCacheData)) return false;
  cachePolicy_ = static_cast<URLRequestCachePolicy>(policy);
  timeout_ = coder.decodeDouble("timeoutInterval");
  auto method = coder.decodeObjectOfClass<StringObject>("HTTPMethod");
  if (!method) return false;
  method_ = method->string();
  if (!decodeHeaderList(coder, headers_, "header")) return false;
  body_ = coder.decodeObjectOfClass<Data>("HTTPBody");
  bodyStream_ = nullptr;
  handleCookies_ = coder.decodeBool("HTTPShouldHandleCookies");
  pipelining_ = coder.decodeBool("HTTPShouldUsePipelining");
  cellular_ = coder.decodeBool("allowsCellularAccess");
  int64_t service = coder.decodeInteger("networkServiceType");
  // Any integer not named in these cases falls through to the final false.
  switch (static_cast<URLRequestNetworkServiceType>(service)) {
    case URLRequestNetworkServiceType::Default:
    case URLRequestNetworkServiceType::VoIP:
    case URLRequestNetworkServiceType::Video:
    case URLRequestNetworkServiceType::Background:
    case URLRequestNetworkServiceType::Voice:
    case URLRequestNetworkServiceType::ResponsiveData:
    case URLRequestNetworkServiceType::CallSignaling:
      serviceType_ = static_cast<URLRequestNetworkServiceType>(service);
      return true;
  }
  return false;
}

// The members are assigned, so copies share the same URL, body and stream objects.
void URLRequest::copyFrom(const URLRequest& o) {
  url_ = o.url_;
  cachePolicy_ = o.cachePolicy_;
  timeout_ = o.timeout_;
  mainDocumentURL_ = o.mainDocumentURL_;
  method_ = o.method_;
  headers_ = o.headers_;
  body_ = o.body_;
  bodyStream_ = o.bodyStream_;
  handleCookies_ = o.handleCookies_;
  pipelining_ = o.pipelining_;
  cellular_ = o.cellular_;
  serviceType_ = o.serviceType_;
}

Id URLRequest::copy() const {
  // Immutable: a copy may be this very object.
  if (typeid(*this) == typeid(URLRequest)) return std::const_pointer_cast<Object>(self());
  // Reached only by a subclass that does not override copy; it gets a new plain URLRequest, not
  // its own type.
  auto r = rt::make<URLRequest>();
  r->copyFrom(*this);
  return r;
}

Id URLRequest::mutableCopy() const {
  auto r = rt::make<MutableURLRequest>();
  r->copyFrom(*this);
  return r;
}

// Answers a new immutable request, since returning itself would let later changes show through the
// copy.
Id MutableURLRequest::copy() const {
  auto r = rt::make<URLRequest>();
  r->copyFrom(*this);
  return r;
}

Ref<MutableURLRequest> MutableURLRequest::requestWithURL(Ref<fd::URL> url) {
  return rt::make<MutableURLRequest>(std::move(url));
}

Ref<MutableURLRequest> MutableURLRequest::requestWithURL(Ref<fd::URL> url, URLRequestCachePolicy policy,
                                                         double timeout) {
  return rt::make<MutableURLRequest>(std::move(url), policy, timeout);
}

// A null value removes only the first matching entry. A replacement stays at the old position but
// takes the new spelling: setting "x-id" over "X-Id" stores "x-id".
void MutableURLRequest::setValueForHTTPHeaderField(const std::optional<String>& value, const String& field) {
  auto it = std::find_if(headers_.begin(), headers_.end(),
                         [&](auto& h) { return h.first.caseInsensitiveCompare(field) == rt::Ordering::Same; });
  if (!value) {
    if (it != headers_.end()) headers_.erase(it);
    return;
  }
  if (it != headers_.end()) *it = {field, *value};
  else headers_.emplace_back(field, *value);
}

// Appends to an existing value with a comma, so "a" then "b" gives "a, b".
void MutableURLRequest::addValueForHTTPHeaderField(const String& value, const String& field) {
  auto existing = valueForHTTPHeaderField(field);
  setValueForHTTPHeaderField(existing ? *existing + ", " + value : value, field);
}

// Going through the setter merges names equal apart from case: the later value overwrites the
// earlier one at the earlier position.
void MutableURLRequest::setAllHTTPHeaderFields(HTTPHeaderList fields) {
  headers_.clear();
  for (auto& [k, v] : fields) setValueForHTTPHeaderField(v, k);
}

// A null dictionary leaves no headers; entries whose key or value does not read as a string are
// skipped.
void MutableURLRequest::setAllHTTPHeaderFields(const Ref<Dictionary>& fields) {
  headers_.clear();
  if (!fields) return;
  const Dictionary::KeysAndValues entries = fields->keysAndValues();
  for (auto key = entries.keys.begin(); key != entries.keys.end(); ++key) {
    String k, v;
    if (rt::Value::ofObject(*key).get(k) && rt::Value::ofObject(entries.valueAt(key)).get(v))
      setValueForHTTPHeaderField(v, k);
  }
}

// The body is copied, so later changes to the caller's data do not reach the request; setting a
// body drops any stream, and setHTTPBodyStream drops the body, so at most one is set.
void MutableURLRequest::setHTTPBody(Ref<Data> body) {
  body_ = body ? rt::as<Data>(body->copy()) : nullptr;
  bodyStream_ = nullptr;
}

void MutableURLRequest::setHTTPBodyStream(Ref<InputStream> stream) {
  bodyStream_ = std::move(stream);
  body_ = nullptr;
}

// Carriage return, line feed or NUL in a value makes it false, since those could end the header
// line early.
bool isValidHeaderValue(const String& value) {
  for (size_t i = 0; i < value.length(); ++i) {
    char16_t c = value.characterAtIndex(i);
    if (c == '\r' || c == '\n' || c == 0) return false;
  }
  return true;
}

// A name must be non-empty printable ASCII from 33 to 126, and none of the listed separator
// characters.
bool isValidHeaderName(const String& name) {
  if (name.isEmpty()) return false;
  for (size_t i = 0; i < name.length(); ++i) {
    char16_t c = name.characterAtIndex(i);
    if (c <= 32 || c >= 127) return false;
    if (std::u16string_view(u"()<>@,;:\\\"/[]?={}").find(c) != std::u16string_view::npos) return false;
  }
  return true;
}

}  // namespace fd
