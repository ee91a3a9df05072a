#pragma once
// Where the desktop's input method (ibus) publishes the address of its bus: IBUS_ADDRESS, else
// the address file it writes for this user, machine and display each time it starts.
#include <string>

namespace ui {

/// The input method's bus address for this process's user and display; empty when none is
/// published.
std::string inputMethodBusAddress();

/// The file the input method writes its address to for this user, machine and display (each
/// time it starts); empty when IBUS_ADDRESS names the address instead, or none can be named.
std::string inputMethodAddressFile();

}  // namespace ui
