#pragma once
// The order in which the media library tries its sound outputs when none is named. Its first
// choice, PipeWire, prints errors to the terminal whenever it fails, even when a later output
// opens; without a PipeWire daemon it always fails, so it is tried last.
#include <string>

namespace ui {

/// The outputs to try, comma-separated: `choices` (the library's outputs in its own order, up
/// to "null", which ends those it tries by itself) with PipeWire's moved last when no daemon
/// answers. Empty to keep the library's order.
std::string audioOutputOrder(const std::string& choices, bool pipeWireAnswers);

/// Whether a PipeWire daemon takes a connection at a socket its client library would use.
bool pipeWireAnswers();

}  // namespace ui
