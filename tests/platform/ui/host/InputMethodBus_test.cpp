// Finding the input method's bus address, and noticing when it publishes an address (again).
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/ui/host/InputMethodBus.h"
#include "platform/ui/host/InputMethodReturn.h"
#include "tests/support/SoundSetup.h"  // ScopedEnvironment

namespace {

/// A folder of the test's own, removed after it.
struct TemporaryFolder {
  std::filesystem::path path;
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kd-im-return-XXXXXX").string();
    path = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

// The address file is named after the machine, the display's host and number, in the user's
// configuration folder; the address is read from it unless IBUS_ADDRESS gives it.
TEST(InputMethodBus, FindsTheAddressFileOfTheDisplay) {
  if (access("/var/lib/dbus/machine-id", R_OK) != 0 && access("/etc/machine-id", R_OK) != 0)
    GTEST_SKIP() << "this machine has no id";
  TemporaryFolder config;
  ASSERT_FALSE(config.path.empty());
  testsupport::ScopedEnvironment env;
  env.set("IBUS_ADDRESS", std::nullopt);
  env.set("XDG_CONFIG_HOME", config.path.string());
  const std::string folder = config.path.string() + "/ibus/bus/";
  struct Case {
    const char* display;
    const char* ending;  // null: no file
  } cases[] = {
      {":0", "-unix-0"}, {":12.1", "-unix-12"}, {"box:3", "-box-3"}, {"", nullptr}, {"nocolon", nullptr}, {":", nullptr},
  };
  for (const auto& c : cases) {
    env.set("DISPLAY", c.display);
    const std::string file = ui::inputMethodAddressFile();
    if (!c.ending) {
      EXPECT_EQ(file, "") << c.display;
      continue;
    }
    EXPECT_EQ(file.rfind(folder, 0), 0u) << file;
    EXPECT_TRUE(file.ends_with(c.ending)) << file;
    EXPECT_GT(file.size(), folder.size() + std::strlen(c.ending)) << "the machine named: " << file;
  }

  env.set("DISPLAY", ":5");
  const std::string file = ui::inputMethodAddressFile();
  EXPECT_EQ(ui::inputMethodBusAddress(), "") << "no file yet";
  std::filesystem::create_directories(folder);
  std::ofstream(file) << "# written by the input method\nIBUS_ADDRESS=unix:abstract=/tmp/dbus-a,guid=1\nIBUS_DAEMON_PID=7\n";
  EXPECT_EQ(ui::inputMethodBusAddress(), "unix:abstract=/tmp/dbus-a,guid=1");
  env.set("IBUS_ADDRESS", "unix:path=/run/given");
  EXPECT_EQ(ui::inputMethodBusAddress(), "unix:path=/run/given");
  EXPECT_EQ(ui::inputMethodAddressFile(), "") << "the address is given, not published";
}

// The watch tells when the address file is written again, however it is written (in place,
// beside and renamed over it, made anew), and nothing else in its folder; its descriptor is
// readable until it has been asked, and a file removed does not wake the window.
TEST(InputMethodBus, AWatchTellsWhenTheAddressFileIsWrittenAgain) {
  TemporaryFolder folder;
  ASSERT_FALSE(folder.path.empty());
  const std::string file = (folder.path / "machine-unix-0").string();
  std::ofstream(file) << "IBUS_ADDRESS=unix:abstract=/old\n";
  auto watch = ui::InputMethodReturn::watch(file);
  ASSERT_TRUE(watch);
  EXPECT_FALSE(readable(watch->descriptor()));
  EXPECT_FALSE(watch->written());

  auto write = [](const std::string& path) { std::ofstream(path) << "IBUS_ADDRESS=unix:abstract=/new\n"; };
  struct Case {
    const char* what;
    std::function<void()> change;
    bool woken, told;
  } cases[] = {
      {"written in place", [&] { write(file); }, true, true},
      {"written beside and renamed over it", [&] { write(file + ".tmp"); std::filesystem::rename(file + ".tmp", file); }, true, true},
      {"removed", [&] { std::filesystem::remove(file); }, false, false},
      {"made anew", [&] { write(file); }, true, true},
      {"another display's file written", [&] { write((folder.path / "machine-unix-1").string()); }, true, false},
      {"a file whose name starts with it", [&] { write(file + "0"); }, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_EQ(readable(watch->descriptor()), c.woken);
    EXPECT_EQ(watch->written(), c.told);
    EXPECT_FALSE(readable(watch->descriptor())) << "taken";
    EXPECT_FALSE(watch->written()) << "told once";
  }

  EXPECT_FALSE(ui::InputMethodReturn::watch("")) << "no file named";
  EXPECT_FALSE(ui::InputMethodReturn::watch(folder.path.string() + "/")) << "a folder, not a file";
}

// The input method never ran for this user: its address file's folder, and the folders above
// it, are made only when it first starts. The watch begins on the nearest folder there is and
// follows the path down as folders are made (one at a time, or all at once faster than it
// follows, or moved into place with the file in them), and tells when the file is written;
// when a folder of the path is removed it goes back up. Nothing else on the way tells.
TEST(InputMethodBus, AWatchFollowsTheAddressFilesPathAsItsFoldersAreMade) {
  TemporaryFolder top;
  ASSERT_FALSE(top.path.empty());
  const auto config = top.path / "config", ibus = config / "ibus", bus = ibus / "bus";
  const std::string file = (bus / "machine-unix-0").string();
  auto watch = ui::InputMethodReturn::watch(file);
  ASSERT_TRUE(watch) << "a folder above it is watched";
  EXPECT_FALSE(watch->written());

  auto write = [](const std::filesystem::path& path) { std::ofstream(path) << "IBUS_ADDRESS=unix:abstract=/new\n"; };
  struct Case {
    const char* what;
    std::function<void()> change;
    bool told;
  } cases[] = {
      {"another folder made beside the path", [&] { std::filesystem::create_directory(top.path / "other"); }, false},
      {"a file named as the next folder", [&] { write(config); }, false},
      {"the file of that name removed, the folder made", [&] { std::filesystem::remove(config); std::filesystem::create_directory(config); }, false},
      {"the rest made at once, with the file", [&] { std::filesystem::create_directories(bus); write(file); }, true},
      {"the file written again", [&] { write(file); }, true},
      {"its folders removed", [&] { std::filesystem::remove_all(ibus); }, false},
      {"the next folder made again", [&] { std::filesystem::create_directory(ibus); }, false},
      {"the file's folder made", [&] { std::filesystem::create_directory(bus); }, false},
      {"another display's file written", [&] { write(bus / "machine-unix-1"); }, false},
      {"the file written", [&] { write(file); }, true},
      {"the folders replaced by ones moved into place with the file",
       [&] {
         std::filesystem::remove_all(ibus);
         std::filesystem::create_directories(top.path / "staged" / "bus");
         write(top.path / "staged" / "bus" / "machine-unix-0");
         std::filesystem::rename(top.path / "staged", ibus);
       },
       true},
      {"the file written in place there", [&] { write(file); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    if (c.told) {
      EXPECT_TRUE(readable(watch->descriptor()));
    }
    EXPECT_EQ(watch->written(), c.told);
    EXPECT_FALSE(readable(watch->descriptor())) << "taken";
    EXPECT_FALSE(watch->written()) << "told once";
  }
}

}  // namespace
