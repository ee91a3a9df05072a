// The application's entry: reads the command line, then runs the application in a window or,
// headless, plays a script and writes its shots.
#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/launch/KDApplicationRun.h"
#include "app/launch/KDLaunchOptions.h"

int main(int argc, char** argv) {
  // Picture answers and their decodes are large blocks that live briefly, on many threads. The
  // allocator's default raises its threshold for mapping a block of its own each time such a block
  // is freed, after which blocks of that size come from the threads' heaps and stay with the process
  // once freed: a tour with a 20 MB picture everywhere then peaked at 1.85 GB, against 0.9 GB with
  // the threshold held. A fixed threshold gives every block of 1 MB or more back as it is freed.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = app::parseLaunchOptions(args, &error);
  if (!options) {
    std::fprintf(stderr, "kdapp: %s\n%s", error.c_str(), app::launchUsage());
    return 2;
  }
  if (options->checkOnly) return 0;
  if (options->help) {
    std::fputs(app::launchUsage(), stdout);
    return 0;
  }
  return app::runApplication(*options, [](const std::string& line) { std::printf("%s\n", line.c_str()); std::fflush(stdout); });
}
