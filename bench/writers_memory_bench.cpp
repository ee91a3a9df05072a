// What the writers hold, and what writing a document again costs, each row in a child process
// of this program whose allocator was never tuned (writers_beside.sh --memory_rows_only runs them
// beside other commits; --only=TEXT runs the rows whose label holds TEXT):
//   idle:     1, 8 and 64 threads each write one document three times and wait; the resident
//             memory they add while they wait, once they have exited, and at the peak, over the
//             process's before they started. Every writer (XML and binary property lists, JSON
//             plain, with sorted keys and pretty printed, keyed archives plain and secure) over
//             nested entries (100, 1,000, 7,000 and 20,000), flat entries (1,000 and 20,000) and
//             long text (3,000 entries of 1 to 3 KB), and the rows measured before (keyed archives
//             of 1,400 nested entries, a binary list of 3,500, XML of 3,000). What they add, while
//             waiting and after exiting, should stay within 1.25x of dd0dd40's + 16 MB.
//   together: eight threads each writing the 1,000-entry document at once, each writer: a
//             document should take no more processor time than on dd0dd40.
//   archive peaks: 10^5 objects of a class with its own coding, each naming five others at
//             random, its four neighbours in a grid, or its next and previous in a list,
//             archived: the peak resident memory over that before, the archive's size and the
//             time; the peak should stay within 1.1x of dd0dd40's (--archive_peak_million adds
//             a grid and a list of 10^6).
//   again:    one document written eleven times by one thread: the processor time of the first
//             write and of the ten after it, and their page faults. A keyed archive of a
//             100,000-entry flat dictionary, of 10,000 small dictionaries in an array, and of a
//             10,000-entry flat dictionary plain and secure: writing again should cost no more than
//             1.1x what it did on 0578790.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AllocatorTurns.h"
#include "ProcessStatus.h"
#include "RatioReporter.h"
#include "WriterDocuments.h"
#include "platform/foundation/serialization/Coding.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/values/Array.h"
#include "platform/runtime/Exception.h"

namespace {

using namespace bench;

// Rows whose label holds this text run; all when empty.
std::string only;
bool chosen(const char* label) { return only.empty() || std::strstr(label, only.c_str()) != nullptr; }

/// Starts the process's resident peak (VmHWM) again from its resident size now; false when the
/// system does not let it.
bool restartPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

// The child's part ("WRITER,SHAPE,ENTRIES,THREADS"): the threads each write the document three
// times and wait; prints the kilobytes of resident memory they add while they wait, once they
// have exited, and at the peak over the process's before they started (-1 when the peak cannot
// be restarted), and the document's length.
int runIdleChild(const std::string& rowText) {
  int writer = 0, shape = 0, entries = 0, threads = 0;
  if (std::sscanf(rowText.c_str(), "%d,%d,%d,%d", &writer, &shape, &entries, &threads) != 4 || threads < 1) return 2;
  const rt::Id document = documentOf(static_cast<DocumentShape>(shape), entries);
  std::mutex lock;
  std::condition_variable changed;
  int waiting = 0;
  bool released = false, failed = false;
  size_t length = 0;
  const bool peakRestarted = restartPeak();
  const long before = statusKilobytes("VmRSS");
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i)
    pool.emplace_back([&] {
      size_t written = 0;
      for (int round = 0; round < 3; ++round) {
        Ref<fd::Data> bytes = writeNested(static_cast<NestedWriter>(writer), document);
        written = bytes ? bytes->length() : 0;
      }
      std::unique_lock<std::mutex> held(lock);
      if (written == 0 || (length && written != length)) failed = true;
      length = written;
      ++waiting;
      changed.notify_all();
      changed.wait(held, [&] { return released; });
    });
  long whileWaiting = 0, peak = -1;
  {
    std::unique_lock<std::mutex> held(lock);
    changed.wait(held, [&] { return waiting == threads; });
    whileWaiting = statusKilobytes("VmRSS");
    if (peakRestarted) peak = statusKilobytes("VmHWM");
    released = true;
    changed.notify_all();
  }
  for (std::thread& t : pool) t.join();
  const long afterExit = statusKilobytes("VmRSS");
  if (failed) return 1;
  std::printf("%ld %ld %ld %zu\n", whileWaiting - before, afterExit - before, peak < 0 ? -1 : peak - before, length);
  return 0;
}

