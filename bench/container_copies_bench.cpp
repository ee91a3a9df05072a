// The copy rows of foundation_containers_bench (ContainerCopies.h) in a program of their own, so
// that copies_beside.sh can build them on another tree and run the two in turns; with
// --copy_change_rows[=REGEX], the rows of a change after a copy (CopyThenChange.h) instead, each
// in a child process of this program (--copy_change_child=ROW).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/ContainerCopies.h"
#include "bench/CopyThenChange.h"

int main(int argc, char** argv) {
  // A row's child answers before anything here touches the allocator.
  constexpr const char kChild[] = "--copy_change_child=", kRows[] = "--copy_change_rows";
  if (argc == 2 && std::strncmp(argv[1], kChild, sizeof kChild - 1) == 0)
    return copies::runCopyThenChangeChild(argv[1] + sizeof kChild - 1);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kRows, sizeof kRows - 1) != 0) continue;
    const char* rest = argv[i] + sizeof kRows - 1;
    copies::runCopyThenChangeRows(*rest == '=' ? rest + 1 : "");
    return 0;
  }
  copies::registerRows();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  copies::printRows();
  benchmark::Shutdown();
  return 0;
}
