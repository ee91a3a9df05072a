/*
 * Turns an HTTP response and its body bytes into a result object. The base serializer checks the
 * status code and MIME type against its acceptable sets. The JSON, XML-parser and property-list
 * subclasses call shouldDecode, which runs that check, before they decode. Validation and parse
 * failures are chained with NKErrorAttachingUnderlying, so one error out-parameter can carry
 * several failures with the latest on top. The compound serializer tries a list of serializers in
 * order and returns the first non-null object. Each class archives its settings under fixed keys,
 * and each subclass restores the base fields first in initWithCoder.
 */
#include "net/http/NKURLResponseSerialization.h"

#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/IndexSet.h"
#include "platform/foundation/serialization/JSONSerialization.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/values/Null.h"
#include "platform/foundation/values/Number.h"
#include "platform/foundation/serialization/PropertyListSerialization.h"
#include "platform/foundation/values/Set.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/net/URLError.h"
#include "platform/foundation/net/URLResponse.h"
#include "platform/foundation/serialization/XMLParser.h"

namespace net {

namespace {

// Code for a body whose content type or text encoding cannot be used. shouldDecode searches the
// error chain for this code to decide whether decoding should still be tried.
constexpr int64_t kCannotDecodeContentData = -1016;
// Code for a status code outside the acceptable set. Unlike kCannotDecodeContentData, it does not
// stop a subclass from decoding the body.
constexpr int64_t kBadServerResponse = -1011;

// Builds an immutable set of string objects from C strings. Each subclass's init uses it for its
// default acceptable content types.
Ref<fd::Set> stringSet(std::initializer_list<const char*> names) {
  std::vector<rt::Id> objects;
  for (const char* n : names) objects.push_back(fd::StringObject::create(fd::String(n)));
  return fd::Set::create(std::move(objects));
}

/// The user information every validation error carries.
Ref<fd::MutableDictionary> validationInfo(const fd::String& description, const Ref<fd::HTTPURLResponse>& response,
                                          const Ref<fd::Data>& data) {
  // Besides the description, the info holds the failing URL, the response object itself, and the
  // body only when it is non-empty, so an empty body adds no data entry.
  auto info = fd::MutableDictionary::create();
  info->setObjectForKey(fd::StringObject::create(description), fd::String(fd::NSLocalizedDescriptionKey));
  info->setObjectForKey(response->URL(), fd::String(fd::NSURLErrorFailingURLErrorKey));
  info->setObjectForKey(response, fd::String(NKNetworkingOperationFailingURLResponseErrorKey));
  if (data && data->length() > 0) {
    info->setObjectForKey(data, fd::String(NKNetworkingOperationFailingURLResponseDataErrorKey));
  }
  return info;
}

/// The response's own character set when the platform knows it, else `fallback`.
fd::StringEncoding encodingForResponse(const Ref<fd::URLResponse>& response, fd::StringEncoding fallback) {
  // A missing charset name, or one that encodingForIANACharsetName maps to kInvalidEncoding, falls
  // back to the caller's encoding, which is normally the serializer's stringEncoding().
  if (!response || !response->textEncodingName()) return fallback;
  fd::StringEncoding named = fd::encodingForIANACharsetName(*response->textEncodingName());
  return named == fd::kInvalidEncoding ? fallback : named;
}

// The failure reason is added only when a decoded string is passed in. The JSON path does that for
// text that decoded in its own charset but could not be re-encoded as UTF-8.
Ref<fd::Error> undecodableTextError(const std::optional<fd::String>& decoded) {
  auto info = fd::MutableDictionary::create();
  info->setObjectForKey(fd::StringObject::create(NKLocalizedString("Data failed decoding as a UTF-8 string")),
                        fd::String(fd::NSLocalizedDescriptionKey));
  if (decoded) {
    info->setObjectForKey(
        fd::StringObject::create(fd::String::format(NKLocalizedString("Could not decode string: %@"), *decoded)),
        fd::String(fd::NSLocalizedFailureReasonErrorKey));
  }
  return fd::Error::create(fd::String(NKURLResponseSerializationErrorDomain), kCannotDecodeContentData, info);
}

/// Stores `error` with what the out-parameter already holds chained beneath it.
void storeChained(Ref<fd::Error>* out, const Ref<fd::Error>& error) {
  // A null out-pointer means the caller did not ask for errors, and nothing is stored.
  if (out) *out = NKErrorAttachingUnderlying(error, *out);
}

}  // namespace

// MARK: - HTTP

RT_IMPLEMENT(NKHTTPResponseSerializer) {
  using S = NKHTTPResponseSerializer;
  // Registers these accessors with the runtime, so the settings can be read and set by name.
  c.property("stringEncoding", &S::stringEncoding, &S::setStringEncoding);
  c.property("acceptableStatusCodes", &S::acceptableStatusCodes, &S::setAcceptableStatusCodes);
  c.property("acceptableContentTypes", &S::acceptableContentTypes, &S::setAcceptableContentTypes);
  c.protocol("NKURLResponseSerialization");
  c.protocol("NSSecureCoding");
  c.protocol("NSCoding");
  c.protocol("NSCopying");
}

// Defaults: UTF-8 text, status codes in the range starting at 200 with length 100 (200 through
// 299; 300 fails), and no content-type set, which means any MIME type passes.
void NKHTTPResponseSerializer::init() {
  stringEncoding_ = fd::UTF8StringEncoding;
  statusCodes_ = fd::IndexSet::indexSetWithIndexesInRange(200, 100);
  contentTypes_ = nullptr;
}

Ref<NKHTTPResponseSerializer> NKHTTPResponseSerializer::serializer() { return rt::make<NKHTTPResponseSerializer>(); }

void NKHTTPResponseSerializer::setAcceptableStatusCodes(const Ref<fd::IndexSet>& codes) {
  // Stores the copy returned by copy(), not the caller's object. A null argument turns the status
  // check off entirely.
  statusCodes_ = codes ? rt::as<fd::IndexSet>(codes->copy()) : nullptr;
}

void NKHTTPResponseSerializer::setAcceptableContentTypes(const Ref<fd::Set>& types) {
  // Same copy-or-clear rule as the status codes. A null set accepts every MIME type.
  contentTypes_ = types ? rt::as<fd::Set>(types->copy()) : nullptr;
}

bool NKHTTPResponseSerializer::validateResponse(const Ref<fd::URLResponse>& response, const Ref<fd::Data>& data,
                                                Ref<fd::Error>* error) const {
  // A non-HTTP response has no status code or MIME type to check, so it is reported as valid.
  auto http = rt::as<fd::HTTPURLResponse>(response);
  if (!http) return true;
  bool valid = true;
  Ref<fd::Error> validationError;

  if (contentTypes_) {
    const auto& mime = http->MIMEType();
    // When a set is configured, a response with no MIME type fails the same way as one with an
    // unlisted type.
    if (!mime || !contentTypes_->containsObject(fd::StringObject::create(*mime))) {
      // An error is built only for a non-empty body with a URL. An empty body with a wrong type
      // still makes the result false, but adds no content-type error.
      if (data && data->length() > 0 && http->URL()) {
        fd::String text = fd::String::format(NKLocalizedString("Request failed: unacceptable content-type: %@"),
                                             mime ? *mime : fd::String("(null)"));
        auto typeError = fd::Error::create(fd::String(NKURLResponseSerializationErrorDomain), kCannotDecodeContentData,
                                           validationInfo(text, http, data));
        validationError = NKErrorAttachingUnderlying(typeError, validationError);
      }
      valid = false;
    }
  }

  int64_t status = http->statusCode();
  // A negative status always fails before it is cast to unsigned. Example: 404 with the default
  // 200–299 set builds a kBadServerResponse error. The check also needs a URL.
  if (statusCodes_ && (status < 0 || !statusCodes_->containsIndex(static_cast<uint64_t>(status))) && http->URL()) {
    fd::String text = fd::String::format(NKLocalizedString("Request failed: %@ (%ld)"),
                                         fd::HTTPURLResponse::localizedStringForStatusCode(status), status);
    auto statusError = fd::Error::create(fd::String(NKURLResponseSerializationErrorDomain), kBadServerResponse,
                                         validationInfo(text, http, data));
    // When both checks fail, the status error sits on top with the content-type error beneath it.
    validationError = NKErrorAttachingUnderlying(statusError, validationError);
    valid = false;
  }

  // The out-parameter is written only on failure. On success, whatever it already held is left
  // untouched.
  if (!valid && error) *error = validationError;
  return valid;
}

bool NKHTTPResponseSerializer::shouldDecode(const Ref<fd::URLResponse>& response, const Ref<fd::Data>& data,
                                            Ref<fd::Error>* error) const {
  if (validateResponse(response, data, error)) return true;
  // A failed validation still allows decoding when the caller gave an error slot and the chain has
  // no content-decode error. For example, a 500 response with an acceptable type still has its
  // body parsed. Without an error slot, any validation failure stops decoding.
  return error && !NKErrorChainContainsCode(*error, NKURLResponseSerializationErrorDomain, kCannotDecodeContentData);
}

rt::Id NKHTTPResponseSerializer::responseObjectForResponse(const Ref<fd::URLResponse>& response,
                                                           const Ref<fd::Data>& data, Ref<fd::Error>* error) {
  // The raw bytes are returned even when validation fails. The outcome shows only in the error
  // out-parameter.
  validateResponse(response, data, error);
  return data;
}

void NKHTTPResponseSerializer::encodeWithCoder(fd::KeyedArchiver& coder) const {
  // Only the two acceptance sets are archived. stringEncoding falls back to its init default when
  // decoded.
  coder.encodeObject(statusCodes_, "acceptableStatusCodes");
  coder.encodeObject(contentTypes_, "acceptableContentTypes");
}

bool NKHTTPResponseSerializer::initWithCoder(fd::KeyedUnarchiver& coder) {
  // Runs on an instance already at its class defaults; every archived field replaces one.
  statusCodes_ = rt::as<fd::IndexSet>(coder.decodeObjectOfClass(fd::IndexSet::classObject(), "acceptableStatusCodes"));
  // StringObject is among the allowed classes because the archived set holds string objects.
  contentTypes_ = rt::as<fd::Set>(
      coder.decodeObjectOfClasses({fd::Set::classObject(), fd::StringObject::classObject()}, "acceptableContentTypes"));
  return true;
}

rt::Id NKHTTPResponseSerializer::copy() const {
  // Instantiates through the runtime class, so a subclass calling this copy gets its own type with
  // its init defaults. The setters then copy both sets.
  auto copy = rt::as<NKHTTPResponseSerializer>(getClass()->createInstance());
  if (!copy) return nullptr;
  copy->setAcceptableStatusCodes(statusCodes_);
  copy->setAcceptableContentTypes(contentTypes_);
  return copy;
}

// MARK: - JSON

RT_IMPLEMENT(NKJSONResponseSerializer) {
  using S = NKJSONResponseSerializer;
  c.property("readingOptions", &S::readingOptions, &S::setReadingOptions);
  c.property("removesKeysWithNullValues", &S::removesKeysWithNullValues, &S::setRemovesKeysWithNullValues);
  c.protocol("NSSecureCoding");
}

void NKJSONResponseSerializer::init() {
  NKHTTPResponseSerializer::init();
  // JSON responses are accepted under these three MIME types unless the caller replaces the set.
  setAcceptableContentTypes(stringSet({"application/json", "text/json", "text/javascript"}));
}

// Reading options 0 give the parser's defaults, with immutable containers.
Ref<NKJSONResponseSerializer> NKJSONResponseSerializer::serializer() { return serializerWithReadingOptions(0); }

Ref<NKJSONResponseSerializer> NKJSONResponseSerializer::serializerWithReadingOptions(uint64_t options) {
  auto s = rt::make<NKJSONResponseSerializer>();
  s->setReadingOptions(options);
  return s;
}

rt::Id NKJSONResponseSerializer::responseObjectForResponse(const Ref<fd::URLResponse>& response,
                                                           const Ref<fd::Data>& data, Ref<fd::Error>* error) {
  // An empty or missing body yields null with no parse error. Any validation error is already in
  // the out-parameter.
  if (!shouldDecode(response, data, error)) return nullptr;
  if (!data || data->length() == 0) return nullptr;

  rt::Id object;
  Ref<fd::Error> parseError;
  // The encoding is the response's charset when known, else stringEncoding(). Only UTF-8 takes the
  // direct path below.
  if (encodingForResponse(response, stringEncoding()) == fd::UTF8StringEncoding) {
    // UTF-8 is what the reader reads: the bytes are checked and parsed where they lie, with no
    // text made of them on the way.
    std::string_view bytes = data->view();
    // Invalid UTF-8 gives a decoding error with no failure reason, because no text could be made.
    if (!fd::isValidUTF8(bytes.data(), bytes.size())) {
      parseError = undecodableTextError(std::nullopt);
    } else {
      // The view without a leading UTF-8 byte order mark only decides the empty and single-space
      // cases. The parser still receives the whole data.
      std::string_view body = bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
      // A body made only of the mark returns null without an error.
      if (body.empty()) return nullptr;
      // A body of exactly one space gives a null object and no error. Any other content goes to
      // the parser.
      if (body != " ") object = fd::JSONSerialization::JSONObjectWithData(data, static_cast<uint32_t>(readingOptions_), &parseError);
    }
  } else {
    // Scoped so that the intermediate text and bytes are gone before the object is cleaned.
    auto text = fd::stringWithData(*data, encodingForResponse(response, stringEncoding()));
    if (!text) {
      // Bytes that are not text in their character set are an error, never a silent nil.
      parseError = undecodableTextError(std::nullopt);
    } else if (*text != fd::String(" ")) {
      // The text is converted to UTF-8 because the parser reads UTF-8. If that conversion fails,
      // the error carries the decoded text as its failure reason.
      auto utf8 = fd::dataUsingEncoding(*text, fd::UTF8StringEncoding);
      if (!utf8) {
        parseError = undecodableTextError(text);
      } else {
        // Null is returned with no error, before the parse error is chained.
        if (utf8->length() == 0) return nullptr;
        object = fd::JSONSerialization::JSONObjectWithData(utf8, static_cast<uint32_t>(readingOptions_), &parseError);
      }
    }
  }
  // Null stripping runs only on a successful parse. The reading options are passed on so the
  // rebuilt containers keep the requested mutability.
  if (removesNulls_ && object) object = NKJSONObjectRemovingNulls(object, readingOptions_);
  // The parse error is chained on top of any validation error already stored. Example: a 500
  // response with malformed JSON reports both.
  storeChained(error, parseError);
  return object;
}

// Rebuilds arrays and dictionaries recursively. Only dictionary entries whose value is null are
// dropped. Null elements inside arrays reach the final return unchanged and stay. Example: [null,
// {"a": null, "b": 1}] becomes [null, {"b": 1}]. The results are mutable only when
// JSONReadingMutableContainers is set; otherwise they are immutable copies.
rt::Id NKJSONObjectRemovingNulls(const rt::Id& object, uint64_t readingOptions) {
  bool mutableContainers = (readingOptions & fd::JSONReadingMutableContainers) != 0;
  if (auto array = rt::as<fd::Array>(object)) {
    auto cleaned = fd::MutableArray::arrayWithCapacity(array->count());
    for (const auto& element : *array) cleaned->addObject(NKJSONObjectRemovingNulls(element, readingOptions));
    return mutableContainers ? rt::Id(cleaned) : cleaned->copy();
  }
  if (auto dict = rt::as<fd::Dictionary>(object)) {
    auto cleaned = fd::MutableDictionary::create();
    for (const auto& key : dict->keys()) {
      rt::Id value = dict->objectForKey(key);
      // A missing value is skipped along with a Null value.
      if (!value || fd::Null::isNull(value)) continue;
      if (rt::as<fd::Array>(value) || rt::as<fd::Dictionary>(value)) {
        value = NKJSONObjectRemovingNulls(value, readingOptions);
      }
      cleaned->setObjectForKey(value, key);
    }
    return mutableContainers ? rt::Id(cleaned) : cleaned->copy();
  }
  // Scalars and Null come back as they are.
  return object;
}

void NKJSONResponseSerializer::encodeWithCoder(fd::KeyedArchiver& coder) const {
  NKHTTPResponseSerializer::encodeWithCoder(coder);
  // Settings are archived as numbers, since the archiver stores objects.
  coder.encodeObject(fd::Number::numberWithUnsignedLongLong(readingOptions_), "readingOptions");
  coder.encodeObject(fd::Number::numberWithBool(removesNulls_), "removesKeysWithNullValues");
}

bool NKJSONResponseSerializer::initWithCoder(fd::KeyedUnarchiver& coder) {
  if (!NKHTTPResponseSerializer::initWithCoder(coder)) return false;
  // A missing or non-number entry leaves the init default in place.
  if (auto n = rt::as<fd::Number>(coder.decodeObjectOfClass(fd::Number::classObject(), "readingOptions"))) {
    readingOptions_ = n->unsignedLongLongValue();
  }
  if (auto n = rt::as<fd::Number>(coder.decodeObjectOfClass(fd::Number::classObject(), "removesKeysWithNullValues"))) {
    removesNulls_ = n->boolValue();
  }
  return true;
}

rt::Id NKJSONResponseSerializer::copy() const {
  // The new instance runs init, so its content types and status codes are the class defaults. Only
  // the two JSON settings are carried over.
  auto copy = rt::make<NKJSONResponseSerializer>();
  copy->readingOptions_ = readingOptions_;
  copy->removesNulls_ = removesNulls_;
  return copy;
}

// MARK: - XML parser

RT_IMPLEMENT(NKXMLParserResponseSerializer) { c.protocol("NSSecureCoding"); }

void NKXMLParserResponseSerializer::init() {
  NKHTTPResponseSerializer::init();
  // XML responses are accepted under these two MIME types by default.
  setAcceptableContentTypes(stringSet({"application/xml", "text/xml"}));
}

Ref<NKXMLParserResponseSerializer> NKXMLParserResponseSerializer::serializer() {
  return rt::make<NKXMLParserResponseSerializer>();
}

rt::Id NKXMLParserResponseSerializer::responseObjectForResponse(const Ref<fd::URLResponse>& response,
                                                                const Ref<fd::Data>& data, Ref<fd::Error>* error) {
  if (!shouldDecode(response, data, error)) return nullptr;
  // Returns a parser over the bytes, not a parsed result. A null body is replaced by empty data so
  // that a parser is still returned.
  return fd::XMLParser::create(data ? data : fd::Data::create());
}

rt::Id NKXMLParserResponseSerializer::copy() const { return rt::make<NKXMLParserResponseSerializer>(); }

// MARK: - Property list

RT_IMPLEMENT(NKPropertyListResponseSerializer) {
  using S = NKPropertyListResponseSerializer;
  c.property("format", &S::format, &S::setFormat);
  c.property("readOptions", &S::readOptions, &S::setReadOptions);
  c.protocol("NSSecureCoding");
}

void NKPropertyListResponseSerializer::init() {
  NKHTTPResponseSerializer::init();
  // Property lists are accepted only under this MIME type by default.
  setAcceptableContentTypes(stringSet({"application/x-plist"}));
}

Ref<NKPropertyListResponseSerializer> NKPropertyListResponseSerializer::serializer() {
  // The default is the XML format with read options 0.
  return serializerWithFormat(fd::PropertyListXMLFormat, 0);
}

Ref<NKPropertyListResponseSerializer> NKPropertyListResponseSerializer::serializerWithFormat(uint64_t format,
                                                                                           uint64_t readOptions) {
  auto s = rt::make<NKPropertyListResponseSerializer>();
  // Fields are set directly, since the runtime's make has already run init with the default
  // content types.
  s->format_ = format;
  s->readOptions_ = readOptions;
  return s;
}

rt::Id NKPropertyListResponseSerializer::responseObjectForResponse(const Ref<fd::URLResponse>& response,
                                                                   const Ref<fd::Data>& data, Ref<fd::Error>* error) {
  if (!shouldDecode(response, data, error)) return nullptr;
  if (!data || data->length() == 0) return nullptr;
  Ref<fd::Error> parseError;
  // The detected-format output is passed as nullptr, so the format of the body is not reported
  // back.
  rt::Id object = fd::PropertyListSerialization::propertyListWithData(data, static_cast<uint32_t>(readOptions_),
                                                                     nullptr, &parseError);
  // As in the JSON path, a parse error is chained above any validation error.
  storeChained(error, parseError);
  return object;
}

void NKPropertyListResponseSerializer::encodeWithCoder(fd::KeyedArchiver& coder) const {
  NKHTTPResponseSerializer::encodeWithCoder(coder);
  coder.encodeObject(fd::Number::numberWithUnsignedLongLong(format_), "format");
  coder.encodeObject(fd::Number::numberWithUnsignedLongLong(readOptions_), "readOptions");
}

bool NKPropertyListResponseSerializer::initWithCoder(fd::KeyedUnarchiver& coder) {
  if (!NKHTTPResponseSerializer::initWithCoder(coder)) return false;
  // As with JSON, an absent or non-number key keeps the value set by init.
  if (auto n = rt::as<fd::Number>(coder.decodeObjectOfClass(fd::Number::classObject(), "format"))) {
    format_ = n->unsignedLongLongValue();
  }
  if (auto n = rt::as<fd::Number>(coder.decodeObjectOfClass(fd::Number::classObject(), "readOptions"))) {
    readOptions_ = n->unsignedLongLongValue();
  }
  return true;
}

// The copy gets the format and read options, and init's default acceptance sets.
rt::Id NKPropertyListResponseSerializer::copy() const { return serializerWithFormat(format_, readOptions_); }

// MARK: - Compound

RT_IMPLEMENT(NKCompoundResponseSerializer) {
  c.property("responseSerializers", &NKCompoundResponseSerializer::responseSerializers,
             &NKCompoundResponseSerializer::setResponseSerializers);
  c.protocol("NSSecureCoding");
}

// The compound serializer keeps the base defaults: 200–299 and no content-type set.
void NKCompoundResponseSerializer::init() { NKHTTPResponseSerializer::init(); }

Ref<NKCompoundResponseSerializer> NKCompoundResponseSerializer::compoundSerializerWithResponseSerializers(
    const Ref<fd::Array>& serializers) {
  auto s = rt::make<NKCompoundResponseSerializer>();
  s->setResponseSerializers(serializers);
  return s;
}

void NKCompoundResponseSerializer::setResponseSerializers(const Ref<fd::Array>& serializers) {
  // The array is stored as a copy, so later changes to the caller's array do not change the order
  // that is tried.
  serializers_ = serializers ? rt::as<fd::Array>(serializers->copy()) : nullptr;
}

rt::Id NKCompoundResponseSerializer::responseObjectForResponse(const Ref<fd::URLResponse>& response,
                                                               const Ref<fd::Data>& data, Ref<fd::Error>* error) {
  if (serializers_) {
    // Serializers are tried in array order, and the first non-null object wins. Errors from
    // serializers that returned null are discarded. Only the winner's error is chained onto the
    // caller's.
    for (const auto& element : *serializers_) {
      auto serializer = rt::as<NKHTTPResponseSerializer>(element);
      // Elements that are not response serializers are skipped without error.
      if (!serializer) continue;
      Ref<fd::Error> serializerError;
      rt::Id object = serializer->responseObjectForResponse(response, data, &serializerError);
      if (object) {
        storeChained(error, serializerError);
        return object;
      }
    }
  }
  // When no serializer produces an object, the base class validates the response and returns the
  // raw bytes.
  return NKHTTPResponseSerializer::responseObjectForResponse(response, data, error);
}

void NKCompoundResponseSerializer::encodeWithCoder(fd::KeyedArchiver& coder) const {
  NKHTTPResponseSerializer::encodeWithCoder(coder);
  // The serializer array is archived after the base sets.
  coder.encodeObject(serializers_, "responseSerializers");
}

bool NKCompoundResponseSerializer::initWithCoder(fd::KeyedUnarchiver& coder) {
  if (!NKHTTPResponseSerializer::initWithCoder(coder)) return false;
  // The allowed classes let the array and its serializer elements be decoded. A missing key leaves
  // the list null, so only the fallback runs.
  serializers_ = rt::as<fd::Array>(coder.decodeObjectOfClasses(
      {fd::Array::classObject(), NKHTTPResponseSerializer::classObject()}, "responseSerializers"));
  return true;
}

// The copy goes through the factory, so the serializer array is copied again by
// setResponseSerializers.
rt::Id NKCompoundResponseSerializer::copy() const { return compoundSerializerWithResponseSerializers(serializers_); }

}  // namespace net
