// Binary property lists whose containers are shared, read (and written back) beside the reading
// of a flat list of as many plain strings, at two sizes four times apart: reading each object
// once should keep the shared shape a small constant times the plain one at both sizes.
//   shared: N arrays, array i holding array i+1 twice and the string "level i" (2^N leaves
//           when each reference is copied); the nesting limit keeps 4N at or under 512
//   plain:  one array of the N strings "level i"
// XML lists read at M and 4M = 10^6 items of each kind, beside as many plain strings: reading
// should grow linearly in each (4M / M near 4), whatever the text spells.
//   entities:   one string of M "&amp;"
//   references: one string of M "&#x4E2D;"
//   keys:       one dictionary of M keys "k<i>", each with an integer
//   plain:      an array of M strings "plain text"
// A list of about 20 MB (R records of strings, integers, reals, dates with a fraction, data,
// booleans and a small array each), written as XML and binary and read back, beside libplist
// doing the same with the same values: XML writing should cost at most twice libplist's, and
// binary writing no more than XML writing.
// Ordinary lists written as XML through dataWithPropertyList and libplist's plist_to_xml, the
// two taking turns, best of 5 each: writing should cost at most twice libplist's on every shape.
//   strings: 400,000 short strings in an array
//   records: 31,000 records (a name, two integers, a real, a boolean, three tags and a small
//            nested dictionary)
//   dated:   the same records, each with a date too
//   large:   the 20 MB list above
// Peak memory of reading one key repeated a million times in a dictionary, ours and libplist's,
// each in a child process of its own: it should stay near the size of the input.
// Each writer (XML and binary property lists, JSON, keyed archives plain and secure) writing a
// dictionary of 10, 100 and 1,000 nested entries, in child processes of this program: one whose
// allocator was never tuned and one started with the trim and map thresholds raised, taking
// turns for several rounds (--writer_rounds=N, 5 by default, 0 for none; --writer_rows_only
// runs these alone). Each row gives the medians of the rounds' times, in processor time of the
// writing thread, and the median of each round's ratio: untuned should stay within 1.25x + 5 us
// of tuned, and both write the same bytes.
// What the writers hold and what writing again costs: writers_memory_bench.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#ifdef KD_HAVE_LIBPLIST
#include <plist/plist.h>
#endif

#include "AllocatorTurns.h"
#include "ProcessStatus.h"
#include "RatioReporter.h"
#include "WriterDocuments.h"
#include "platform/foundation/serialization/JSONSerialization.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/PropertyListSerialization.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/time/Date.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Number.h"
#include "platform/runtime/Exception.h"

