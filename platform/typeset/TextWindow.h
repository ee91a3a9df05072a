#pragma once
// Windows of a long text: the character clusters at its start (or at the end of one of its
// paragraphs) that a bounded layout can show, found without reading the rest of the text, so
// that a few lines of a very long string cost what those lines hold.
#include <cstddef>

#include "platform/typeset/AttributedString.h"

namespace typeset {

/// The end of the first `clusters` character clusters from `from` (the length when fewer follow).
size_t clusterPrefixEnd(const String& string, size_t from, size_t clusters);
/// The start of the last `clusters` clusters of [from, to) (`from` when it holds fewer).
size_t clusterSuffixStart(const String& string, size_t from, size_t to, size_t clusters);
/// The end of the paragraph holding `index`: past its separator, or the length.
size_t paragraphEndFrom(const String& string, size_t index);

/// Clusters a bounded layout starts its window with for each of its lines: enough for any
/// line of usual text `width` points wide, so that one window nearly always serves.
size_t clustersPerLine(double width);

/// The text a layout of a few lines lays out in place of all of `string`: the first `clusters`
/// clusters, and when `withParagraphEnd` the last `clusters` clusters of the paragraph they end
/// in (a line truncated at its head or middle shows them). Null when the window is the whole
/// string. `*prefixEnd` receives where the first part ends.
Ref<AttributedString> textWindow(const AttributedString& string, size_t clusters, bool withParagraphEnd,
                                 size_t* prefixEnd);

}  // namespace typeset