struct IdleDocument {
  NestedWriter writer;
  DocumentShape shape;
  int entries;
};

std::vector<IdleDocument> idleDocuments() {
  std::vector<IdleDocument> documents;
  for (NestedWriter writer : {NestedXML, NestedBinary, NestedJSON, NestedJSONSorted, NestedJSONPretty, NestedArchive,
                              NestedSecureArchive}) {
    for (int entries : {100, 1000, 7000, 20000}) documents.push_back({writer, NestedDocument, entries});
    for (int entries : {1000, 20000}) documents.push_back({writer, FlatDocument, entries});
    documents.push_back({writer, TextDocument, 3000});
  }
  // The rows measured before these.
  for (IdleDocument d : {IdleDocument{NestedArchive, NestedDocument, 1400}, IdleDocument{NestedBinary, NestedDocument, 3500},
                         IdleDocument{NestedXML, NestedDocument, 3000}})
    documents.push_back(d);
  return documents;
}

// Each document, by as many threads as a program might have writing now and then, each in a
// child of its own whose allocator was never tuned.
void reportIdleThreads() {
  bool header = false;
  for (const IdleDocument& document : idleDocuments())
    for (int threads : {1, 8, 64}) {
      char label[128];
      std::snprintf(label, sizeof label, "Idle %-11s %-6s %5d entries, %2d thread%s",
                    kNestedWriterNames[document.writer], kDocumentShapeNames[document.shape], document.entries,
                    threads, threads == 1 ? " " : "s");
      if (!chosen(label)) continue;
      if (!header) {
        std::printf("Threads idle after writing (each thread writes the document three times and waits; resident "
                    "memory the threads add while they wait, once they have exited, and at the peak (VmHWM, "
                    "restarted as they start), over the process's before they started; untuned, a child process "
                    "each; both to stay within 1.25x of dd0dd40's + 16 MB):\n");
        header = true;
      }
      const std::string rowText = std::to_string(document.writer) + "," + std::to_string(document.shape) + "," +
                               std::to_string(document.entries) + "," + std::to_string(threads);
      const std::string output = runSelf({"--idle_child=" + rowText}, false);
      long waiting = 0, exited = 0, peak = 0;
      size_t length = 0;
      if (std::sscanf(output.c_str(), "%ld %ld %ld %zu", &waiting, &exited, &peak, &length) != 4) {
        std::printf("%s: the child failed\n", label);
        continue;
      }
      std::printf("%s: waiting %7.1f MB, exited %7.1f MB, peak ", label, waiting / 1024.0, exited / 1024.0);
      if (peak < 0) std::printf("unknown");
      else std::printf("%7.1f MB", peak / 1024.0);
      std::printf("; %zu bytes a document\n", length);
      std::fflush(stdout);
    }
}

constexpr int kTogetherThreads = 8;
constexpr int kTogetherEntries = 1000;
constexpr int kTogetherWarm = 5, kTogetherTimed = 50;

// The child's part ("WRITER"): eight threads let go at once each write the 1,000-entry document
// a few times to warm up and then kTogetherTimed times, each timed; prints the median processor
// time of a document's write on its thread in microseconds, and the wall time from the start to
// the last thread's end over the documents a thread wrote.
int runTogetherChild(const std::string& rowText) {
  const auto writer = static_cast<NestedWriter>(std::stoi(rowText));
  const rt::Id document = nestedEntries(kTogetherEntries);
  std::mutex lock;
  std::condition_variable changed;
  bool started = false, failed = false;
  std::vector<double> seconds;
  std::vector<std::thread> pool;
  for (int i = 0; i < kTogetherThreads; ++i)
    pool.emplace_back([&] {
      {
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [&] { return started; });
      }
      std::vector<double> mine;
      bool wrote = true;
      for (int n = 0; n < kTogetherWarm + kTogetherTimed; ++n) {
        const double start = threadSeconds();
        wrote = writeNested(writer, document) && wrote;  // its bytes let go within the time, as above
        if (n >= kTogetherWarm) mine.push_back(threadSeconds() - start);
      }
      std::lock_guard<std::mutex> held(lock);
      seconds.insert(seconds.end(), mine.begin(), mine.end());
      failed = failed || !wrote;
    });
  const auto start = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> held(lock);
    started = true;
  }
  changed.notify_all();
  for (std::thread& t : pool) t.join();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (failed) return 1;
  std::printf("%.3f %.3f\n", median(seconds) * 1e6, wall / (kTogetherWarm + kTogetherTimed) * 1e6);
  return 0;
}