namespace {

enum Shape : int { Shared, Plain };
constexpr const char* kShapeNames[] = {"shared", "plain"};
constexpr int kN = 120;

const Ref<fd::Data>& list(Shape shape, int n) {
  static std::vector<std::pair<std::pair<int, int>, Ref<fd::Data>>> made;
  for (const auto& [key, data] : made)
    if (key == std::make_pair(static_cast<int>(shape), n)) return data;
  rt::Id root;
  if (shape == Shared) {
    rt::Id next = fd::Array::create();
    for (int i = n - 1; i >= 0; --i) next = fd::Array::create({next, next, fd::box(rt::String::format("level %d", i))});
    root = next;
  } else {
    std::vector<rt::Id> strings;
    for (int i = 0; i < n; ++i) strings.push_back(fd::box(rt::String::format("level %d", i)));
    root = fd::Array::create(std::move(strings));
  }
  made.push_back({{shape, n},
                  fd::PropertyListSerialization::dataWithPropertyList(root, fd::PropertyListBinaryFormat, 0, nullptr)});
  return made.back().second;
}

void label(benchmark::State& state, Shape shape, int n) {
  state.SetLabel(std::string(kShapeNames[shape]) + " N=" + std::to_string(n) + ", " +
                 std::to_string(list(shape, n)->length()) + " bytes");
}

void BM_Read(benchmark::State& state) {
  const auto shape = static_cast<Shape>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  const Ref<fd::Data>& data = list(shape, n);
  for (auto _ : state) {
    rt::Id root = fd::PropertyListSerialization::propertyListWithData(data, fd::PropertyListImmutable, nullptr, nullptr);
    if (!root) state.SkipWithError("not read");
    benchmark::DoNotOptimize(root.get());
  }
  label(state, shape, n);
}

// Reading, then writing back in binary form.
void BM_ReadAndWriteBack(benchmark::State& state) {
  const auto shape = static_cast<Shape>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  const Ref<fd::Data>& data = list(shape, n);
  for (auto _ : state) {
    rt::Id root = fd::PropertyListSerialization::propertyListWithData(data, fd::PropertyListImmutable, nullptr, nullptr);
    auto bytes = fd::PropertyListSerialization::dataWithPropertyList(root, fd::PropertyListBinaryFormat, 0, nullptr);
    if (!bytes) state.SkipWithError("not written");
    benchmark::DoNotOptimize(bytes.get());
  }
  label(state, shape, n);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (Shape shape : {Shared, Plain}) b->Args({shape, kN})->Args({shape, 4 * kN});
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Read)->Apply(sizes);
BENCHMARK(BM_ReadAndWriteBack)->Apply(sizes);

enum XMLShape : int { Entities, References, Keys, PlainStrings };
constexpr const char* kXMLShapeNames[] = {"entities", "references", "keys", "plain"};
constexpr int kM = 250000;

const Ref<fd::Data>& xmlList(XMLShape shape, int n) {
  static std::vector<std::pair<std::pair<int, int>, Ref<fd::Data>>> made;
  for (const auto& [key, data] : made)
    if (key == std::make_pair(static_cast<int>(shape), n)) return data;
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
  auto repeat = [&](const char* open, const std::string& part, const char* close) {
    text += open;
    for (int i = 0; i < n; ++i) text += part;
    text += close;
  };
  switch (shape) {
    case Entities: repeat("<string>", "&amp;", "</string>"); break;
    case References: repeat("<string>", "&#x4E2D;", "</string>"); break;
    case Keys:
      text += "<dict>\n";
      for (int i = 0; i < n; ++i) text += "\t<key>k" + std::to_string(i) + "</key><integer>" + std::to_string(i) + "</integer>\n";
      text += "</dict>";
      break;
    case PlainStrings: repeat("<array>\n", "\t<string>plain text</string>\n", "</array>"); break;
  }
  text += "\n</plist>\n";
  made.push_back({{shape, n}, fd::Data::create(std::string_view(text))});
  return made.back().second;
}

void BM_ReadXML(benchmark::State& state) {
  const auto shape = static_cast<XMLShape>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  const Ref<fd::Data>& data = xmlList(shape, n);
  for (auto _ : state) {
    rt::Id root = fd::PropertyListSerialization::propertyListWithData(data, fd::PropertyListImmutable, nullptr, nullptr);
    if (!root) state.SkipWithError("not read");
    benchmark::DoNotOptimize(root.get());
  }
  state.SetLabel(std::string(kXMLShapeNames[shape]) + " M=" + std::to_string(n) + ", " +
                 std::to_string(data->length()) + " bytes");
}

void xmlSizes(benchmark::internal::Benchmark* b) {
  for (XMLShape shape : {Entities, References, Keys, PlainStrings}) b->Args({shape, kM})->Args({shape, 4 * kM});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ReadXML)->Apply(xmlSizes);

// --- The 20 MB list, ours and libplist's ---------------------------------------------------

constexpr int kRecords = 48000;

struct Record {
  std::string name, tag;
  uint64_t id;
  double score, created;
  bool enabled;
  std::vector<uint8_t> blob;
};

const std::vector<Record>& records() {
  static const std::vector<Record> made = [] {
    std::mt19937_64 random(20);
    std::vector<Record> out;
    for (int i = 0; i < kRecords; ++i) {
      Record r;
      r.name = "Record " + std::to_string(i) + " – naïve café <" + std::to_string(random() % 1000) + "> & more text here";
      r.tag = "tag-" + std::to_string(random() % 50);
      r.id = random() % 1000000000;
      r.score = std::ldexp(static_cast<double>(random() >> 11), -40);
      r.created = 800000000 + static_cast<double>(random() % 100000000) + 0.1234567;
      r.enabled = random() % 2;
      r.blob.resize(96);
      for (uint8_t& b : r.blob) b = static_cast<uint8_t>(random());
      out.push_back(std::move(r));
    }
    return out;
  }();
  return made;
}

const rt::Id& ourLargeList() {
  static const rt::Id made = [] {
    std::vector<rt::Id> items;
    for (const Record& r : records()) {
      items.push_back(fd::Dictionary::withStrings({
          {"name", fd::box(rt::String(r.name))},
          {"id", fd::Number::numberWithUnsignedLongLong(r.id)},
          {"score", fd::Number::numberWithDouble(r.score)},
          {"created", fd::Date::dateWithTimeIntervalSinceReferenceDate(r.created)},
          {"enabled", fd::Number::numberWithBool(r.enabled)},
          {"blob", fd::Data::create(r.blob.data(), r.blob.size())},
          {"tags", fd::Array::create({fd::box(rt::String(r.tag)), fd::box(rt::String("common")),
                                      fd::Number::numberWithUnsignedLongLong(r.id % 7)})},
      }));
    }
    return rt::Id(fd::Array::create(std::move(items)));
  }();
  return made;
}

const Ref<fd::Data>& ourLargeBytes(fd::PropertyListFormat format) {
  static const Ref<fd::Data> xml =
      fd::PropertyListSerialization::dataWithPropertyList(ourLargeList(), fd::PropertyListXMLFormat, 0, nullptr);
  static const Ref<fd::Data> binary =
      fd::PropertyListSerialization::dataWithPropertyList(ourLargeList(), fd::PropertyListBinaryFormat, 0, nullptr);
  return format == fd::PropertyListXMLFormat ? xml : binary;
}

enum Writer : int { Ours, Libplist };
constexpr const char* kWriterNames[] = {"ours", "libplist"};

#ifdef KD_HAVE_LIBPLIST
plist_t theirLargeList() {
  static const plist_t made = [] {
    plist_t items = plist_new_array();
    for (const Record& r : records()) {
      plist_t d = plist_new_dict();
      plist_dict_set_item(d, "name", plist_new_string(r.name.c_str()));
      plist_dict_set_item(d, "id", plist_new_uint(r.id));
      plist_dict_set_item(d, "score", plist_new_real(r.score));
      const double whole = std::floor(r.created);
      plist_dict_set_item(d, "created", plist_new_date(static_cast<int32_t>(whole),
                                                       static_cast<int32_t>((r.created - whole) * 1e6)));
      plist_dict_set_item(d, "enabled", plist_new_bool(r.enabled));
      plist_dict_set_item(d, "blob", plist_new_data(reinterpret_cast<const char*>(r.blob.data()), r.blob.size()));
      plist_t tags = plist_new_array();
      plist_array_append_item(tags, plist_new_string(r.tag.c_str()));
      plist_array_append_item(tags, plist_new_string("common"));
      plist_array_append_item(tags, plist_new_uint(r.id % 7));
      plist_dict_set_item(d, "tags", tags);
      plist_array_append_item(items, d);
    }
    return items;
  }();
  return made;
}
#endif

void BM_WriteLarge(benchmark::State& state) {
  const auto writer = static_cast<Writer>(state.range(0));
  const auto format = static_cast<fd::PropertyListFormat>(state.range(1));
  size_t bytes = 0;
  if (writer == Ours) {
    const rt::Id& list = ourLargeList();
    for (auto _ : state) {
      auto data = fd::PropertyListSerialization::dataWithPropertyList(list, format, 0, nullptr);
      if (!data) state.SkipWithError("not written");
      else bytes = data->length();
      benchmark::DoNotOptimize(data.get());
    }
  } else {
#ifdef KD_HAVE_LIBPLIST
    plist_t list = theirLargeList();
    for (auto _ : state) {
      char* out = nullptr;
      uint32_t length = 0;
      if (format == fd::PropertyListXMLFormat) plist_to_xml(list, &out, &length);
      else plist_to_bin(list, &out, &length);
      if (!out) state.SkipWithError("not written");
      bytes = length;
      benchmark::DoNotOptimize(out);
      if (format == fd::PropertyListXMLFormat) plist_to_xml_free(out);
      else plist_to_bin_free(out);
    }
#else
    state.SkipWithError("built without libplist");
#endif
  }
  state.SetLabel(std::string(kWriterNames[writer]) + (format == fd::PropertyListXMLFormat ? " XML, " : " binary, ") +
                 std::to_string(bytes) + " bytes");
}

// Both read the bytes this project wrote.
void BM_ReadLarge(benchmark::State& state) {
  const auto reader = static_cast<Writer>(state.range(0));
  const auto format = static_cast<fd::PropertyListFormat>(state.range(1));
  const Ref<fd::Data>& data = ourLargeBytes(format);
  if (reader == Ours) {
    for (auto _ : state) {
      rt::Id root = fd::PropertyListSerialization::propertyListWithData(data, fd::PropertyListImmutable, nullptr, nullptr);
      if (!root) state.SkipWithError("not read");
      benchmark::DoNotOptimize(root.get());
    }
  } else {
#ifdef KD_HAVE_LIBPLIST
    for (auto _ : state) {
      plist_t root = nullptr;
      const auto* bytes = reinterpret_cast<const char*>(data->bytes());
      if (format == fd::PropertyListXMLFormat) plist_from_xml(bytes, static_cast<uint32_t>(data->length()), &root);
      else plist_from_bin(bytes, static_cast<uint32_t>(data->length()), &root);
      if (!root) state.SkipWithError("not read");
      benchmark::DoNotOptimize(root);
      plist_free(root);
    }
#else
    state.SkipWithError("built without libplist");
#endif
  }
  state.SetLabel(std::string(kWriterNames[reader]) + (format == fd::PropertyListXMLFormat ? " XML, " : " binary, ") +
                 std::to_string(data->length()) + " bytes");
}

void writers(benchmark::internal::Benchmark* b) {
  for (int format : {fd::PropertyListXMLFormat, fd::PropertyListBinaryFormat})
    for (int writer : {Ours, Libplist}) b->Args({writer, format});
  b->Unit(benchmark::kMillisecond)->MinTime(2);  // several runs each, on a busy machine
}

BENCHMARK(BM_WriteLarge)->Apply(writers);
BENCHMARK(BM_ReadLarge)->Apply(writers);

// --- Ordinary lists written as XML, ours and libplist's, taking turns -----------------------

constexpr int kShortStrings = 400000;
constexpr int kOrdinaryRecords = 31000;

struct OrdinaryRecord {
  std::string name, city, street;
  uint64_t id, visits, number;
  double rating, since;
  bool member;
  std::string tags[3];
};

const std::vector<OrdinaryRecord>& ordinaryRecords() {
  static const std::vector<OrdinaryRecord> made = [] {
    static const char* const kWords[] = {"news", "river", "market", "school", "museum", "park", "bridge", "library"};
    std::mt19937_64 random(31);
    std::vector<OrdinaryRecord> out;
    for (int i = 0; i < kOrdinaryRecords; ++i) {
      OrdinaryRecord r;
      r.name = "Resident " + std::to_string(i) + " of Kestrel Road";
      r.city = "Kestrel";
      r.street = std::string(kWords[random() % 8]) + " street";
      r.id = 100000 + random() % 900000;
      r.visits = random() % 500;
      r.number = 1 + random() % 300;
      r.rating = static_cast<double>(random() % 50000) / 100.0;
      r.since = 500000000 + static_cast<double>(random() % 300000000);
      r.member = random() % 2;
      for (auto& tag : r.tags) tag = kWords[random() % 8];
      out.push_back(std::move(r));
    }
    return out;
  }();
  return made;
}

enum OrdinaryShape : int { ShortStrings, Records, DatedRecords, LargeList };
constexpr const char* kOrdinaryNames[] = {"strings", "records", "dated", "large"};

rt::Id ourOrdinaryList(OrdinaryShape shape) {
  if (shape == LargeList) return ourLargeList();
  std::vector<rt::Id> items;
  if (shape == ShortStrings) {
    for (int i = 0; i < kShortStrings; ++i) items.push_back(fd::box(rt::String("item " + std::to_string(i))));
    return fd::Array::create(std::move(items));
  }
  for (const OrdinaryRecord& r : ordinaryRecords()) {
    std::vector<std::pair<rt::String, rt::Id>> entries = {
        {"name", fd::box(rt::String(r.name))},
        {"id", fd::Number::numberWithUnsignedLongLong(r.id)},
        {"visits", fd::Number::numberWithUnsignedLongLong(r.visits)},
        {"rating", fd::Number::numberWithDouble(r.rating)},
        {"member", fd::Number::numberWithBool(r.member)},
        {"tags", fd::Array::create({fd::box(rt::String(r.tags[0])), fd::box(rt::String(r.tags[1])),
                                    fd::box(rt::String(r.tags[2]))})},
        {"address", fd::Dictionary::withStrings({{"city", fd::box(rt::String(r.city))},
                                                 {"street", fd::box(rt::String(r.street))},
                                                 {"number", fd::Number::numberWithUnsignedLongLong(r.number)}})},
    };
    if (shape == DatedRecords) entries.push_back({"since", fd::Date::dateWithTimeIntervalSinceReferenceDate(r.since)});
    items.push_back(fd::Dictionary::withStrings(std::move(entries)));
  }
  return fd::Array::create(std::move(items));
}

#ifdef KD_HAVE_LIBPLIST
plist_t theirOrdinaryList(OrdinaryShape shape) {
  if (shape == LargeList) return plist_copy(theirLargeList());
  plist_t items = plist_new_array();
  if (shape == ShortStrings) {
    for (int i = 0; i < kShortStrings; ++i) plist_array_append_item(items, plist_new_string(("item " + std::to_string(i)).c_str()));
    return items;
  }
  for (const OrdinaryRecord& r : ordinaryRecords()) {
    plist_t d = plist_new_dict();
    plist_dict_set_item(d, "name", plist_new_string(r.name.c_str()));
    plist_dict_set_item(d, "id", plist_new_uint(r.id));
    plist_dict_set_item(d, "visits", plist_new_uint(r.visits));
    plist_dict_set_item(d, "rating", plist_new_real(r.rating));
    plist_dict_set_item(d, "member", plist_new_bool(r.member));
    plist_t tags = plist_new_array();
    for (const auto& tag : r.tags) plist_array_append_item(tags, plist_new_string(tag.c_str()));
    plist_dict_set_item(d, "tags", tags);
    plist_t address = plist_new_dict();
    plist_dict_set_item(address, "city", plist_new_string(r.city.c_str()));
    plist_dict_set_item(address, "street", plist_new_string(r.street.c_str()));
    plist_dict_set_item(address, "number", plist_new_uint(r.number));
    plist_dict_set_item(d, "address", address);
    if (shape == DatedRecords) plist_dict_set_item(d, "since", plist_new_date(static_cast<int32_t>(r.since), 0));
    plist_array_append_item(items, d);
  }
  return items;
}
#endif

// Each shape written by both, in turns, five times; the best time of each.
void reportOrdinaryWrites() {
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); };
  for (OrdinaryShape shape : {ShortStrings, Records, DatedRecords, LargeList}) {
    const rt::Id ours = ourOrdinaryList(shape);
    double bestOurs = INFINITY;
    size_t ourBytes = 0;
#ifdef KD_HAVE_LIBPLIST
    plist_t theirs = theirOrdinaryList(shape);
    double bestTheirs = INFINITY;
    uint32_t theirBytes = 0;
#endif
    for (int round = 0; round < 5; ++round) {
      auto start = Clock::now();
      auto data = fd::PropertyListSerialization::dataWithPropertyList(ours, fd::PropertyListXMLFormat, 0, nullptr);
      bestOurs = std::min(bestOurs, seconds(start));
      ourBytes = data ? data->length() : 0;
      data = nullptr;
#ifdef KD_HAVE_LIBPLIST
      char* text = nullptr;
      start = Clock::now();
      plist_to_xml(theirs, &text, &theirBytes);
      bestTheirs = std::min(bestTheirs, seconds(start));
      plist_to_xml_free(text);
#endif
    }
    std::printf("Write XML %-7s: %.3f s (%zu bytes)", kOrdinaryNames[shape], bestOurs, ourBytes);
#ifdef KD_HAVE_LIBPLIST
    std::printf(", libplist %.3f s (%u bytes): %.2fx libplist", bestTheirs, theirBytes, bestOurs / bestTheirs);
    plist_free(theirs);
#endif
    std::printf(", best of 5\n");
  }
}

