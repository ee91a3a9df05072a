#include "platform/ui/host/InputMethodBus.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string_view>

#include "platform/runtime/String.h"

namespace ui {

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A bus address escapes bytes as %xx; a value with a bad escape names no socket.
std::string decodeEscapes(const std::string& s) {
  auto decoded = rt::String(s).stringByRemovingPercentEncoding();
  return decoded ? decoded->utf8() : std::string();
}

/// Calls `part` with each piece of `text` between separators.
void eachPart(std::string_view text, char separator, const std::function<void(std::string_view)>& part) {
  for (size_t from = 0; from <= text.size();) {
    size_t end = std::min(text.find(separator, from), text.size());
    part(text.substr(from, end - from));
    from = end + 1;
  }
}

std::string firstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

std::vector<std::string> busSocketAddresses(const std::string& busAddress) {
  std::vector<std::string> found;
  eachPart(busAddress, ';', [&](std::string_view one) {
    if (!one.starts_with("unix:")) return;
    eachPart(one.substr(5), ',', [&](std::string_view pair) {
      bool abstract = pair.starts_with("abstract=");
      if (!abstract && !pair.starts_with("path=")) return;
      std::string name = decodeEscapes(std::string(pair.substr(pair.find('=') + 1)));
      if (!name.empty()) found.push_back(abstract ? '\0' + name : name);
    });
  });
  return found;
}

std::string inputMethodAddressFile() {
  if (!env("IBUS_ADDRESS").empty()) return "";
  // Named after the machine, the display's host ("unix" when local) and the display's number.
  std::string display = env("DISPLAY");
  size_t colon = display.rfind(':');
  if (colon == std::string::npos) return "";
  std::string host = display.substr(0, colon);
  if (host.empty()) host = "unix";
  std::string number = display.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  std::string machine = firstLine("/var/lib/dbus/machine-id");
  if (machine.empty()) machine = firstLine("/etc/machine-id");
  std::string config = env("XDG_CONFIG_HOME");
  if (config.empty()) {
    if (env("HOME").empty()) return "";
    config = env("HOME") + "/.config";
  }
  if (machine.empty() || number.empty()) return "";
  return config + "/ibus/bus/" + machine + "-" + host + "-" + number;
}

std::string inputMethodBusAddress() {
  if (std::string address = env("IBUS_ADDRESS"); !address.empty()) return address;
  std::string file = inputMethodAddressFile();
  if (file.empty()) return "";
  std::ifstream in(file);
  const std::string key = "IBUS_ADDRESS=";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  return "";
}

std::vector<int> descriptorsConnectedTo(const std::vector<std::string>& socketAddresses) {
  std::vector<int> found;
  if (socketAddresses.empty()) return found;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return found;
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == dirfd(dir)) continue;
    sockaddr_un peer{};
    socklen_t length = sizeof peer;
    if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sun_family != AF_UNIX)
      continue;
    size_t size = length > offsetof(sockaddr_un, sun_path) ? length - offsetof(sockaddr_un, sun_path) : 0;
    std::string name(peer.sun_path, size);
    // A path is NUL-terminated within the length; an abstract name is the whole length.
    if (!name.empty() && name[0] != '\0') name = name.substr(0, name.find('\0'));
    for (const auto& wanted : socketAddresses)
      if (name == wanted) found.push_back(static_cast<int>(fd));
  }
  closedir(dir);
  return found;
}

}  // namespace ui
