// Archiving of attributed strings: the text, then one length and one attribute dictionary per
// run, in order.
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/time/Date.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Number.h"
#include "platform/graphics/Color.h"
#include "platform/typeset/AttributedString.h"
#include "platform/typeset/Font.h"
#include "platform/typeset/ParagraphStyle.h"
#include "platform/typeset/Shadow.h"

namespace typeset {

namespace {

// The values of the platform's own attributes. Others are of the classes the attributed
// string's reader names for it, which its attribute values take as well.
const std::vector<const rt::Class*>& attributeValueClasses() {
  // Built once on first call; the decoder copies it before appending the reader's classes.
  static const std::vector<const rt::Class*> classes = {
      fd::Array::classObject(), fd::Dictionary::classObject(), fd::StringObject::classObject(),
      fd::Number::classObject(), fd::URL::classObject(), fd::Date::classObject(), fd::Data::classObject(),
      gfx::Color::classObject(), Font::classObject(), ParagraphStyle::classObject(), Shadow::classObject()};
  return classes;
}

}  // namespace

// Lengths and attributes go in as two parallel arrays, index i of each describing run i; decoding
// rejects them if their counts differ.
void AttributedString::encodeWithCoder(fd::KeyedArchiver& coder) const {
  coder.encodeObject(fd::StringObject::create(string_), "NSString");
  std::vector<Id> lengths, attributes;
  lengths.reserve(runs_.size());
  attributes.reserve(runs_.size());
  for (size_t i = 0; i < runs_.size(); ++i) {
    lengths.push_back(fd::Number::numberWithUnsignedLongLong(runEnd(i) - runs_[i].start));
    attributes.push_back(runs_[i].attributes);
  }
  coder.encodeObject(fd::Array::create(std::move(lengths)), "NSRunLengths");
  coder.encodeObject(fd::Array::create(std::move(attributes)), "NSRunAttributes");
}

bool AttributedString::initWithCoder(fd::KeyedUnarchiver& coder) {
  auto text = coder.decodeObjectOfClass<fd::StringObject>("NSString");
  auto lengths = rt::as<fd::Array>(
      coder.decodeObjectOfClasses({fd::Array::classObject(), fd::Number::classObject()}, "NSRunLengths"));
  // A copy, so appending the reader's classes leaves the shared static list unchanged.
  std::vector<const rt::Class*> valueClasses = attributeValueClasses();
  const auto& readers = coder.allowedClasses();
  valueClasses.insert(valueClasses.end(), readers.begin(), readers.end());
  auto attributes = rt::as<fd::Array>(coder.decodeObjectOfClasses(valueClasses, "NSRunAttributes"));
  // Every failure returns before string_ and runs_ are assigned, so a rejected archive leaves this
  // string as it was.
  if (!text || !lengths || !attributes || lengths->count() != attributes->count()) return false;
  std::vector<RunEntry> runs;
  uint64_t at = 0;
  const uint64_t total = text->string().length();
  for (size_t i = 0; i < lengths->count(); ++i) {
    auto length = rt::as<fd::Number>(lengths->objects()[i]);
    auto attrs = rt::as<fd::Dictionary>(attributes->objects()[i]);
    // The signed value is checked so that zero and negative lengths fail instead of reading as
    // huge unsigned ones.
    if (!length || !attrs || length->longLongValue() <= 0) return false;
    const uint64_t n = length->unsignedLongLongValue();
    // Written as a subtraction because at never exceeds total here, so it cannot wrap: with total
    // 10 and at 7, a length of 4 fails since 4 > 3.
    if (n > total - at) return false;
    // Adjacent runs with equal attributes merge: lengths 3 and 4 with the same dictionary give one
    // run at 0 spanning 7 characters.
    if (!runs.empty() && sameAttributes(runs.back().attributes, attrs)) {
      at += n;
      continue;
    }
    runs.push_back({at, attrs});
    at += n;
  }
  // The lengths must cover the text exactly; falling short of its length fails too.
  if (at != total) return false;
  string_ = text->string();
  runs_ = std::move(runs);
  return true;
}

}  // namespace typeset
