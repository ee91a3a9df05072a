/*
 * Sends the app's HTTP calls. Each call builds a fresh operation manager through makeManager,
 * turns the network activity indicator on before sending, and turns it off again in whichever
 * completion block runs. The plain GET and POST calls also log their URL and parameters through
 * describeForLog. Signed calls put a signature, and the timestamp it was made from, into two
 * request headers. A caller with a MessageFailure gets only the fixed failure message, while
 * getVide's caller gets the Error itself and the start of the failed body is logged.
 */
#include "app/service/Request.h"

#include "app/service/LogDescription.h"
#include "app/util/NSString+Category.h"
#include "net/http/NKHTTPRequestOperationManager.h"
#include "net/http/NKMultipartFormData.h"
#include "platform/foundation/time/Date.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/values/Set.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/graphics/ImageData.h"
#include "platform/ui/host/Application.h"

namespace app {
namespace {

constexpr const char* kFailureMessage = "网络错误!";
constexpr const char* kUploadMimeType = "image/jpeg/png";

// The indicator is one application-wide flag, shown or hidden as a whole.
void setIndicatorVisible(bool visible) {
  ui::Application::sharedApplication()->setNetworkActivityIndicatorVisible(visible);
}

Ref<fd::Set> acceptableContentTypes() {
  return fd::Set::create({fd::box(fd::String("application/json")), fd::box(fd::String("text/html")),
                          fd::box(fd::String("text/json")), fd::box(fd::String("text/javascript"))});
}

/// A fresh manager. POSTs get a new JSON serializer, GETs keep the manager's own; signed
/// calls get the signing request serializer. Every call but the data upload times out
/// after ten seconds.
Ref<net::NKHTTPRequestOperationManager> makeManager(bool post, bool sign, bool defaultTimeout) {
  auto manager = net::NKHTTPRequestOperationManager::manager();
  if (post) manager->setResponseSerializer(net::NKJSONResponseSerializer::serializer());
  // This runs after the POST branch has installed its JSON serializer, so the content types land
  // on whichever response serializer the manager ends up with.
  manager->responseSerializer()->setAcceptableContentTypes(acceptableContentTypes());
  if (sign) {
    // One clock reading serves both headers.
    fd::String time = Request::timestamp();
    // A new request serializer replaces the manager's, so the timeout set below applies to the
    // signing serializer.
    manager->setRequestSerializer(Request::RequestHeaderWithsign(Request::signature(time), time));
  }
  // With defaultTimeout true the serializer keeps its own timeout, and kTimeoutInterval is not
  // set.
  if (!defaultTimeout) manager->requestSerializer()->setTimeoutInterval(Request::kTimeoutInterval);
  return manager;
}

// The indicator is hidden before the caller's block runs, and a null block only hides it.
net::NKHTTPRequestOperationManager::SuccessBlock hideThenSucceed(Request::Success success) {
  return [success = std::move(success)](const Ref<net::NKHTTPRequestOperation>&, const rt::Id& responseObject) {
    setIndicatorVisible(false);
    if (success) success(responseObject);
  };
}

// The operation and the Error are dropped, so the caller learns only that the call failed.
net::NKHTTPRequestOperationManager::FailureBlock failWithMessage(Request::MessageFailure failure) {
  return [failure = std::move(failure)](const Ref<net::NKHTTPRequestOperation>&, const Ref<fd::Error>&) {
    if (failure) failure(kFailureMessage);
    setIndicatorVisible(false);
  };
}

// Uses the default kLogDescriptionBudget, so large parameters or answers are logged as a class
// name and size note instead of their text.
fd::String describeOrNull(const rt::Id& object) { return describeForLog(object); }

/// The start of a failed answer's body: a failure may come with a body of any size, and the
/// log needs only enough of it to tell what the server said.
fd::String bodyForLog(const Ref<net::NKHTTPRequestOperation>& operation) {
  constexpr size_t kShown = 1024;
  auto data = operation ? operation->responseData() : nullptr;
  if (!data) return fd::String("(null)");
  const size_t length = data->length();
  // A view over at most the first kShown bytes, with nothing copied.
  std::string_view bytes(reinterpret_cast<const char*>(data->bytes()), std::min(length, kShown));
  if (bytes.size() < length) {
    // Not into the middle of a character: a last sequence that does not fit is left out.
    size_t lead = bytes.size();
    while (lead > 0 && (static_cast<unsigned char>(bytes[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead > 0) {
      auto first = static_cast<unsigned char>(bytes[lead - 1]);
      // The lead byte's top bits give the sequence length. Example: cut at 1024 with bytes 1022
      // and 1023 being E4 B8, lead stops at 1023, first is E4, need is 3, and 1022 + 3 > 1024
      // drops both bytes.
      size_t need = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
      if (lead - 1 + need > bytes.size()) bytes = bytes.substr(0, lead - 1);
    }
  }
  fd::String text(bytes);
  // A body that fit whole is logged as it is, with no size note.
  if (bytes.size() == length) return text;
  return fd::String::format("%@ ... [%llu bytes in all]", text, static_cast<unsigned long long>(length));
}

}  // namespace

// Seconds since 1970, rounded by %.0f to a whole number with no decimals.
fd::String Request::timestamp() { return fd::String::format("%.0f", fd::Date::date()->timeIntervalSince1970()); }

fd::String Request::signature(const fd::String& timestamp) {
  // The key, the timestamp and a literal 1 are joined, and the first 26 characters of md5's result
  // are kept. The server must receive the same timestamp, which is why both values go into the
  // headers together.
  return md5(fd::String::format("%@%@1", fd::String(kSigningKey), timestamp)).substring(0, 26);
}

Ref<net::NKHTTPRequestSerializer> Request::RequestHeaderWithsign(const fd::String& sign, const fd::String& timestamp) {
  auto serializer = net::NKHTTPRequestSerializer::serializer();
  // The signature goes under kSignatureHeader and the timestamp under kTimestampHeader.
  serializer->setValueForHTTPHeaderField(sign, kSignatureHeader);
  serializer->setValueForHTTPHeaderField(timestamp, kTimestampHeader);
  return serializer;
}

Ref<fd::Data> Request::Image_TransForm_Data(const Ref<gfx::Image>& image) {
  // JPEG at quality 0.5. The result can be null, which the upload below replaces with empty data.
  return gfx::UIImageJPEGRepresentation(image, 0.5);
}

void Request::get(const fd::String& URLString, const rt::Id& params, Success success, MessageFailure failure) {
  fd::NSLog("%s(%d): ---url--- %@ params --- %@", __func__, __LINE__, URLString, describeOrNull(params));
  setIndicatorVisible(true);
  // Signed and time-limited. The response serializer stays the manager's own.
  auto manager = makeManager(false, true, false);
  manager->GET(URLString, params, hideThenSucceed(std::move(success)), failWithMessage(std::move(failure)));
}

void Request::getVide(const fd::String& URLString, const rt::Id& params, Success success, ErrorFailure failure) {
  fd::NSLog("%s(%d): ---url--- %@ params --- %@", __func__, __LINE__, URLString, describeOrNull(params));
  setIndicatorVisible(true);
  // Unsigned, unlike get.
  auto manager = makeManager(false, false, false);
  manager->GET(
      URLString, params, hideThenSucceed(std::move(success)),
      [failure = std::move(failure)](const Ref<net::NKHTTPRequestOperation>& operation, const Ref<fd::Error>& error) {
        if (failure) failure(error);
        setIndicatorVisible(false);
        // The body is logged after the caller's block and the hiding, shortened by bodyForLog to
        // its first kShown bytes.
        fd::NSLog("operation: %@", bodyForLog(operation));
      });
}

void Request::post(const fd::String& URLString, const rt::Id& params, Success success, MessageFailure failure) {
  fd::NSLog("%s(%d): ---url--- %@ params --- %@", __func__, __LINE__, URLString, describeOrNull(params));
  setIndicatorVisible(true);
  auto manager = makeManager(true, true, false);
  manager->POST(
      URLString, params,
      [success = std::move(success)](const Ref<net::NKHTTPRequestOperation>&, const rt::Id& responseObject) {
        if (success) success(responseObject);
        // The answer is logged only after the caller's block has run.
        fd::NSLog("%s(%d): ---responseObject--- %@ ", __func__, __LINE__, describeOrNull(responseObject));
        setIndicatorVisible(false);
      },
      failWithMessage(std::move(failure)));
}

void Request::post(const fd::String& URLString, const rt::Id& params, const std::vector<Ref<gfx::Image>>& formData,
                   Success success, MessageFailure failure) {
  setIndicatorVisible(true);
  auto manager = makeManager(true, true, false);
  manager->POST(
      URLString, params,
      [formData](const Ref<net::NKMultipartFormData>& body) {
        for (size_t i = 0; i < formData.size(); ++i) {
          auto data = Image_TransForm_Data(formData[i]);
          // An image without a bitmap has no JPEG form; its part goes out empty.
          if (!data) data = fd::Data::create();
          // Part i is named pic<i> with file name test<i>.png. Example: the third image goes out
          // as pic2 and test2.png.
          body->appendPartWithFileData(data, fd::String::format("pic%d", i), fd::String::format("test%d.png", i),
                                       kUploadMimeType);
        }
      },
      hideThenSucceed(std::move(success)), failWithMessage(std::move(failure)));
}

void Request::post(const fd::String& URLString, const rt::Id& params, const Ref<fd::Data>& Data, Success success,
                   MessageFailure failure) {
  setIndicatorVisible(true);
  // The only call left with the serializer's own timeout.
  auto manager = makeManager(true, true, true);
  manager->POST(
      URLString, params,
      [Data](const Ref<net::NKMultipartFormData>& body) {
        // A null Data is sent as an empty head_file part rather than skipped.
        body->appendPartWithFileData(Data ? Data : fd::Data::create(), "head_file", "head_file.png", kUploadMimeType);
      },
      hideThenSucceed(std::move(success)), failWithMessage(std::move(failure)));
}

}  // namespace app