// --- Peak memory of one key repeated -------------------------------------------------------

// How far the resident size rose above where it stood while `read` ran, in a child process so
// that nothing else the program holds or has freed blurs it; -1 when it cannot be measured.
long peakKilobytes(const std::string& input, const std::function<bool(const std::string&)>& reader) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    long rise = -1;
    if (std::ofstream("/proc/self/clear_refs") << "5") {  // the high-water mark restarts here
      const long before = bench::statusKilobytes("VmRSS");
      if (reader(input)) rise = bench::statusKilobytes("VmHWM") - before;
    }
    (void)!write(pipeEnds[1], &rise, sizeof rise);
    _exit(0);
  }
  close(pipeEnds[1]);
  long rise = -1;
  if (child < 0 || read(pipeEnds[0], &rise, sizeof rise) != sizeof rise) rise = -1;
  close(pipeEnds[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return rise;
}

void reportRepeatedKeyPeaks() {
  constexpr int kRepeats = 1000000;
  std::string input = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
  for (int i = 0; i < kRepeats; ++i) input += "\t<key>key</key><integer>" + std::to_string(i % 1000) + "</integer>\n";
  input += "</dict>\n</plist>\n";
  // The reader's own input, made before the measure starts, as libplist reads the text in place.
  const Ref<fd::Data> data = fd::Data::create(std::string_view(input));
  const long ours = peakKilobytes(input, [&data](const std::string&) {
    return static_cast<bool>(fd::PropertyListSerialization::propertyListWithData(data, fd::PropertyListImmutable, nullptr, nullptr));
  });
  std::printf("Repeated key (%d times, %.1f MB of XML): peak %.1f MB over the input", kRepeats, input.size() / 1e6,
              ours / 1024.0);
#ifdef KD_HAVE_LIBPLIST
  const long theirs = peakKilobytes(input, [](const std::string& text) {
    plist_t root = nullptr;
    plist_from_xml(text.data(), static_cast<uint32_t>(text.size()), &root);
    const bool done = root != nullptr;
    plist_free(root);
    return done;
  });
  std::printf(" (libplist %.1f MB)", theirs / 1024.0);
#endif
  std::printf("\n");
}

// --- Each writer untuned beside tuned, in child processes --------------------------------

using bench::kNestedWriterNames;
using bench::NestedArchive;
using bench::NestedBinary;
using bench::nestedEntries;
using bench::NestedJSON;
using bench::NestedSecureArchive;
using bench::NestedWriter;
using bench::NestedXML;
using bench::writeNested;
constexpr int kNestedSizes[] = {10, 100, 1000};

// The child's part ("WRITER,ENTRIES"): warms up, then times batches of writes (each at least a
// millisecond), and prints the median batch's microseconds a write, the faults a write, and
// the length and a hash of what it wrote.
int runWriterChild(const std::string& rowText) {
  const auto comma = rowText.find(',');
  if (comma == std::string::npos) return 2;
  const auto writer = static_cast<NestedWriter>(std::stoi(rowText.substr(0, comma)));
  const rt::Id document = nestedEntries(std::stoi(rowText.substr(comma + 1)));
  // What was written is let go before the timing, as the writes timed let theirs go.
  uint64_t hash = 1469598103934665603ull;
  size_t length = 0;
  if (Ref<fd::Data> bytes = writeNested(writer, document)) {
    length = bytes->length();
    for (size_t i = 0; i < length; ++i) hash = (hash ^ bytes->bytes()[i]) * 1099511628211ull;
  } else {
    return 1;
  }
  double start = bench::threadSeconds();
  int warm = 0;
  for (; warm < 10 || bench::threadSeconds() - start < 0.02; ++warm) writeNested(writer, document);
  const double each = (bench::threadSeconds() - start) / warm;
  const int batch = std::max(1, static_cast<int>(1e-3 / each));
  constexpr int kBatches = 15;
  std::vector<double> seconds;
  const long faultsBefore = bench::threadFaults();
  for (int b = 0; b < kBatches; ++b) {
    start = bench::threadSeconds();
    for (int i = 0; i < batch; ++i) benchmark::DoNotOptimize(writeNested(writer, document).get());
    seconds.push_back((bench::threadSeconds() - start) / batch);
  }
  const double faults = double(bench::threadFaults() - faultsBefore) / (kBatches * batch);
  std::printf("%.3f %.2f %zu %016llx\n", bench::median(seconds) * 1e6, faults, length,
              static_cast<unsigned long long>(hash));
  return 0;
}

struct ChildReport {
  double micros = 0, faults = 0;
  std::string bytes;  // length and hash
};

bool readReport(const std::string& output, ChildReport& report) {
  char bytes[64] = {}, hash[64] = {};
  if (std::sscanf(output.c_str(), "%lf %lf %63s %63s", &report.micros, &report.faults, bytes, hash) != 4) return false;
  report.bytes = std::string(bytes) + " " + hash;
  return true;
}

// Each writer and size, an untuned and a tuned child one right after the other (which goes
// first alternating from round to round), `rounds` rounds. The machine's speed may change by
// half for seconds at a time, so the ratio is the median of each round's pair, taken moments
// apart, and not of the medians, which may come from different stretches.
void reportWritersUntunedBesideTuned(int rounds) {
  struct Row {
    NestedWriter writer;
    int entries;
    std::vector<ChildReport> untuned, tuned;  // by round, a pair each
  };
  std::vector<Row> rows;
  for (NestedWriter writer : {NestedXML, NestedBinary, NestedJSON, NestedArchive, NestedSecureArchive})
    for (int entries : kNestedSizes) rows.push_back({writer, entries, {}, {}});
  for (int round = 0; round < rounds; ++round)
    for (Row& row : rows) {
      ChildReport pair[2];
      bool both = true;
      for (int turn = 0; turn < 2 && both; ++turn) {
        const bool tuned = (turn + round) % 2 == 1;
        const std::string rowText = std::to_string(row.writer) + "," + std::to_string(row.entries);
        both = readReport(bench::runSelf({"--writer_child=" + rowText}, tuned), pair[tuned]);
        if (!both)
          std::printf("Writer %s %d entries: the %s child failed\n", kNestedWriterNames[row.writer], row.entries,
                      tuned ? "tuned" : "untuned");
      }
      if (!both) continue;
      row.untuned.push_back(pair[0]);
      row.tuned.push_back(pair[1]);
    }
  std::printf("Writers untuned beside tuned (processor time a write, median of %d rounds; the ratio the median "
              "of the rounds' ratios):\n",
              rounds);
  for (const Row& row : rows) {
    if (row.untuned.empty()) continue;
    std::vector<double> untuned, tuned, ratios, overBound, faultsUntuned, faultsTuned;
    bool agree = true;
    for (size_t i = 0; i < row.untuned.size(); ++i) {
      const ChildReport& u = row.untuned[i];
      const ChildReport& t = row.tuned[i];
      untuned.push_back(u.micros);
      tuned.push_back(t.micros);
      ratios.push_back(u.micros / t.micros);
      overBound.push_back(u.micros / (1.25 * t.micros + 5));
      faultsUntuned.push_back(u.faults);
      faultsTuned.push_back(t.faults);
      agree = agree && u.bytes == row.tuned.front().bytes && t.bytes == row.tuned.front().bytes;
    }
    std::printf("Writer %-7s %4d entries: untuned %9.1f us, tuned %9.1f us: %.2fx; faults a write %.1f untuned, "
                "%.1f tuned; %s 1.25x + 5 us; bytes %s\n",
                kNestedWriterNames[row.writer], row.entries, bench::median(untuned), bench::median(tuned),
                bench::median(ratios), bench::median(faultsUntuned), bench::median(faultsTuned),
                bench::median(overBound) <= 1 ? "within" : "beyond", agree ? "agree" : "DIFFER");
  }
}

std::string name(const char* bench, Shape shape, int n) {
  return std::string(bench) + "/" + std::to_string(shape) + "/" + std::to_string(n);
}

}  // namespace