void reportWritingTogether() {
  bool header = false;
  for (NestedWriter writer : {NestedXML, NestedBinary, NestedJSON, NestedArchive, NestedSecureArchive}) {
    char label[96];
    std::snprintf(label, sizeof label, "Together %-7s %4d entries, %d threads", kNestedWriterNames[writer],
                  kTogetherEntries, kTogetherThreads);
    if (!chosen(label)) continue;
    if (!header) {
      std::printf("Writing together (%d threads let go at once, each writing a %d-entry document %d times; the "
                  "median processor time of a document on its thread, and the wall time over the documents a "
                  "thread wrote; untuned, a child process each; a document to take no longer than on dd0dd40):\n",
                  kTogetherThreads, kTogetherEntries, kTogetherWarm + kTogetherTimed);
      header = true;
    }
    const std::string output = runSelf({"--together_child=" + std::to_string(writer)}, false);
    double micros = 0, wall = 0;
    if (std::sscanf(output.c_str(), "%lf %lf", &micros, &wall) != 2) std::printf("%s: the child failed\n", label);
    else std::printf("%s: %9.1f us a document, %9.1f us wall a document a thread\n", label, micros, wall);
  }
}

// An object of a program's model, coding its links to others under "l0", "l1"... and a number.
class BenchLinkedNode : public rt::Object, public fd::Coding {
  RT_CLASS(BenchLinkedNode, rt::Object)
 public:
  std::vector<rt::Id> links;  // null where a link is missing (a grid's edge, a list's ends)
  int64_t number = 0;
  void encodeWithCoder(fd::KeyedArchiver& c) const override {
    static const rt::String kKeys[] = {"l0", "l1", "l2", "l3", "l4"};
    static const rt::String kNumber = "n";
    for (size_t i = 0; i < links.size(); ++i) c.encodeObject(links[i], kKeys[i]);
    c.encodeInt64(number, kNumber);
  }
  bool initWithCoder(fd::KeyedUnarchiver&) override { return false; }
};

RT_IMPLEMENT(BenchLinkedNode) { c.protocol("NSCoding"); }

enum GraphShape : int { RandomFive, Grid, DoublyLinked };
constexpr const char* kGraphShapeNames[] = {"random five", "grid", "list"};

// `count` nodes, each naming five others at random (a fixed seed), its four neighbours in a
// grid (400 wide at 10^5, square at 10^6) or the next and the previous; archived as an array of
// them all, so that every shape archives every node. The links make loops, so the nodes are
// never let go: the child ends with them. The list of 10^6 is a chain of a million codings,
// the most the archiver takes one inside the other: one node more and it refuses.
rt::Id linkedGraph(GraphShape shape, int count) {
  std::vector<Ref<BenchLinkedNode>> nodes;
  nodes.reserve(count);
  for (int i = 0; i < count; ++i) {
    nodes.push_back(rt::make<BenchLinkedNode>());
    nodes.back()->number = i;
  }
  if (shape == RandomFive) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> other(0, count - 2);
    for (int i = 0; i < count; ++i)
      for (int l = 0; l < 5; ++l) {
        const int j = other(random);
        nodes[i]->links.push_back(nodes[j < i ? j : j + 1]);
      }
  } else if (shape == Grid) {
    const int width = count >= 1000000 ? static_cast<int>(std::lround(std::sqrt(count))) : 400;
    auto at = [&](int x, int y) -> rt::Id {
      const int i = y * width + x;
      return x < 0 || x >= width || y < 0 || i >= count ? rt::Id() : rt::Id(nodes[i]);
    };
    for (int i = 0; i < count; ++i) {
      const int x = i % width, y = i / width;
      nodes[i]->links = {at(x + 1, y), at(x, y + 1), at(x - 1, y), at(x, y - 1)};
    }
  } else {
    for (int i = 0; i < count; ++i)
      nodes[i]->links = {i + 1 < count ? rt::Id(nodes[i + 1]) : rt::Id(), i > 0 ? rt::Id(nodes[i - 1]) : rt::Id()};
  }
  std::vector<rt::Id> all(nodes.begin(), nodes.end());
  return fd::Array::create(std::move(all));
}

