/*
 * Finds cluster boundaries near the start of a text, or near the end of a range, so that a bounded
 * layout can cut a long attributed string down to a short window without reading the rest of it.
 * clusterPrefixEnd counts clusters forward from a point, and clusterSuffixStart counts them back
 * over spans that double in size. paragraphEndFrom scans to the next line separator. textWindow
 * joins a prefix of the string with, on request, the tail of the paragraph that prefix stops in.
 */
#include "platform/typeset/TextWindow.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/typeset/ShapedText.h"

namespace typeset {

size_t clusterPrefixEnd(const String& string, size_t from, size_t clusters) {
  const size_t n = string.length();
  // Past the end this returns the length; zero clusters returns `from` unchanged.
  if (from >= n || clusters == 0) return std::min(from, n);
  size_t end = from, count = 0;
  string.enumerateComposedCharacterSequences(Range{from, n - from}, [&](Range r, bool& stop) {
    end = r.end();
    // Stopping after the `clusters`-th cluster keeps the cost to what those clusters hold.
    if (++count >= clusters) stop = true;
  });
  return std::max(end, from);
}

size_t clusterSuffixStart(const String& string, size_t from, size_t to, size_t clusters) {
  to = std::min(to, string.length());
  if (from >= to || clusters == 0) return to;
  // Looks back twice as far each time a look finds too few: linear in what the clusters hold.
  for (size_t span = clusters * 4;; span *= 2) {
    size_t start = to - std::min(span, to - from);
    std::vector<size_t> starts;
    string.enumerateComposedCharacterSequences(Range{start, to - start}, [&](Range r, bool&) {
      // A span's first cluster may begin before `from`; the clamp keeps every start inside the
      // range.
      starts.push_back(std::max(r.location, from));
    });
    // For example, 4 clusters and a span that yields 6 starts returns starts[2], the start of the
    // last four.
    if (starts.size() >= clusters) return starts[starts.size() - clusters];
    // The whole range was read and still holds too few clusters.
    if (start == from) return from;
  }
}

size_t paragraphEndFrom(const String& string, size_t index) {
  const size_t n = string.length();
  for (size_t i = index; i < n; ++i) {
    if (!isLineSeparator(string[i])) continue;
    // CR LF ends one paragraph.
    if (string[i] == '\r' && i + 1 < n && string[i + 1] == '\n') ++i;
    return i + 1;
  }
  return n;
}

size_t clustersPerLine(double width) {
  // A cluster of usual text is at least about two points wide.
  constexpr double kNarrowestCluster = 2;
  // Zero, negative, NaN and infinite widths all get the largest count.
  if (!(width > 0) || !std::isfinite(width)) return 4096;
  // For example, 300 points gives 150 clusters, while 20 points gives 10 and is raised to 16.
  return static_cast<size_t>(std::clamp(std::ceil(width / kNarrowestCluster), 16.0, 4096.0));
}

Ref<AttributedString> textWindow(const AttributedString& string, size_t clusters, bool withParagraphEnd,
                                 size_t* prefixEnd) {
  const String& text = string.string();
  const size_t n = text.length();
  size_t cut = clusterPrefixEnd(text, 0, clusters);
  *prefixEnd = cut;
  // Here the prefix already reaches the end, so no window is needed.
  if (cut >= n) return nullptr;
  auto window = MutableAttributedString::create(String());
  window->appendAttributedString(*string.attributedSubstringFromRange(Range{0, cut}));
  if (withParagraphEnd) {
    size_t end = paragraphEndFrom(text, cut);
    size_t start = std::max(cut, clusterSuffixStart(text, cut, end, clusters));
    if (end > start) window->appendAttributedString(*string.attributedSubstringFromRange(Range{start, end - start}));
  }
  return window;
}

}  // namespace typeset
