#pragma once
// The application in a real window on the X server that DISPLAY names, on the real clock,
// against the sample service started here, its data in a folder of its own: launched as the
// program launches it and taken past the welcome by its skip button. Touches go through the
// window host's touch path. Main thread only, one at a time in a process; the idle-window
// tests and benchmark share it.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/AppDelegate.h"
#include "app/launch/KDApplicationRun.h"
#include "app/screens/KDWelcomeViewController.h"
#include "app/service/ServiceConfig.h"
#include "app/shell/KDTabBarController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/files/UserDefaults.h"
#include "platform/foundation/threads/RunLoopDriver.h"
#include "platform/ui/host/Application.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/host/HostWindow.h"
#include "platform/ui/layer/Transaction.h"
#include "platform/ui/media/MediaEngine.h"
#include "tools/sample-service/service/SampleServer.h"
#include "widgets/progress/PHProgressHUD.h"

namespace apptest {

class AppInWindow {
 public:
  AppInWindow() = default;
  ~AppInWindow() { stop(); }
  AppInWindow(const AppInWindow&) = delete;
  AppInWindow& operator=(const AppInWindow&) = delete;

  /// Launches the application in its window and shows its tabs; false with `error` when any
  /// step fails.
  bool start(std::string* error) {
    auto fail = [&](const std::string& why) {
      if (error) *error = why;
      return false;
    };
    dir_ = std::filesystem::temp_directory_path() / ("kdapp-window-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    setenv("KD_HOME_OVERRIDE", dir_.c_str(), 1);
    setenv("KD_DEFAULTS_PATH", (dir_ / "defaults.plist").c_str(), 1);
    if (!std::getenv("KD_APP_NAME")) setenv("KD_APP_NAME", "kestrel-district", 1);
    fd::UserDefaults::resetStandardUserDefaults();
    // The application's diagnostic lines go nowhere, as the program sends them to a file.
    fd::setLogSink([](const fd::String&) {});
    fd::RunLoopDriver::reset();  // real time: the X server delivers events when it does
    started_ = true;
    sample::ServiceOptions options;
    options.port = 0;
    service_ = std::make_unique<sample::SampleServer>(options);
    std::string why;
    if (!service_->start(&why)) return fail("the sample service did not start: " + why);
    app::ServiceConfig::shared().setContentHost(service_->baseURL());
    app::ServiceConfig::shared().setVideoHost(service_->baseURL());
    auto application = ui::Application::sharedApplication();
    if (!application->launchWithDelegateClass("AppDelegate")) return fail("the application did not launch");
    host_ = std::make_unique<ui::WindowHost>();
    if (!host_->open("kd-app-window", 1, &why)) return fail(why);
    // The skip button comes with the welcome's answer and leads to the tabs; without pages the
    // welcome ends by itself. (The network indicator tells nothing here: a late answer to an
    // earlier run in this process turns it off.)
    if (!runUntil(
            [&] {
              auto w = welcome();
              return tabs() || (w && w->skipButton());
            },
            30))
      return fail("the welcome did not load");
    if (auto w = welcome()) host_->tap(centre(*w->skipButton()));
    if (!runUntil([&] { return tabs() != nullptr; }, 30)) return fail("the skip button did not lead to the tabs");
    return true;
  }

  ui::WindowHost& host() { return *host_; }
  Ref<app::KDTabBarController> tabs() const { return rt::as<app::KDTabBarController>(rootViewController()); }

  /// Taps at `p` (window points), then lets `seconds` pass in the window.
  void tap(gfx::Point p, double seconds) {
    host_->tap(p);
    host_->run(seconds);
  }

  /// Runs the window until `done` or `seconds` pass; answers `done()`.
  template <class Done> bool runUntil(Done done, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline) host_->run(0.05);
    return done();
  }

  /// Closes the window and takes the application down, its loads and players ended.
  void stop() {
    if (!started_) return;
    started_ = false;
    // The progress display is the process's: it leaves with this run, not in a later one.
    auto hud = widgets::PHProgressHUD::sharedView();
    if (hud->alpha() > 0 || hud->superview()) {
      hud->performDismiss();
      if (host_) runUntil([&] { return !hud->superview(); }, 3);
    }
    hud->setFadeOutTimer(nullptr);
    if (host_) host_->close();
    host_.reset();
    ui::MediaEngine::stopAll();
    app::stopPictureDownloads();
    for (auto& w : ui::Application::sharedApplication()->windows()) w->setHidden(true);
    ui::Application::sharedApplication()->resetForTesting();
    ui::Transaction::flush();
    fd::RunLoopDriver::runUntilIdle();
    if (service_) service_->stop();
    service_.reset();
    fd::setLogSink(nullptr);
    // The run's timers and blocks are on the real clock: a later test starts from a clean loop.
    fd::RunLoopDriver::reset();
    unsetenv("KD_HOME_OVERRIDE");
    unsetenv("KD_DEFAULTS_PATH");
    fd::UserDefaults::resetStandardUserDefaults();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  Ref<ui::ViewController> rootViewController() const {
    auto d = std::dynamic_pointer_cast<app::AppDelegate>(ui::Application::sharedApplication()->delegate());
    auto w = d ? d->window() : nullptr;
    return w ? rt::as<ui::ViewController>(w->rootViewController()) : nullptr;
  }
  Ref<app::KDWelcomeViewController> welcome() const {
    return rt::as<app::KDWelcomeViewController>(rootViewController());
  }
  static gfx::Point centre(ui::View& v) {
    if (auto w = v.window()) w->layoutIfNeeded();
    auto f = v.convertRectToView(v.bounds(), nullptr);
    return {f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2};
  }

  std::filesystem::path dir_;
  std::unique_ptr<sample::SampleServer> service_;
  std::unique_ptr<ui::WindowHost> host_;
  bool started_ = false;
};

}  // namespace apptest
