// Settings every test program starts with; the environment's own values still come first.
#include <cstdlib>

namespace {

// Test programs make no sound: media plays through no audio device unless one is named.
[[maybe_unused]] const bool silent = setenv("KD_AUDIO_OUTPUT", "null", 0) == 0;

}  // namespace
