#pragma once
// Lets expat read documents declaring a single-byte encoding it does not know itself
// (windows-1252, ISO-8859-15, KOI8-R, macintosh...), through ICU's converters.
// The system library is built with DTD support; the header shows its guards only then.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>

#include <string>

namespace fd {

/// Installs the handler on `parser`. When a declared encoding cannot be read (ICU does not know
/// it, or it takes more than one byte a character), `problem` receives why, naming it, and the
/// parse ends with expat's unknown-encoding error. `problem` must outlive the parse.
void readSingleByteEncodings(XML_Parser parser, std::string* problem);

}  // namespace fd
