/*
 * Holds a process-wide factory that turns a certificate chain and a host into a server trust
 * object, and builds the protection spaces and challenges that connections hand to their
 * delegates. setServerTrustFactory and makeServerTrust share one mutex around the factory. A
 * server challenge's space takes its method, port and realm from the request URL and the
 * WWW-Authenticate text.
 */
#include "platform/foundation/net/URLAuthenticationChallenge.h"

#include <mutex>

#include "platform/foundation/values/Data.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/net/URLResponse.h"

namespace fd {

RT_IMPLEMENT_PLATFORM(URLProtectionSpace) {}
RT_IMPLEMENT_PLATFORM(URLAuthenticationChallenge) {}

namespace {
std::mutex& factoryMutex() {
  static std::mutex m;
  return m;
}
ServerTrustFactory& factorySlot() {
  // Allocated and never destroyed, so a call made while statics are torn down at exit still finds
  // a live slot.
  static ServerTrustFactory& f = *new ServerTrustFactory();
  return f;
}
}  // namespace

void setServerTrustFactory(ServerTrustFactory factory) {
  std::lock_guard lock(factoryMutex());
  factorySlot() = std::move(factory);
}

Id makeServerTrust(const std::vector<Ref<Data>>& chain, const String& host) {
  ServerTrustFactory f;
  {
    std::lock_guard lock(factoryMutex());
    // The factory is copied out under the lock and called after the lock is released, so a slow
    // factory does not hold up setServerTrustFactory; with no factory set the result is null.
    f = factorySlot();
  }
  return f ? f(chain, host) : nullptr;
}

namespace {
// The realm of a "WWW-Authenticate" challenge, quoted or bare.
std::optional<String> realmOf(const String& challenge) {
  // Example: `Basic realm="Site A", charset=x` gives Site A; a bare `realm=abc, x` gives abc; an
  // opening quote with no closing one gives the rest of the text.
  std::string s = challenge.utf8();
  size_t at = s.find("realm=");
  if (at == std::string::npos) return std::nullopt;
  at += 6;
  if (at < s.size() && s[at] == '"') {
    size_t end = s.find('"', at + 1);
    return String(s.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1).c_str());
  }
  size_t end = s.find_first_of(", ", at);
  return String(s.substr(at, end == std::string::npos ? std::string::npos : end - at).c_str());
}
}  // namespace

Ref<URLProtectionSpace> URLProtectionSpace::forServerChallenge(const Ref<URL>& url, const String& wwwAuthenticate) {
  String lower = wwwAuthenticate.lowercaseString();
  // Matched on the lowercased text, so "Basic ..." and "BASIC ..." both give HTTP Basic; any other
  // scheme gives the default method.
  const char* method = lower.hasPrefix("basic")    ? NSURLAuthenticationMethodHTTPBasic
                       : lower.hasPrefix("digest") ? NSURLAuthenticationMethodHTTPDigest
                                                   : NSURLAuthenticationMethodDefault;
  String scheme = url->scheme().lowercaseString();
  // With no port in the URL, https gets 443 and every other scheme gets 80.
  return rt::make<URLProtectionSpace>(url->host().value_or(String()), url->port().value_or(scheme == "https" ? 443 : 80),
                                      scheme, realmOf(wwwAuthenticate), String(method));
}

void URLProtectionSpace::init(String host, int64_t port, String protocol, std::optional<String> realm, String method) {
  host_ = std::move(host);
  port_ = port;
  protocol_ = std::move(protocol);
  realm_ = std::move(realm);
  method_ = std::move(method);
}

void URLAuthenticationChallenge::init(Ref<URLProtectionSpace> space, int64_t previousFailureCount,
                                      Ref<URLResponse> failureResponse,
                                      std::weak_ptr<URLAuthenticationChallengeSender> sender) {
  space_ = std::move(space);
  failures_ = previousFailureCount;
  failureResponse_ = std::move(failureResponse);
  sender_ = std::move(sender);
}

}  // namespace fd
