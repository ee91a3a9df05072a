#pragma once
// Runs the content service client for real: the sample service (or a scripted test server
// for answers the sample service never gives) on a free port of 127.0.0.1, the main loop on a
// virtual clock that starts at the real time, a key window for the progress display, and a
// log of what the display shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/Clock.h"
#include "platform/ui/view/Window.h"
#include "tests/app/OperationsUnderWay.h"
#include "tests/support/TestServer.h"
#include "tools/sample-service/service/SampleServer.h"

namespace dispatch {
class VirtualClock;
}

namespace fd {
class Timer;
}

namespace apptest {

/// What the client shows when the service cannot be reached or answers nonsense.
inline constexpr const char* kNetworkError = "网络错误,稍后再试!";

class ContentServiceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Starts the sample service and points the client's hosts at it.
  sample::SampleServer& startSampleService(sample::ServiceOptions options = {});
  /// Starts a scripted server and points the client's hosts at it.
  testsupport::TestServer& startScriptedServer();
  /// A scripted JSON answer for "/api.php/" + `endpoint`.
  void script(const std::string& endpoint, const std::string& json,
              const std::string& contentType = "application/json");

  /// Pumps the main loop until the request under way has finished (the network activity
  /// indicator is off again and the main queue has run out); false on time-out.
  bool finishRequest(double seconds = 15);
  /// Pumps the main loop until every client operation started so far has finished and its
  /// completion has run on the main queue; false on time-out. The activity indicator cannot
  /// tell this: the first of several answers switches it off.
  bool finishOperations(double seconds = 15);
  /// Whether every client operation this test started has finished (its completion may not
  /// have reached the main queue yet).
  bool operationsFinished() const { return operations_->allFinished(); }

  /// Texts the progress display showed as errors, in order: each is taken as its show ends,
  /// whether its own time ran out or a wait for a request tore it down.
  std::vector<std::string> shownErrors() const { return errors_; }
  /// The diagnostic log lines written so far.
  std::vector<std::string> logLines() const;
  /// How many times the display appeared at all.
  size_t appearances() const { return appearances_; }

  std::shared_ptr<dispatch::VirtualClock> clock;
  Ref<ui::Window> window;
  std::unique_ptr<sample::SampleServer> service;
  std::unique_ptr<testsupport::TestServer> scripted;

 private:
  // User defaults of the test, so no test writes the user's own settings.
  std::filesystem::path defaultsDir_;
  rt::Id token_;
  rt::Id disappearToken_;
  /// The fade-out of the error show last taken: a dismissal the display repeats while hidden
  /// names the same show again and is not a second error.
  Ref<fd::Timer> takenShow_;
  /// Client operations of this test; it ends only once they have finished.
  std::unique_ptr<OperationsUnderWay> operations_;
  std::vector<std::string> errors_;
  size_t appearances_ = 0;
  std::shared_ptr<std::vector<std::string>> log_ = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<std::mutex> logMutex_ = std::make_shared<std::mutex>();
};

}  // namespace apptest
