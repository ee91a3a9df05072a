/*
 * Decides whether to reorder the media library's sound outputs so that PipeWire is tried last.
 * pipeWireAnswers probes, by connecting, the sockets its client library would use, and
 * audioOutputOrder rewrites the comma-separated choices only when no daemon answered.
 */
#include "platform/ui/media/AudioOutputOrder.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace ui {
namespace {

constexpr const char* kPipeWire = "pipewire";

bool accepts(const std::string& path) {
  sockaddr_un address{};
  // A path with no room left for its terminating NUL in sun_path counts as not answering.
  if (path.size() >= sizeof(address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return connected;
}

}  // namespace

std::string audioOutputOrder(const std::string& choices, bool pipeWireAnswers) {
  if (pipeWireAnswers) return {};
  std::vector<std::string> outputs;
  std::istringstream in(choices);
  bool hasPipeWire = false;
  // Reading stops at "null" or the end: "pipewire,pulse,alsa,null,jack" gives
  // "pulse,alsa,pipewire".
  for (std::string name; std::getline(in, name, ',') && name != "null";) {
    if (name == kPipeWire) hasPipeWire = true;
    else if (!name.empty()) outputs.push_back(name);
  }
  // Without PipeWire among the choices, or with nothing else to put before it, the library's order
  // stands.
  if (!hasPipeWire || outputs.empty()) return {};
  outputs.push_back(kPipeWire);
  std::string order;
  for (const auto& name : outputs) order += (order.empty() ? "" : ",") + name;
  return order;
}

bool pipeWireAnswers() {
  const char* remote = std::getenv("PIPEWIRE_REMOTE");
  // An unset or empty PIPEWIRE_REMOTE falls back to the name pipewire-0, and an absolute name is
  // probed alone.
  const std::string name = remote && *remote ? remote : "pipewire-0";
  if (name.front() == '/') return accepts(name);
  // Every folder the client library's versions look in, so that a daemon found by any keeps
  // the library's own order.
  for (const char* variable : {"PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR", "USERPROFILE"})
    if (const char* dir = std::getenv(variable); dir && *dir && accepts(std::string(dir) + "/" + name)) return true;
  return accepts("/run/pipewire/" + name);
}

}  // namespace ui
