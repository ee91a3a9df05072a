#pragma once
// What a test that runs the program itself (kdapp) stands on: a folder of its own, where the
// program's output ("output.txt") and data ("data/") go, and the sample service on a free port.
// Include it before the X headers, whose macros (None) would replace names of the service's
// options.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tools/sample-service/service/SampleServer.h"

namespace apptest {

class ProgramFolder {
 public:
  ProgramFolder() = default;
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;
  ~ProgramFolder() { stop(); }

  /// Makes the folder (`name` and this process's id, in the temporary folder) afresh and starts
  /// the service; false with `error` when it does not start.
  bool start(const std::string& name, std::string* error) {
    dir_ = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "data");
    sample::ServiceOptions options;
    options.port = 0;
    service_ = std::make_unique<sample::SampleServer>(options);
    return service_->start(error);
  }
  /// Stops the service and removes the folder.
  void stop() {
    if (service_) service_->stop();
    service_.reset();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  const std::filesystem::path& dir() const { return dir_; }
  /// The service's address, for both of the program's hosts.
  std::string host() const { return service_->baseURL(); }
  /// What the program has printed so far.
  std::string output() const {
    std::ifstream in(dir_ / "output.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<sample::SampleServer> service_;
};

}  // namespace apptest
