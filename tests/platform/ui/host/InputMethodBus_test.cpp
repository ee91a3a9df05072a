// Finding the input method's bus connection among the process's sockets by its address.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "platform/ui/host/InputMethodBus.h"

namespace {

TEST(InputMethodBus, ReadsTheUnixSocketsOfABusAddress) {
  struct Case {
    const char* address;
    std::vector<std::string> sockets;
  } cases[] = {
      {"unix:path=/home/a/.cache/ibus/dbus-x1,guid=5f", {"/home/a/.cache/ibus/dbus-x1"}},
      {"unix:abstract=/tmp/dbus-Q,guid=1", {std::string("\0/tmp/dbus-Q", 12)}},
      {"unix:guid=1,path=/run/a%20b%2c", {"/run/a b,"}},
      {"tcp:host=localhost,port=1;unix:path=/run/b", {"/run/b"}},
      {"unix:tmpdir=/tmp", {}},
      {"", {}},
      {"unix:path=", {}},
      {"unix:path=/run/a%zz;unix:path=/run/c", {"/run/c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::busSocketAddresses(c.address), c.sockets) << c.address;
}

// A listening socket of the test's own, by path and by abstract name: the client end is found,
// the listening and accepted ends and other sockets are not.
TEST(InputMethodBus, FindsTheDescriptorConnectedToTheAddress) {
  const std::string path = "/tmp/kd-im-bus-" + std::to_string(getpid());
  const std::string abstractName = std::string("\0kd-im-bus-", 11) + std::to_string(getpid());
  for (const std::string& name : {path, abstractName}) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::copy(name.begin(), name.end(), address.sun_path);
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (name[0] ? 1 : 0));
    unlink(path.c_str());
    int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(server, 1), 0);
    int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), length), 0);
    int accepted = accept(server, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);

    const std::string bus = name[0] ? "unix:path=" + name + ",guid=0" : "unix:abstract=" + name.substr(1) + ",guid=0";
    EXPECT_EQ(ui::descriptorsConnectedTo(ui::busSocketAddresses(bus)), std::vector<int>{client}) << bus;
    EXPECT_TRUE(ui::descriptorsConnectedTo(ui::busSocketAddresses("unix:path=/tmp/kd-no-such-bus")).empty());
    for (int f : {client, accepted, server, pair[0], pair[1]}) close(f);
  }
  unlink(path.c_str());
}

}  // namespace