// The child's part ("SHAPE,COUNT"): builds the graph, then archives it; prints the kilobytes the
// resident peak (VmHWM, restarted just before) rose over the resident size just before, the
// archive's length and hash and the seconds the archiving took; or "refused" and the reason.
int runArchivePeakChild(const std::string& rowText) {
  int shape = 0, count = 0;
  if (std::sscanf(rowText.c_str(), "%d,%d", &shape, &count) != 2 || count < 2) return 2;
  const rt::Id root = linkedGraph(static_cast<GraphShape>(shape), count);
  if (!restartPeak()) return 3;
  const long before = statusKilobytes("VmRSS");
  const auto start = std::chrono::steady_clock::now();
  Ref<fd::Data> archive;
  try {
    archive = fd::KeyedArchiver::archivedDataWithRootObject(root);
  } catch (const rt::Exception& e) {
    std::printf("refused %s\n", e.reason().utf8().c_str());
    std::fflush(stdout);
    _exit(0);  // the graph's loops keep it; nothing is gained by taking it apart
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long peak = statusKilobytes("VmHWM");
  if (!archive) return 1;
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < archive->length(); ++i) hash = (hash ^ archive->bytes()[i]) * 1099511628211ull;
  std::printf("%ld %zu %016llx %.4f\n", peak - before, archive->length(), static_cast<unsigned long long>(hash),
              seconds);
  std::fflush(stdout);
  _exit(0);
}

void reportArchivePeaks(bool million) {
  struct Graph {
    GraphShape shape;
    int count;
  };
  std::vector<Graph> graphs = {{RandomFive, 100000}, {Grid, 100000}, {DoublyLinked, 100000}};
  if (million) graphs.insert(graphs.end(), {{Grid, 1000000}, {DoublyLinked, 1000000}});
  bool header = false;
  for (const Graph& graph : graphs) {
    char label[96];
    std::snprintf(label, sizeof label, "Archive peak %-11s %7d objects", kGraphShapeNames[graph.shape], graph.count);
    if (!chosen(label)) continue;
    if (!header) {
      std::printf("Archiving large graphs (10^5 objects of a class of its own coding, their links under keys; peak "
                  "resident memory (VmHWM, restarted just before) over the resident size just before the "
                  "archiving, the graph built; untuned, a child process each; to stay within 1.1x of dd0dd40's):\n");
      header = true;
    }
    const std::string output =
        runSelf({"--archive_peak_child=" + std::to_string(graph.shape) + "," + std::to_string(graph.count)}, false);
    long added = 0;
    size_t length = 0;
    char hash[64] = {};
    double seconds = 0;
    if (output.rfind("refused ", 0) == 0) {
      std::printf("%s: refused: %s", label, output.c_str() + 8);
    } else if (std::sscanf(output.c_str(), "%ld %zu %63s %lf", &added, &length, hash, &seconds) != 4) {
      std::printf("%s: the child failed\n", label);
    } else {
      std::printf("%s: added %7.1f MB at the peak, %.3f s; archive %.2f MB (%zu bytes, hash %s)\n", label,
                  added / 1024.0, seconds, length / 1048576.0, length, hash);
    }
  }
}

// --- Writing the same document again, in one process -----------------------------------

constexpr int kAgainWrites = 11;

