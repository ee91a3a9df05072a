#pragma once
// The input method's bus: the window library talks to the desktop's input method over a
// private bus connection of its own that it reads only when its events are pumped, and does not
// hand out. Its descriptor is found among the process's sockets by the address the input method
// publishes (IBUS_ADDRESS, else the address file for this user, machine and display), so that
// the window host can wake when the input method sends something.
#include <string>
#include <vector>

namespace ui {

/// The socket addresses (a path, or an abstract name starting with '\0') named by a bus
/// address such as "unix:path=/run/x,guid=..." (';' separates alternatives; %xx escapes are
/// decoded, and a value with a bad one is skipped); other transports are skipped.
std::vector<std::string> busSocketAddresses(const std::string& busAddress);

/// The input method's bus address for this process's user and display; empty when none is
/// published.
std::string inputMethodBusAddress();

/// The file the input method writes its address to for this user, machine and display (each
/// time it starts); empty when IBUS_ADDRESS names the address instead, or none can be named.
std::string inputMethodAddressFile();

/// The descriptors of this process's sockets connected to one of `socketAddresses`.
std::vector<int> descriptorsConnectedTo(const std::vector<std::string>& socketAddresses);

}  // namespace ui
