#include "platform/foundation/serialization/XMLSingleByteEncodings.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <memory>

namespace fd {

namespace {

struct CloseConverter {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

int onUnknownEncoding(void* data, const XML_Char* name, XML_Encoding* info) {
  auto* problem = static_cast<std::string*>(data);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, CloseConverter> converter(ucnv_open(name, &status));
  if (U_FAILURE(status) || !converter) {
    *problem = std::string("Unknown encoding \"") + name + "\"";
    return XML_STATUS_ERROR;
  }
  if (ucnv_getMinCharSize(converter.get()) != 1 || ucnv_getMaxCharSize(converter.get()) != 1) {
    *problem = std::string("Encoding \"") + name + "\" takes more than one byte a character, which is not read";
    return XML_STATUS_ERROR;
  }
  // A byte the encoding leaves undefined is an error where it appears, not a substitute.
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  for (int byte = 0; byte < 256; ++byte) {
    const char in = static_cast<char>(byte);
    UChar out[4];
    status = U_ZERO_ERROR;
    ucnv_reset(converter.get());
    const int32_t length = ucnv_toUChars(converter.get(), out, 4, &in, 1, &status);
    UChar32 c = -1;
    if (U_SUCCESS(status) && length > 0) {
      int32_t at = 0;
      U16_NEXT(out, at, length, c);
      if (at != length || U_IS_SURROGATE(c)) c = -1;  // one byte, one character, or none
    }
    info->map[byte] = c;
    // The markup itself must read as ASCII, or the parser could not read past the declaration.
    if (byte < 0x80 && c != byte) {
      *problem = std::string("Encoding \"") + name + "\" does not keep ASCII as it is, which is not read";
      return XML_STATUS_ERROR;
    }
  }
  info->data = nullptr;
  info->convert = nullptr;
  info->release = nullptr;
  return XML_STATUS_OK;
}

}  // namespace

void readSingleByteEncodings(XML_Parser parser, std::string* problem) {
  XML_SetUnknownEncodingHandler(parser, &onUnknownEncoding, problem);
}

}  // namespace fd
