/*
 * Holds an error's domain, integer code and user-info dictionary, registers them with the runtime
 * as properties, and derives readable text from well-known user-info keys. Equality compares all
 * three parts. Hashing uses only the domain and the code, so errors that compare equal always hash
 * alike.
 */
#include "platform/foundation/Error.h"

#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/text/StringObject.h"

namespace fd {

RT_IMPLEMENT_PLATFORM(Error) {
  c.protocol("NSCopying");
  c.protocol("NSSecureCoding");
  c.property("domain", &Error::domain);
  c.property("code", &Error::code);
  c.property("userInfo", &Error::userInfo);
  c.property("localizedDescription", &Error::localizedDescription);
}

void Error::init(String domain, int64_t code, Ref<Dictionary> userInfo) {
  domain_ = std::move(domain);
  code_ = code;
  // A null userInfo becomes an empty dictionary, so after init userInfo_ is set; the lookups below
  // still test it before use.
  userInfo_ = userInfo ? rt::as<Dictionary>(userInfo->copy()) : Dictionary::create();
}

Ref<Error> Error::create(String domain, int64_t code, Ref<Dictionary> userInfo) {
  return rt::make<Error>(std::move(domain), code, std::move(userInfo));
}

Ref<Error> Error::withDescription(String domain, int64_t code, const String& description) {
  return create(std::move(domain), code, Dictionary::withStrings({{NSLocalizedDescriptionKey, box(description)}}));
}

// Returns nothing when the key is absent; a value that stringValue can read comes back as that
// string, and any other object comes back as its description().
std::optional<String> Error::stringForKey(const char* key) const {
  Id v = userInfo_ ? userInfo_->objectForKey(String(key)) : nullptr;
  if (!v) return std::nullopt;
  if (auto s = stringValue(v)) return s;
  return v->description();
}

String Error::localizedDescription() const {
  if (auto d = stringForKey(NSLocalizedDescriptionKey)) return *d;
  // With no description key, the text is built from the domain and code; for example, domain "D"
  // and code 4 give "The operation couldn’t be completed. (D error 4.)".
  return String::format("The operation couldn’t be completed. (%@ error %lld.)", domain_, static_cast<long long>(code_));
}

std::optional<String> Error::localizedFailureReason() const { return stringForKey(NSLocalizedFailureReasonErrorKey); }

std::optional<String> Error::localizedRecoverySuggestion() const {
  return stringForKey(NSLocalizedRecoverySuggestionErrorKey);
}

Ref<Error> Error::underlyingError() const {
  return userInfo_ ? rt::as<Error>(userInfo_->objectForKey(String(NSUnderlyingErrorKey))) : nullptr;
}

String Error::description() const {
  // A missing description prints as "(null)"; the UserInfo part is added only when the dictionary
  // has entries, as key=value pairs in the order keysAndValues returns them.
  String out = String::format("Error Domain=%@ Code=%lld \"%@\"", domain_, static_cast<long long>(code_),
                              stringForKey(NSLocalizedDescriptionKey).value_or("(null)"));
  if (!userInfo_) return out;
  const Dictionary::KeysAndValues entries = userInfo_->keysAndValues();
  if (entries.size()) {
    out.append(" UserInfo={");
    for (auto key = entries.keys.begin(); key != entries.keys.end(); ++key) {
      if (key != entries.keys.begin()) out.append(", ");
      out.append((*key)->description());
      out.append("=");
      out.append(entries.valueAt(key)->description());
    }
    out.append("}");
  }
  return out;
}

bool Error::isEqual(const Object* other) const {
  if (other == this) return true;
  auto* e = dynamic_cast<const Error*>(other);
  return e && e->code_ == code_ && e->domain_ == domain_ && rt::equalObjects(e->userInfo_.get(), userInfo_.get());
}

// userInfo is left out of the hash, so two errors that differ only in userInfo share a hash but
// are not equal.
size_t Error::hash() const { return domain_.hash() ^ static_cast<size_t>(code_); }

// Copying hands back this same object rather than a new one.
Id Error::copy() const { return std::const_pointer_cast<Object>(self()); }

}  // namespace fd
