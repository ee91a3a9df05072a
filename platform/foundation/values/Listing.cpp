#include "platform/foundation/values/Listing.h"

#include <algorithm>

#include "platform/foundation/values/Contents.h"

namespace fd {

namespace {

constexpr size_t kWord = 64;
// Full words of places a stretch is read on through at one crossing.
constexpr size_t kFullWords = 16;

}  // namespace

Listing::Stretch Listing::stretchFrom(Places places, const Id* at) {
  if (at >= places.end) return {places.end, places.end};
  if (!places.live) return {at, places.end};
  // The first element at or after `at`, then the first hole after it, a word of places at a time.
  const size_t extent = static_cast<size_t>(places.end - places.base);
  const size_t words = (extent + kWord - 1) / kWord;
  size_t p = static_cast<size_t>(at - places.base);
  size_t w = p / kWord;
  uint64_t bits = places.live[w] & (~uint64_t{0} << (p % kWord));
  while (bits == 0) {
    if (++w == words) return {places.end, places.end};
    bits = places.live[w];
  }
  p = w * kWord + static_cast<size_t>(__builtin_ctzll(bits));
  uint64_t holes = ~places.live[w] & (~uint64_t{0} << (p % kWord));
  while (holes == 0) {
    if (++w == words) return {places.base + p, places.end};
    holes = ~places.live[w];
  }
  const size_t q = std::min(extent, w * kWord + static_cast<size_t>(__builtin_ctzll(holes)));
  return {places.base + p, places.base + q};
}

Listing::Stretch Listing::stretchBefore(Places places, const Id* past) {
  if (past <= places.base) return {places.base, places.base};
  if (!places.live) return {past, places.base};
  // The last element before `past`, then the last hole before it.
  size_t p = static_cast<size_t>(past - places.base) - 1;
  size_t w = p / kWord;
  uint64_t bits = places.live[w] & (~uint64_t{0} >> (kWord - 1 - p % kWord));
  while (bits == 0) {
    if (w == 0) return {places.base, places.base};
    bits = places.live[--w];
  }
  p = w * kWord + kWord - 1 - static_cast<size_t>(__builtin_clzll(bits));
  uint64_t holes = ~places.live[w] & (~uint64_t{0} >> (kWord - 1 - p % kWord));
  while (holes == 0) {
    if (w == 0) return {places.base + p + 1, places.base};
    holes = ~places.live[--w];
  }
  const size_t start = w * kWord + kWord - static_cast<size_t>(__builtin_clzll(holes));
  return {places.base + p + 1, places.base + start};
}

// The next stretch, read off the places still to walk in the current word of `live` (the lowest
// run of them, cleared by adding its lowest bit), the next words read as needed: over scattered
// holes a step of a few instructions at each key, none of them a branch that depends on where
// the holes lie.
Listing::Step Listing::stepForward(Places places, uint64_t mask, size_t word) {
  if (!places.live) return {places.end, places.end, 0, 0};  // the end of a listing without holes
  const size_t words = (static_cast<size_t>(places.end - places.base) + kWord - 1) / kWord;
  while (mask == 0) {
    if (++word >= words) return {places.end, places.end, 0, words};
    mask = places.live[word];
  }
  const Id* const first = places.base + word * kWord;
  const Id* const at = first + __builtin_ctzll(mask);
  if (places.scattered) return {at, at + 1, mask & (mask - 1), word};
  // Adding the lowest bit carries through the run to the place just past it.
  const uint64_t carried = mask + (mask & (0 - mask));
  if (const uint64_t past = carried & ~mask) return {at, first + __builtin_ctzll(past), mask & carried, word};
  // The run reaches the top of its word: it goes on through the words full of keys after it and
  // the first places of the next, so that a stretch without holes is one long stretch; a few
  // words at a time, so that a walk that stops at its first key reads no more than those.
  const Id* stop = first + kWord;
  const size_t reach = std::min(words, word + 1 + kFullWords);
  while (++word < reach && places.live[word] == ~uint64_t{0}) stop += kWord;
  if (word == reach) return {at, stop, 0, word - 1};
  const int ones = __builtin_ctzll(~places.live[word]);
  return {at, stop + ones, places.live[word] & (~uint64_t{0} << ones), word};
}

// As the forward step, from the highest places down: the word's bits are held reversed (the
// highest place the lowest bit), so that the same carry finds each run. `at` is one past the
// element read, `stop` the start of its stretch.
Listing::Step Listing::stepBackward(Places places, uint64_t mask, size_t word) {
  if (!places.live) return {places.base, places.base, 0, 0};
  while (mask == 0) {
    if (word == 0) return {places.base, places.base, 0, 0};
    mask = reversedBits(places.live[--word]);
  }
  const Id* const first = places.base + word * kWord;
  const Id* const at = first + kWord - __builtin_ctzll(mask);
  if (places.scattered) return {at, at - 1, mask & (mask - 1), word};
  const uint64_t carried = mask + (mask & (0 - mask));
  if (const uint64_t past = carried & ~mask) return {at, first + kWord - __builtin_ctzll(past), mask & carried, word};
  // The run reaches the bottom of its word: on through the full words before it, a few at a time.
  const Id* stop = first;
  const size_t reach = word > kFullWords ? word - kFullWords : 0;
  while (word > reach && places.live[word - 1] == ~uint64_t{0}) {
    --word;
    stop -= kWord;
  }
  if (word == reach) return {at, stop, 0, word};
  const uint64_t before = reversedBits(places.live[--word]);
  const int ones = __builtin_ctzll(~before);
  return {at, stop - ones, before & (~uint64_t{0} << ones), word};
}

Listing::const_iterator& Listing::const_iterator::operator--() {
  // The element before the one it stands at (or before the end), as the stretch of that one
  // element: the next step forwards looks for its stretch again.
  const Stretch before = stretchBefore(places_, settled());
  at_ = before.at - 1;
  if (!places_.live) return *this;
  stop_ = before.at;
  aim(static_cast<size_t>(stop_ - places_.base));
  return *this;
}

Listing::Listing(Contents&& elements) : count_(elements.size()) {
  if (elements.isCopy()) {
    copy_ = std::make_unique<std::vector<Id>>(std::move(elements).take());
    places_ = {copy_->data(), copy_->data() + copy_->size(), nullptr};
  } else {
    const std::vector<Id>& live = elements.vector();
    places_ = {live.data(), live.data() + live.size(), nullptr};
  }
}

Listing::Listing(Listing&& other) noexcept
    : copy_(std::move(other.copy_)), places_(other.places_), first_(other.first_), count_(other.count_) {}

std::vector<Id> Listing::copy() const {
  std::vector<Id> out;
  out.reserve(count_);
  // Stretch by stretch between the holes, each copied as a whole vector would be.
  for (Stretch s = places_.live ? stretchFrom(places_, places_.base + first_) : Stretch{places_.base, places_.end};
       s.at != s.stop; s = stretchFrom(places_, s.stop))
    out.insert(out.end(), s.at, s.stop);
  return out;
}

}  // namespace fd