int main(int argc, char** argv) {
  // A child writing for the rows below answers before anything here touches the allocator.
  if (argc == 2 && std::strncmp(argv[1], "--writer_child=", 15) == 0) return runWriterChild(argv[1] + 15);
  int writerRounds = 5;
  bool writerRowsOnly = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--writer_rounds=", 16) == 0) writerRounds = std::max(0, std::atoi(argv[i] + 16));
    else if (std::strcmp(argv[i], "--writer_rows_only") == 0) writerRowsOnly = true;
    else argv[kept++] = argv[i];
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (writerRounds > 0) reportWritersUntunedBesideTuned(writerRounds);
  if (writerRowsOnly) return 0;
  // With the allocator as a program has it, before the settings below.
  reportOrdinaryWrites();
  // Memory freed by one iteration is kept for the next, so that the times compare the reading
  // and not the system's cost of taking a few hundred megabytes back and faulting them in again.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest it takes
  reportRepeatedKeyPeaks();
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto largeName = [](const char* bench, Writer writer, fd::PropertyListFormat format) {
    return std::string(bench) + "/" + std::to_string(writer) + "/" + std::to_string(format);
  };
  const double xmlOurs = reporter.realSecondsFor(largeName("BM_WriteLarge", Ours, fd::PropertyListXMLFormat));
  const double xmlTheirs = reporter.realSecondsFor(largeName("BM_WriteLarge", Libplist, fd::PropertyListXMLFormat));
  const double binOurs = reporter.realSecondsFor(largeName("BM_WriteLarge", Ours, fd::PropertyListBinaryFormat));
  const double binTheirs = reporter.realSecondsFor(largeName("BM_WriteLarge", Libplist, fd::PropertyListBinaryFormat));
  if (xmlOurs > 0 && xmlTheirs > 0)
    std::printf("Write XML: %.1f ms, libplist %.1f ms: %.2fx libplist\n", xmlOurs * 1e3, xmlTheirs * 1e3, xmlOurs / xmlTheirs);
  if (binOurs > 0 && binTheirs > 0)
    std::printf("Write binary: %.1f ms, libplist %.1f ms: %.2fx libplist\n", binOurs * 1e3, binTheirs * 1e3,
                binOurs / binTheirs);
  if (binOurs > 0 && xmlOurs > 0) std::printf("Write binary / write XML = %.2f\n", binOurs / xmlOurs);
  for (fd::PropertyListFormat format : {fd::PropertyListXMLFormat, fd::PropertyListBinaryFormat}) {
    const double ours = reporter.realSecondsFor(largeName("BM_ReadLarge", Ours, format));
    const double theirs = reporter.realSecondsFor(largeName("BM_ReadLarge", Libplist, format));
    if (ours > 0 && theirs > 0)
      std::printf("Read %s: %.1f ms, libplist %.1f ms: %.2fx libplist\n",
                  format == fd::PropertyListXMLFormat ? "XML" : "binary", ours * 1e3, theirs * 1e3, ours / theirs);
  }
  for (const char* bench : {"BM_Read", "BM_ReadAndWriteBack"}) {
    const double small = reporter.realSecondsFor(name(bench, Shared, kN));
    const double large = reporter.realSecondsFor(name(bench, Shared, 4 * kN));
    const double plainSmall = reporter.realSecondsFor(name(bench, Plain, kN));
    const double plainLarge = reporter.realSecondsFor(name(bench, Plain, 4 * kN));
    if (small <= 0 || large <= 0 || plainSmall <= 0 || plainLarge <= 0) continue;
    std::printf("%s: shared / plain = %.2f at N, %.2f at 4N; 4N / N = %.2f (plain %.2f)\n", bench + 3,
                small / plainSmall, large / plainLarge, large / small, plainLarge / plainSmall);
  }
  const auto xmlName = [](XMLShape shape, int n) {
    return "BM_ReadXML/" + std::to_string(shape) + "/" + std::to_string(n);
  };
  const double plainSmall = reporter.realSecondsFor(xmlName(PlainStrings, kM));
  const double plainLarge = reporter.realSecondsFor(xmlName(PlainStrings, 4 * kM));
  for (XMLShape shape : {Entities, References, Keys, PlainStrings}) {
    const double small = reporter.realSecondsFor(xmlName(shape, kM));
    const double large = reporter.realSecondsFor(xmlName(shape, 4 * kM));
    if (small <= 0 || large <= 0 || plainSmall <= 0 || plainLarge <= 0) continue;
    std::printf("ReadXML %s: %.1f ms at M, %.1f ms at 4M; 4M / M = %.2f; / plain = %.2f at M, %.2f at 4M\n",
                kXMLShapeNames[shape], small * 1e3, large * 1e3, large / small, small / plainSmall,
                large / plainLarge);
  }
  benchmark::Shutdown();
  return 0;
}
