/*
 * Keeps answers to GET requests, keyed by absolute URL, in an in-memory map and in one file per
 * key under a folder. Lookups try memory first and copy a disk hit into memory when it fits.
 * Storing replaces the memory entry and, depending on the storage policy, writes or deletes the
 * file. Both tiers evict to stay within capacity: memory by earliest arrival, disk by oldest file
 * write. Freshness is worked out from Cache-Control, Expires, Date and Age together with the
 * recorded request and arrival times, and a single mutex guards the map and its byte count.
 */
#include "platform/foundation/net/URLCache.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/foundation/net/WallClock.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/files/Paths.h"
#include "platform/foundation/net/HTTPDate.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/net/URLResponse.h"

namespace fd {

RT_IMPLEMENT_PLATFORM(URLCache) {}

namespace {

namespace fs = std::filesystem;

constexpr const char* kMagic = "KDURLCACHE1\n";

// File names are a stable hash of the key; the key itself is kept in the file and compared on
// reading, so that a collision reads as a miss.
uint64_t fnv1a(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Each field is its length in decimal on a line of its own, followed by the raw bytes, so values
// may hold newlines: "abc" is written as "3\nabc".
void putField(std::ostream& out, std::string_view field) {
  out << field.size() << '\n';
  out.write(field.data(), static_cast<std::streamsize>(field.size()));
}

std::optional<std::string> getField(std::istream& in) {
  std::string line;
  // A length line over 12 characters or a length above 2^32 ends the read, so a damaged file
  // cannot ask for a huge buffer.
  if (!std::getline(in, line) || line.empty() || line.size() > 12) return std::nullopt;
  char* end = nullptr;
  unsigned long long n = std::strtoull(line.c_str(), &end, 10);
  if (*end != 0 || n > (1ull << 32)) return std::nullopt;
  std::string field(n, '\0');
  if (!in.read(field.data(), static_cast<std::streamsize>(n))) return std::nullopt;
  return field;
}

// An Age value (delta-seconds): the first member of a list, digits only; values beyond 2^31
// are 2^31. Null when invalid, which means no Age at all.
std::optional<double> ageSeconds(std::string_view text) {
  // Example: "  120 , 5" gives 120; "12a" and "" give null; a 20-digit value stops growing at
  // 2147483648.
  text = text.substr(0, text.find(','));
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = std::min(value * 10 + (c - '0'), 2147483648.0);
  }
  return value;
}

std::optional<long long> toInteger(const std::optional<std::string>& s) {
  // Only a string that is a number to its very end counts: "60" gives 60, while "60s" and "" give
  // null.
  if (!s || s->empty()) return std::nullopt;
  char* end = nullptr;
  long long v = std::strtoll(s->c_str(), &end, 10);
  if (*end != 0) return std::nullopt;
  return v;
}

// Cache-Control directives: whether the entry may be stored or must be checked with the
// server, and its max-age.
struct Directives {
  bool noStore = false;
  bool noCache = false;
  std::optional<long long> maxAge;
};

Directives directivesOf(std::string_view cacheControl) {
  Directives d;
  std::string text(cacheControl);
  // Lowercased and split on commas, so "No-Cache, Max-Age=60" sets noCache and a maxAge of 60; a
  // max-age that is not a plain integer leaves maxAge null.
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::stringstream in(text);
  std::string token;
  while (std::getline(in, token, ',')) {
    token.erase(0, token.find_first_not_of(" \t"));
    token.erase(token.find_last_not_of(" \t") + 1);
    if (token == "no-store") d.noStore = true;
    if (token == "no-cache") d.noCache = true;
    if (token.rfind("max-age=", 0) == 0) d.maxAge = toInteger(token.substr(8));
  }
  return d;
}

std::optional<String> field(const Ref<HTTPURLResponse>& http, const char* name) {
  return http ? http->valueForHTTPHeaderField(name) : std::nullopt;
}

Directives directivesOf(const Ref<HTTPURLResponse>& http) {
  auto value = field(http, "Cache-Control");
  return value ? directivesOf(value->utf8()) : Directives{};
}

// How long a stored answer stays fresh (RFC 9111 4.2.1; s-maxage is for shared caches only):
// max-age, else Expires less Date, where a missing Date is the time the answer arrived and
// an Expires that is not a date means already expired. Null when nothing says. `dated` is the
// answer's Date.
std::optional<double> freshnessLifetime(const Ref<HTTPURLResponse>& http, const Directives& d,
                                        std::optional<double> dated, double receivedAt) {
  // max-age wins over Expires when both are present.
  if (d.maxAge) return static_cast<double>(*d.maxAge);
  auto expires = field(http, "Expires");
  if (!expires) return std::nullopt;
  auto expiresAt = parseHTTPDate(expires->utf8());
  // Example: Date 1000 and Expires 1600 give 600 seconds; an Expires that cannot be parsed gives
  // 0, which isFresh treats as stale at once.
  if (!expiresAt) return 0.0;
  return *expiresAt - dated.value_or(receivedAt);
}

// How old a stored answer is now (RFC 9111 4.2.3): what it was on arrival, by its Age plus the
// time the request took or by how far its Date lies behind its arrival, whichever is more,
// then the time since.
double currentAge(const Ref<HTTPURLResponse>& http, std::optional<double> dated, double requestedAt,
                  double receivedAt, double now) {
  // Example: Date 990, requested at 998, received at 1000, Age 5, now 1030: the apparent age is 10
  // and the corrected age is 5 + 2 = 7, so the result is 10 + 30 = 40.
  const double apparentAge = dated ? std::max(0.0, receivedAt - *dated) : 0.0;
  auto age = field(http, "Age");
  const double ageValue = age ? ageSeconds(age->utf8()).value_or(0.0) : 0.0;
  const double correctedAge = ageValue + std::max(0.0, receivedAt - requestedAt);
  return std::max(apparentAge, correctedAge) + (now - receivedAt);
}

}  // namespace

void URLCache::init(int64_t memoryCapacity, int64_t diskCapacity, const String& diskPath) {
  // Negative capacities are taken as zero, so that tier keeps nothing.
  memoryCapacity_ = std::max<int64_t>(0, memoryCapacity);
  diskCapacity_ = std::max<int64_t>(0, diskCapacity);
  diskPath_ = diskPath.utf8();
}

Ref<URLCache> URLCache::create(int64_t memoryCapacity, int64_t diskCapacity, const String& diskPath) {
  return rt::make<URLCache>(memoryCapacity, diskCapacity, diskPath);
}

namespace {
struct SharedSlot {
  std::mutex mutex;
  Ref<URLCache> cache;
};
SharedSlot& sharedSlot() {
  // Allocated and never freed, so the shared cache stays reachable while other statics are
  // destroyed at exit.
  static SharedSlot& slot = *new SharedSlot();
  return slot;
}
}  // namespace

Ref<URLCache> URLCache::sharedURLCache() {
  auto& slot = sharedSlot();
  std::lock_guard lock(slot.mutex);
  if (!slot.cache) {
    String folder = cachesDirectory().stringByAppendingPathComponent("URLCache");
    // 4 MiB of memory and 20 MiB of disk.
    slot.cache = create(4 << 20, 20 << 20, folder);
  }
  return slot.cache;
}

void URLCache::setSharedURLCache(Ref<URLCache> cache) {
  auto& slot = sharedSlot();
  std::lock_guard lock(slot.mutex);
  slot.cache = std::move(cache);
}

bool URLCache::isStorable(const Ref<URLResponse>& response) {
  auto http = std::dynamic_pointer_cast<HTTPURLResponse>(response);
  // Only status 200 qualifies, and a response that is not HTTP is never storable.
  return http && http->statusCode() == 200 && !directivesOf(http).noStore;
}

bool URLCache::isStorable(int64_t statusCode, std::string_view cacheControl) {
  return statusCode == 200 && !directivesOf(cacheControl).noStore;
}

bool URLCache::mayStoreAnswer(int64_t statusCode,
                              const std::vector<std::pair<std::string, std::string>>& headers) const {
  std::string cacheControl;
  // An announced length above maximumEntrySize rejects the answer at once; a Content-Length that
  // does not start with a number is ignored. Several Cache-Control fields are joined as "a, b"
  // before they are read.
  for (auto& [k, v] : headers) {
    if (strcasecmp(k.c_str(), "Content-Length") == 0) {
      char* end = nullptr;
      long long length = std::strtoll(v.c_str(), &end, 10);
      if (end != v.c_str() && length > maximumEntrySize()) return false;
    } else if (strcasecmp(k.c_str(), "Cache-Control") == 0) {
      if (!cacheControl.empty()) cacheControl += ", ";
      cacheControl += v;
    }
  }
  return isStorable(statusCode, cacheControl);
}

// Example: 4 MiB of memory and 20 MiB of disk with a folder give 20 MiB; the same capacities
// without a folder give 4 MiB.
int64_t URLCache::maximumEntrySize() const {
  // An entry goes to memory when it fits there and to disk when it fits there.
  return diskPath_.empty() ? memoryCapacity_ : std::max(memoryCapacity_, diskCapacity_);
}

std::optional<std::string> URLCache::keyFor(const Ref<URLRequest>& request) const {
  if (!request || !request->URL()) return std::nullopt;
  std::string method = request->HTTPMethod().utf8();
  // An empty method counts as GET; any other method has no key, so it is neither looked up nor
  // stored.
  if (!method.empty() && strcasecmp(method.c_str(), "GET") != 0) return std::nullopt;
  return request->URL()->absoluteString().utf8();
}

std::string URLCache::fileFor(const std::string& key) const {
  char name[32];
  // Sixteen hex digits plus ".cache" take 22 characters, which fit the 32-byte buffer.
  std::snprintf(name, sizeof name, "%016llx.cache", static_cast<unsigned long long>(fnv1a(key)));
  return (fs::path(diskPath_) / name).string();
}

std::optional<URLCache::Entry> URLCache::readFile(const std::string& key) const {
  if (diskPath_.empty()) return std::nullopt;
  std::ifstream in(fileFor(key), std::ios::binary);
  if (!in) return std::nullopt;
  // The layout read here must match writeFile field for field: magic, key, arrival time, status,
  // version, header count, each name and value, body, then the request time.
  std::string magic(std::strlen(kMagic), '\0');
  if (!in.read(magic.data(), static_cast<std::streamsize>(magic.size())) || magic != kMagic) return std::nullopt;
  auto storedKey = getField(in);
  // A different stored key means two URLs hashed to the same file name, and the lookup counts as a
  // miss.
  if (!storedKey || *storedKey != key) return std::nullopt;
  auto arrived = getField(in);
  auto status = toInteger(getField(in));
  auto version = getField(in);
  auto count = toInteger(getField(in));
  // A header count outside 0 to 10000 marks the file as unreadable.
  if (!arrived || !status || !version || !count || *count < 0 || *count > 10000) return std::nullopt;
  HTTPHeaderList headers;
  for (long long i = 0; i < *count; ++i) {
    auto name = getField(in);
    auto value = getField(in);
    if (!name || !value) return std::nullopt;
    headers.emplace_back(String(name->c_str()), String(value->c_str()));
  }
  auto body = getField(in);
  if (!body) return std::nullopt;
  // Written after the body so that files from before it still read: there the request time
  // is taken to be the arrival (no time counted for the request).
  std::optional<std::string> requestedAt;
  if (in.peek() != std::char_traits<char>::eof()) {
    requestedAt = getField(in);
    if (!requestedAt) return std::nullopt;  // cut short
  }
  auto url = URL::URLWithString(String(key.c_str()));
  if (!url) return std::nullopt;
  Entry e;
  auto response = HTTPURLResponse::create(url, *status, String(version->c_str()), std::move(headers));
  e.cached = rt::make<CachedURLResponse>(response, Data::create(std::string_view(*body)));
  e.receivedAt = std::strtod(arrived->c_str(), nullptr);
  e.requestedAt = e.receivedAt;
  if (requestedAt) {
    char* end = nullptr;
    double t = std::strtod(requestedAt->c_str(), &end);
    // A request time that does not parse completely, or that lies after the arrival, is ignored,
    // and the arrival time stands.
    if (end != requestedAt->c_str() && *end == 0 && t <= e.receivedAt) e.requestedAt = t;
  }
  e.size = static_cast<int64_t>(body->size());
  return e;
}

void URLCache::writeFile(const std::string& key, const Entry& entry) {
  auto http = std::dynamic_pointer_cast<HTTPURLResponse>(entry.cached->response());
  // Memory-only caches, responses that are not HTTP and bodies larger than the whole disk capacity
  // are never written.
  if (diskPath_.empty() || !http || entry.size > diskCapacity_) return;
  std::error_code ec;
  fs::create_directories(diskPath_, ec);
  std::string path = fileFor(key);
  {
    // The entry is written to a ".tmp" file and renamed into place only after every field went
    // out. A reader never sees a half-written entry, and the eviction scan skips the temporary
    // file because it counts only ".cache" files.
    std::ofstream out(path + ".tmp", std::ios::binary | std::ios::trunc);
    if (!out) return;
    out << kMagic;
    putField(out, key);
    putField(out, std::to_string(entry.receivedAt));
    putField(out, std::to_string(http->statusCode()));
    putField(out, http->httpVersion().value_or(String("HTTP/1.1")).utf8());
    putField(out, std::to_string(http->headerFields().size()));
    for (auto& [k, v] : http->headerFields()) {
      putField(out, k.utf8());
      putField(out, v.utf8());
    }
    auto& data = entry.cached->data();
    putField(out, data ? std::string_view(reinterpret_cast<const char*>(data->bytes()), data->length())
                       : std::string_view());
    putField(out, std::to_string(entry.requestedAt));
    if (!out) return;
  }
  fs::rename(path + ".tmp", path, ec);
  // Over capacity: the least recently written entries go first.
  std::vector<std::pair<fs::file_time_type, fs::path>> files;
  int64_t total = 0;
  for (auto& f : fs::directory_iterator(diskPath_, ec)) {
    if (f.path().extension() != ".cache") continue;
    total += static_cast<int64_t>(f.file_size(ec));
    files.emplace_back(f.last_write_time(ec), f.path());
  }
  // Pairs sort by write time first, so the oldest files go first; the file just written is
  // skipped, so the loop may end with the total still above capacity.
  std::sort(files.begin(), files.end());
  for (auto& [time, p] : files) {
    if (total <= diskCapacity_) break;
    if (p.string() == path) continue;
    total -= static_cast<int64_t>(fs::file_size(p, ec));
    fs::remove(p, ec);
  }
}

bool URLCache::isFresh(const Entry& entry) const {
  auto http = std::dynamic_pointer_cast<HTTPURLResponse>(entry.cached->response());
  auto d = directivesOf(http);
  // A no-cache entry is never fresh; usableResponseForRequest then serves it only under the
  // return-cache-data policies.
  if (d.noCache) return false;
  // An answer that says nothing of how long it holds is checked with the server (or loaded
  // again) before it is used, or every plain GET would be answered from the cache for ever.
  auto date = field(http, "Date");
  auto dated = date ? parseHTTPDate(date->utf8()) : std::nullopt;
  auto lifetime = freshnessLifetime(http, d, dated, entry.receivedAt);
  // Example: with max-age 60, a current age of 40 is fresh and an age of 60 is stale.
  return lifetime &&
         currentAge(http, dated, entry.requestedAt, entry.receivedAt, secondsSince1970Now()) < *lifetime;
}

std::optional<URLCache::Entry> URLCache::find(const Ref<URLRequest>& request) {
  auto key = keyFor(request);
  if (!key) return std::nullopt;
  std::lock_guard lock(mutex_);
  // A memory hit returns a copy of the entry and leaves the map unchanged.
  if (auto it = memory_.find(*key); it != memory_.end()) return it->second;
  auto e = readFile(*key);
  // A disk hit too large for memory is returned without being kept in memory.
  if (e && e->size <= memoryCapacity_) {
    memory_[*key] = *e;
    memoryUsage_ += e->size;
    trimMemory();
  }
  return e;
}

Ref<CachedURLResponse> URLCache::cachedResponseForRequest(const Ref<URLRequest>& request) {
  auto e = find(request);
  return e ? e->cached : nullptr;
}

Ref<CachedURLResponse> URLCache::usableResponseForRequest(const Ref<URLRequest>& request) {
  if (!request) return nullptr;
  switch (request->cachePolicy()) {
    case URLRequestCachePolicy::UseProtocolCachePolicy: {
      auto e = find(request);
      // Under the protocol policy a stale or missing entry gives null.
      return e && isFresh(*e) ? e->cached : nullptr;
    }
    case URLRequestCachePolicy::ReturnCacheDataElseLoad:
    case URLRequestCachePolicy::ReturnCacheDataDontLoad:
      return cachedResponseForRequest(request);
    // The reload policies never take an answer from the cache.
    default:
      return nullptr;
  }
}

void URLCache::storeCachedResponse(const Ref<CachedURLResponse>& cached, const Ref<URLRequest>& request) {
  const double now = secondsSince1970Now();
  storeCachedResponse(cached, request, now, now);
}

void URLCache::storeCachedResponse(const Ref<CachedURLResponse>& cached, const Ref<URLRequest>& request,
                                   double requestedAt, double receivedAt) {
  auto key = keyFor(request);
  // Requests without a key and NotAllowed responses are dropped before anything changes.
  if (!key || !cached || cached->storagePolicy() == URLCacheStoragePolicy::NotAllowed) return;
  Entry e;
  e.cached = cached;
  e.receivedAt = receivedAt;
  // A request time after the arrival is clamped to the arrival, so the time the request took is
  // never negative.
  e.requestedAt = std::min(requestedAt, receivedAt);
  e.size = cached->data() ? static_cast<int64_t>(cached->data()->length()) : 0;
  std::lock_guard lock(mutex_);
  // The old memory entry is removed first, so memoryUsage_ never counts the same key twice.
  if (auto it = memory_.find(*key); it != memory_.end()) {
    memoryUsage_ -= it->second.size;
    memory_.erase(it);
  }
  if (e.size <= memoryCapacity_) {
    memory_[*key] = e;
    memoryUsage_ += e.size;
    trimMemory();
  }
  if (cached->storagePolicy() == URLCacheStoragePolicy::Allowed) {
    writeFile(*key, e);
  } else if (!diskPath_.empty()) {
    std::error_code ec;
    fs::remove(fileFor(*key), ec);
  }
}

void URLCache::trimMemory() {
  // Each pass scans the whole map for the earliest receivedAt; the caller must hold mutex_.
  while (memoryUsage_ > memoryCapacity_ && !memory_.empty()) {
    auto oldest = std::min_element(memory_.begin(), memory_.end(),
                                   [](auto& a, auto& b) { return a.second.receivedAt < b.second.receivedAt; });
    memoryUsage_ -= oldest->second.size;
    memory_.erase(oldest);
  }
}

void URLCache::removeCachedResponseForRequest(const Ref<URLRequest>& request) {
  auto key = keyFor(request);
  if (!key) return;
  std::lock_guard lock(mutex_);
  if (auto it = memory_.find(*key); it != memory_.end()) {
    memoryUsage_ -= it->second.size;
    memory_.erase(it);
  }
  if (!diskPath_.empty()) {
    std::error_code ec;
    fs::remove(fileFor(*key), ec);
  }
}

void URLCache::removeAllCachedResponses() {
  std::lock_guard lock(mutex_);
  memory_.clear();
  memoryUsage_ = 0;
  if (diskPath_.empty()) return;
  std::error_code ec;
  // Only ".cache" files are removed; other files in the folder stay.
  for (auto& f : fs::directory_iterator(diskPath_, ec))
    if (f.path().extension() == ".cache") fs::remove(f.path(), ec);
}

int64_t URLCache::currentMemoryUsage() const {
  std::lock_guard lock(mutex_);
  return memoryUsage_;
}

int64_t URLCache::currentDiskUsage() const {
  std::lock_guard lock(mutex_);
  if (diskPath_.empty()) return 0;
  int64_t total = 0;
  std::error_code ec;
  // Summed from the folder on each call rather than tracked in a field.
  for (auto& f : fs::directory_iterator(diskPath_, ec))
    if (f.path().extension() == ".cache") total += static_cast<int64_t>(f.file_size(ec));
  return total;
}

}  // namespace fd
