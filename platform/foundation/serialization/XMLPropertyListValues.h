#pragma once
// The text of the XML property list's scalar elements (integer, real, date, data), read and
// written so that each value comes back exactly as it went out (dates to the second).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fd::xml_plist {

/// An <integer>'s value: -2^63 to 2^64-1, in decimal or with "0x" in hexadecimal, signed,
/// white space around it ignored. `negative` holds the sign of `magnitude`.
struct IntegerText {
  bool negative = false;
  uint64_t magnitude = 0;
};
std::optional<IntegerText> parseInteger(std::string_view text);

/// A <real>'s value, including "nan", "inf" and "-0"; white space around it ignored.
std::optional<double> parseReal(std::string_view text);
/// The shortest text parseReal reads back as the same bits (the sign of zero included).
void appendReal(std::string& out, double value);

/// A <date>: "YYYY-MM-DD[THH[:MM[:SS[.fraction]]]]Z" in years 0001 to 9999, as seconds
/// since 2001-01-01T00:00:00Z; a fraction that rounds past the last second of 9999 stays in it.
std::optional<double> parseDate(std::string_view text);
/// Whether `interval` falls in the years a <date> can spell.
bool dateFits(double interval);
/// The date `interval` (which dateFits) in whole seconds, rounded down: the form every reader
/// reads.
void appendDate(std::string& out, double interval);

/// Base64 contents of <data>, white space ignored, padding optional.
std::optional<std::vector<uint8_t>> parseBase64(std::string_view text);
void appendBase64(std::string& out, const uint8_t* bytes, size_t length);

}  // namespace fd::xml_plist
