#pragma once
// The markup the HTML engine is handed. The engine builds and lays out its tree recursively
// and lays nested tables out in time exponential in their nesting, so the page is parsed
// first and its tree capped: no element deeper than `maxDepth`. Elements that only style text
// go first where what is below them would not fit, and a list in a list item whose items
// would not fit is laid in the list around that item; past that, a deeper element, and what
// it holds, is attached at the deepest allowed level, after the element there, each element
// empty. No table sits inside more than `maxTableDepth` - 1 others or where its cells would
// pass the depth cap (such a table and its parts are drawn as blocks). A page
// within the caps, which the parser reads without many errors, is handed over as it came;
// any other is handed over as the capped tree written out again, which never holds more
// elements than the parser's tree of the page. Past `maxElements` elements, or
// `maxParserMadeElements` made by the parser alone, the rest of the page is handed over as
// its text, in the block open there.
#include <cstddef>
#include <string>

namespace ui {

struct HTMLNestingLimits {
  /// The engine looks a text's inherited style up through every element above it, for each
  /// word and in each layout pass: a word 512 levels down costs it seven times one near the
  /// top. Real pages nest 30 levels at most.
  size_t maxDepth = 128;
  size_t maxTableDepth = 4;
  /// Inline elements directly inside one another: the engine gathers an inline element's
  /// boxes through every inline element it holds, so each level costs a pass over all the
  /// lines below it. Past this run only the elements nearest the content are written, and
  /// always its own link.
  size_t maxInlineRun = 32;
  /// Start tags past this many open elements are left out before parsing (see
  /// HTMLOpenElementBound.h), those of elements that only style text past `maxDepth`; above
  /// `maxDepth`, so a page within that cap keeps them all.
  size_t maxOpenElements = 256;
  /// Formatting elements the parser keeps active in one run of inline elements (it opens
  /// them all again in each block after); past it the oldest but a link is kept only where
  /// it stands. Above `maxInlineRun`, so a page within that cap keeps them all.
  size_t maxActiveFormatting = 40;
  /// A page the parser finds more errors in is written out again (the engine's parser copies
  /// its stack of open elements into every error it records).
  size_t maxErrors = 1000;
  /// Elements in all, each of which costs the engine a style, boxes and layout: far above the
  /// largest real pages (182,081), so that what a page costs is bounded whatever its size.
  size_t maxElements = size_t{1} << 19;
  /// Elements the parser makes that no start tag asked for: formatting elements it opens
  /// again in later blocks and copies it makes as misnested formatting closes. Real pages
  /// hold 108 at most; a crafted one can hold a hundred times its markup, and this many cost
  /// the engine about a second.
  size_t maxParserMadeElements = size_t{1} << 15;
};

/// `html` as the engine is to read it.
std::string htmlForEngine(const std::string& html, const HTMLNestingLimits& limits = {});

/// The deepest element (the root is at 1), the deepest table nesting and the longest run of
/// inline elements of the tree the parser makes of `html`, and the errors it found (counted
/// up to `maxErrors`).
struct HTMLNesting {
  size_t elements = 0;
  size_t parserMade = 0;  // elements the parser opened again or copied
  size_t depth = 0;
  size_t tableDepth = 0;
  size_t inlineRun = 0;  // the longest run of inline elements directly inside one another, the last not empty
  size_t errors = 0;
};
HTMLNesting measureNesting(const std::string& html, size_t maxErrors);

}  // namespace ui
