// The copy rows of foundation_containers_bench (ContainerCopies.h) in a program of their own, so
// that copies_beside.sh can build them on another tree and run the two in turns.
#include <benchmark/benchmark.h>

#include "bench/ContainerCopies.h"

int main(int argc, char** argv) {
  copies::registerRows();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  copies::printRows();
  benchmark::Shutdown();
  return 0;
}
