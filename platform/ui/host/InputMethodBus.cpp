/*
 * Finds the input method's bus address: IBUS_ADDRESS when set, else the value on the
 * `IBUS_ADDRESS=` line of an address file whose path is built from the config directory, the
 * machine id and DISPLAY.
 */
#include "platform/ui/host/InputMethodBus.h"

#include <cstdlib>
#include <fstream>

namespace ui {

namespace {

// An unset variable and an empty one both come back empty, so callers treat them alike.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Empty when the file cannot be opened or its first line is empty.
std::string firstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

std::string inputMethodAddressFile() {
  if (!env("IBUS_ADDRESS").empty()) return "";
  // Named after the machine, the display's host ("unix" when local) and the display's number.
  std::string display = env("DISPLAY");
  // For example, DISPLAY ":0.0" gives host "" (so "unix") and number "0"; a DISPLAY with no colon
  // names no file.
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

}  // namespace ui