// The child's part ("WRITER,SHAPE,ENTRIES"): writes the document kAgainWrites times; prints the
// processor time of the first write and the mean of the others, in microseconds, the page
// faults of the first and the mean of the others, and the length and a hash of what it wrote.
int runAgainChild(const std::string& rowText) {
  int writer = 0, shape = 0, entries = 0;
  if (std::sscanf(rowText.c_str(), "%d,%d,%d", &writer, &shape, &entries) != 3) return 2;
  const rt::Id document = documentOf(static_cast<DocumentShape>(shape), entries);
  double first = 0, later = 0;
  long firstFaults = 0, laterFaults = 0;
  uint64_t hash = 1469598103934665603ull;
  size_t length = 0;
  for (int write = 0; write < kAgainWrites; ++write) {
    const long faults = threadFaults();
    const double start = threadSeconds();
    Ref<fd::Data> bytes = writeNested(static_cast<NestedWriter>(writer), document);
    const double seconds = threadSeconds() - start;
    // What was written is let go within the time, as a program writing it again would.
    if (!bytes) return 1;
    if (write == 0) {
      length = bytes->length();
      for (size_t i = 0; i < length; ++i) hash = (hash ^ bytes->bytes()[i]) * 1099511628211ull;
    } else if (bytes->length() != length) {
      return 1;
    }
    bytes = nullptr;
    const long took = threadFaults() - faults;
    if (write == 0) {
      first = seconds;
      firstFaults = took;
    } else {
      later += seconds;
      laterFaults += took;
    }
  }
  std::printf("%.1f %.1f %ld %.1f %zu %016llx\n", first * 1e6, later / (kAgainWrites - 1) * 1e6, firstFaults,
              static_cast<double>(laterFaults) / (kAgainWrites - 1), length, static_cast<unsigned long long>(hash));
  return 0;
}

void reportWritingAgain() {
  struct Again {
    NestedWriter writer;
    DocumentShape shape;
    int entries;
  };
  constexpr Again kRows[] = {{NestedArchive, FlatDocument, 100000},
                             {NestedArchive, BoxesDocument, 10000},
                             {NestedArchive, FlatDocument, 10000},
                             {NestedSecureArchive, FlatDocument, 10000}};
  bool header = false;
  for (const Again& row : kRows) {
    char label[128];
    std::snprintf(label, sizeof label, "Again %-7s %-5s %6d entries", kNestedWriterNames[row.writer],
                  kDocumentShapeNames[row.shape], row.entries);
    if (!chosen(label)) continue;
    if (!header) {
      std::printf("Writing again (one thread writes the document %d times; processor time of the writes after the "
                  "first, a write, then the first; untuned, a child process each; writing again to cost no more "
                  "than 1.1x 0578790's):\n",
                  kAgainWrites);
      header = true;
    }
    const std::string rowText =
        std::to_string(row.writer) + "," + std::to_string(row.shape) + "," + std::to_string(row.entries);
    const std::string output = runSelf({"--again_child=" + rowText}, false);
    double first = 0, later = 0, laterFaults = 0;
    long firstFaults = 0;
    size_t length = 0;
    char hash[64] = {};
    if (std::sscanf(output.c_str(), "%lf %lf %ld %lf %zu %63s", &first, &later, &firstFaults, &laterFaults, &length,
                    hash) != 6) {
      std::printf("%s: the child failed\n", label);
      continue;
    }
    std::printf("%s: again %9.1f us a write, first %9.1f us; page faults a write again %.1f, first %ld; %zu "
                "bytes, hash %s\n",
                label, later, first, laterFaults, firstFaults, length, hash);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A child writing for the rows below answers before anything here touches the allocator.
  if (argc == 2 && std::strncmp(argv[1], "--idle_child=", 13) == 0) return runIdleChild(argv[1] + 13);
  if (argc == 2 && std::strncmp(argv[1], "--together_child=", 17) == 0) return runTogetherChild(argv[1] + 17);
  if (argc == 2 && std::strncmp(argv[1], "--archive_peak_child=", 21) == 0) return runArchivePeakChild(argv[1] + 21);
  if (argc == 2 && std::strncmp(argv[1], "--again_child=", 14) == 0) return runAgainChild(argv[1] + 14);
  bool million = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--archive_peak_million") == 0) {
      million = true;
    } else if (std::strncmp(argv[i], "--only=", 7) == 0) {
      only = argv[i] + 7;
    } else {
      std::fprintf(stderr, "usage: %s [--only=TEXT] [--archive_peak_million]\n", argv[0]);
      return 2;
    }
  }
  reportIdleThreads();
  reportWritingTogether();
  reportArchivePeaks(million);
  reportWritingAgain();
  return 0;
}
