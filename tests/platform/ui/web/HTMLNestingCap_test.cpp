// Pages that nest deeply reach the HTML engine as a tree it can build, lay out and release:
// no deeper than the cap, tables no deeper than theirs, every word kept; pages within the
// caps reach it exactly as they came.
#include <gtest/gtest.h>
#include <gumbo.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/ui/web/GumboTree.h"
#include "platform/ui/web/HTMLNestingCap.h"
#include "platform/ui/web/HTMLOpenElementBound.h"
#include "platform/ui/web/HTMLPage.h"
#include "tests/platform/ui/web/HTMLPageSamples.h"

// A namespace of its own: test programs compile several files as one.
namespace html_nesting_cap_test {

using namespace ui;

namespace {

const size_t kDepthCap = HTMLNestingLimits{}.maxDepth;

std::string repeated(const std::string& unit, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += unit;
  return out;
}

size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

struct Shape {
  const char* name;
  std::string unit;  // repeated to nest; holds one "x" where it has text
  size_t count;
};

// Each far deeper than the cap, and than what the engine took minutes over or crashed on.
std::vector<Shape> deepShapes() {
  return {
      {"div", "<div>x", 40000},
      {"span", "<span>x", 30000},
      {"b", "<b>x", 60000},
      {"ul li", "<ul><li>x", 25000},
      {"table", "<table><tr><td>x", 12000},
      {"tables with cells closed", "<table><tr><td>x</td><td>", 8000},
      {"mixed", "<div><span><b><ul><li><table><tr><td><i><p>x", 4000},
      {"unclosed attributes", "<div class=\"c\" style=\"color:red\"><font color=red>x", 8000},
      {"headings and paragraphs", "<h1><p><blockquote>x", 15000},
      {"formatting reopened", "<div><b id=1><i id=2></div>x", 8000},
      {"svg", "<svg><g>x", 15000},
      {"select", "<select><option>x", 15000},
  };
}

}  // namespace

TEST(HTMLNestingCapTest, DeepPagesReachTheEngineCappedWithEveryWord) {
  for (const Shape& shape : deepShapes()) {
    SCOPED_TRACE(shape.name);
    std::string page = repeated(shape.unit, shape.count);
    std::string handed = htmlForEngine(page);
    HTMLNesting m = measureNesting(handed, 1000);
    EXPECT_LE(m.depth, kDepthCap);
    EXPECT_LE(m.tableDepth, 4u);
    EXPECT_LT(m.errors, 1000u);
    // Every word stays (a select keeps text only in its options, as the parser does).
    EXPECT_EQ(countOf(handed, "x"), shape.count);
  }
}

// Formatting elements left open in blocks, each unlike the others, which the parser opens
// again in every block after: a run of inline elements as long as the page.
struct ReopenedShape {
  const char* name;
  std::string (*unit)(size_t i);
};
std::vector<ReopenedShape> reopenedShapes() {
  return {
      {"div b i", [](size_t i) { return "<div><b id=" + std::to_string(2 * i) + "><i id=" + std::to_string(2 * i + 1) + "></div>x"; }},
      {"div font", [](size_t i) { return "<div><font color=#" + std::to_string(100000 + i) + "></div>x"; }},
      {"div em s", [](size_t i) { return "<div><em class=e" + std::to_string(i) + "><s title=" + std::to_string(i) + "></div>x"; }},
      {"nested font span", [](size_t i) { return "<font id=" + std::to_string(i) + "><span>x"; }},
      {"p font a", [](size_t i) { return "<p><font id=" + std::to_string(2 * i) + "><a id=" + std::to_string(2 * i + 1) + ">x</p>"; }},
      {"span block", [](size_t i) { return "<span id=" + std::to_string(i) + "><div style=\"display:inline\">x"; }},
  };
}

std::string reopenedPage(const ReopenedShape& shape, size_t count) {
  std::string page;
  for (size_t i = 0; i < count; ++i) page += shape.unit(i);
  return page;
}

TEST(HTMLNestingCapTest, ReopenedFormattingReachesTheEngineInShortInlineRunsWithEveryWord) {
  for (const ReopenedShape& shape : reopenedShapes()) {
    SCOPED_TRACE(shape.name);
    const size_t count = 1000;
    std::string page = reopenedPage(shape, count);
    ASSERT_GT(measureNesting(page, 1000).inlineRun, 32u);
    std::string handed = htmlForEngine(page);
    HTMLNesting m = measureNesting(handed, 1000);
    EXPECT_LE(m.inlineRun, 32u);
    EXPECT_LE(m.depth, kDepthCap);
    EXPECT_LT(m.errors, 1000u);
    EXPECT_EQ(countOf(handed, "x"), count);
    // Each block opens again only the few formatting elements still active, not every one
    // left open before it: elements stay linear in the page.
    EXPECT_LE(countOf(handed, "<"), 2u * (32u + 4u) * count);
  }
}

TEST(HTMLNestingCapTest, ReopenedFormattingIsLaidOutDrawnAndReleased) {
  for (const ReopenedShape& shape : reopenedShapes()) {
    SCOPED_TRACE(shape.name);
    auto page = std::make_unique<HTMLPage>(reopenedPage(shape, 600), nullptr, HTMLDocumentContainer::Hooks{});
    page->layOut(375, 667, true);
    EXPECT_GT(page->size().height, 0);
    auto ctx = gfx::Context::createForImage({375, 667}, true, 1);
    page->draw(*ctx, gfx::RectMake(0, 0, 375, 667));
    page->draw(*ctx, gfx::RectMake(0, page->size().height - 667, 375, 667));
    page.reset();
  }
}

TEST(HTMLNestingCapTest, AnElementPastTheCapIsAttachedAtTheDeepestLevelInOrder) {
  // html and body are levels 1 and 2; the divs 3 onward.
  const size_t divs = kDepthCap + 88;
  std::string page = "<html><body>";
  for (size_t i = 1; i <= divs; ++i) page += "<div id=d" + std::to_string(i) + ">";
  page += "end";
  std::string handed = htmlForEngine(page);
  GumboTree doc(handed, 0);
  const GumboNode* node = doc.document();
  std::vector<const GumboNode*> path;  // html, body, d1 ... down the first elements but head
  for (;;) {
    const GumboVector& children =
        node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
    const GumboNode* next = nullptr;
    for (unsigned i = 0; i < children.length && !next; ++i) {
      auto* c = static_cast<const GumboNode*>(children.data[i]);
      if (c->type == GUMBO_NODE_ELEMENT && c->v.element.tag != GUMBO_TAG_HEAD) next = c;
    }
    if (!next) break;
    path.push_back(node = next);
  }
  ASSERT_GE(path.size(), kDepthCap);
  EXPECT_EQ(path.size(), kDepthCap);
  const GumboNode* deepest = path[kDepthCap - 1];
  const GumboNode* parent = path[kDepthCap - 2];
  EXPECT_EQ(std::string(gumbo_get_attribute(&deepest->v.element.attributes, "id")->value), "d" + std::to_string(kDepthCap - 2));
  // The deeper divs follow it, each empty, then the text.
  const GumboVector& siblings = parent->v.element.children;
  const size_t following = divs - (kDepthCap - 2) + 1;
  ASSERT_EQ(siblings.length, following + 1);
  for (unsigned i = 0; i < following; ++i) {
    auto* el = static_cast<const GumboNode*>(siblings.data[i]);
    ASSERT_EQ(el->type, GUMBO_NODE_ELEMENT);
    EXPECT_EQ(std::string(gumbo_get_attribute(&el->v.element.attributes, "id")->value), "d" + std::to_string(kDepthCap - 2 + i));
    EXPECT_EQ(el->v.element.children.length, 0u);
  }
  auto* last = static_cast<const GumboNode*>(siblings.data[following]);
  ASSERT_EQ(last->type, GUMBO_NODE_TEXT);
  EXPECT_STREQ(last->v.text.text, "end");
}

TEST(HTMLNestingCapTest, TablesPastTheirCapAreDrawnAsBlocksKeepingTheirAttributes) {
  std::string page = repeated("<table class=t><tr><td class=c>x", 20) + "</td></tr></table>";
  std::string handed = htmlForEngine(page);
  HTMLNesting m = measureNesting(handed, 1000);
  EXPECT_EQ(m.tableDepth, 4u);
  EXPECT_EQ(countOf(handed, "<table class=\"t\">"), 4u);
  EXPECT_EQ(countOf(handed, "<div class=\"t\">"), 16u);
  EXPECT_EQ(countOf(handed, "<div class=\"c\">"), 16u);
  EXPECT_EQ(countOf(handed, "x"), 20u);
}

// The engine lays a table's cells out several times over, each time through every word in
// them; what the depth cap leaves at its deepest level can be the rest of the page.
TEST(HTMLNestingCapTest, TablesHoldingWhatPassesTheDepthCapAreDrawnAsBlocks) {
  std::string page = "<table id=shallow><tr><td>near the top</td></tr></table><table id=deep><tr><td>" +
                     repeated("<div>", kDepthCap + 20) + "far down";
  std::string handed = htmlForEngine(page);
  EXPECT_EQ(countOf(handed, "<table"), 1u);
  EXPECT_EQ(countOf(handed, "<table id=\"shallow\">"), 1u);
  EXPECT_EQ(countOf(handed, "<div id=\"deep\">"), 1u);
  // Nested tables each holding a word, far past the cap: all drawn as blocks, every word kept.
  std::string nested = repeated("<table><tr><td>x", 2000);
  handed = htmlForEngine(nested);
  EXPECT_EQ(countOf(handed, "<table"), 0u);
  EXPECT_EQ(countOf(handed, "x"), 2000u);
}

TEST(HTMLNestingCapTest, PagesWithinTheCapsReachTheEngineAsTheyCame) {
  std::vector<std::string> pages = {
      "<html><body><p>未闭合<b>粗体<div><table><tr><td>格</p></span>",
      "<!DOCTYPE html><html><head><style>p{color:red}</style></head><body><ul><li>a<li>b<ul><li>c</ul></ul>"
      "<table border=1><tr><td><table><tr><td>x</table></table><script>if (a < b) {}</script></body></html>",
      "<p>one<p>two<p>three" + repeated("<p>unclosed paragraph", 3000),
      repeated("<li>item", 3000) + repeated("<font color=red>x</font>", 2000),
      repeated("<div>", kDepthCap - 3) + "just within the depth cap" + repeated("</div>", kDepthCap - 3),
      repeated("<table><tr><td>", 4) + "four tables",
      repeated("<b>", 16) + repeated("<span class=s>", 16) + "32 inline" + repeated("</span>", 16),
      repeated("<div><font color=red>x</div>", 32),
      "<p><font face=a><font face=b><b><i><u><s><em><strong><small><tt><code><big><strike><nobr>styled" +
          repeated("<p>para", 200),
      "<div><b><i>mis</b>nested</i></div><a href=x><div>block in link</div></a>",
  };
  for (const std::string& page : pages) {
    SCOPED_TRACE(page.substr(0, 60));
    EXPECT_EQ(htmlForEngine(page), page);
  }
}

TEST(HTMLNestingCapTest, TheBoundLeavesOutOnlyTagsPastIt) {
  // The innermost start tags go with their end tags; their words stay.
  std::string page = repeated("<div>a", 3000) + repeated("</div>", 3000) + "<p>after</p>";
  BoundedMarkup bounded = boundOpenElements(page, 1024, 40);
  EXPECT_TRUE(bounded.changed);
  // A block's tags left out leave a line break, so that the words stay apart; a run of them
  // leaves one.
  EXPECT_TRUE(bounded.html == repeated("<div>a", 1024) + repeated("\na", 3000 - 1024) + "\n" + repeated("</div>", 1024) +
                                  "<p>after</p>");
  // Markup that closes what it opens, implied or not, comes out as it went in.
  for (const std::string& flat : {repeated("<p>x<b>y</b>z<br><img src=a.png><script>var s = '<div>';</script>", 3000),
                                  repeated("<ul><li>a<li>b</ul><dl><dt>t<dd>d</dl><select><option>o<option>p</select>", 3000),
                                  repeated("<table><tr><td>a<td>b<tr><td>c</table><p>para<p>graph", 3000),
                                  repeated("<h1>head<h2>ing</h2><div>x</span></div>", 3000),
                                  // Rows and body parts whose earlier ones are never closed.
                                  "<table>" + repeated("<tr><td>a<th>b", 3000) + "</table>",
                                  "<table>" + repeated("<tbody><tr><td>a<tr><td>b<thead><tr><th>c", 1000),
                                  repeated("<table><caption>c<tr><td>a<td>b</table>", 1000)}) {
    SCOPED_TRACE(flat.substr(0, 40));
    bounded = boundOpenElements(flat, 16, 4);
    EXPECT_TRUE(bounded.html == flat);
    EXPECT_FALSE(bounded.changed);
  }
}

// What the parser keeps active is followed as the parser keeps it (an `a` ends the earlier
// one, three alike make room for a fourth, a cell's marker hides what was open around the
// table, an end tag takes its element off), so the bound leaves each page alone down to the
// longest run of formatting elements the parser builds of it, and no further.
TEST(HTMLNestingCapTest, TheFormattingBoundCountsWhatTheParserKeepsActive) {
  std::vector<std::string> pages = {
      repeated("<p><a href=/l>link</p>", 50),
      repeated("<p><b>same<i>same</p>", 50),
      repeated("<p><font color=red>a<font color=\"red\">b<font COLOR=red>c<font color=red>d</p>", 20),
      "<b id=1><i id=2><u id=3><table><tr>" + repeated("<td><s id=4><em id=5>x", 50) + "</table>",
      repeated("<p><b id=1>x</b><i id=2>y</i><u id=3>z</u><s id=4>w</s><em id=5>v</em></p>", 50),
      repeated("<p><b id=1><i id=2>x</b></i>", 50),
      repeated("<p><a href=/l><b id=1>x</p>", 50),
  };
  for (const std::string& page : pages) {
    SCOPED_TRACE(page.substr(0, 60));
    size_t run = measureNesting(page, 1000).inlineRun;
    EXPECT_FALSE(boundOpenElements(page, 1024, run).changed);
    if (run > 1) {
      EXPECT_TRUE(boundOpenElements(page, 1024, run - 1).changed);
    }
  }
  // Past it the oldest goes: kept where it stands, opened nowhere else.
  std::string unlike;
  for (int i = 0; i < 8; ++i) unlike += "<p><font id=f" + std::to_string(i) + ">x" + std::to_string(i);
  BoundedMarkup bounded = boundOpenElements(unlike, 1024, 4);
  EXPECT_TRUE(bounded.changed);
  ASSERT_EQ(bounded.renamed.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(bounded.renamed[i].second, "font");
    EXPECT_EQ(bounded.html.compare(bounded.renamed[i].first, 1, "<"), 0);
  }
}

namespace {

struct Sample {
  const char* name;
  std::string page;
};

std::string numbered(const std::string& before, int i, const std::string& after) { return before + std::to_string(i) + after; }

// Pages as hand-written and older publishing systems make them, each well within the caps,
// which the bound before parsing used to change; and pages it left alone, which must stay so.
std::vector<Sample> ordinaryPages() {
  std::vector<Sample> out;
  std::string s;
  for (int i = 0; i < 40; ++i) s += numbered("<p><a href=\"/p/", i, "\">Link ") + std::to_string(i) + "</p>";
  out.push_back({"links left open in paragraphs", s});
  s = "<ul>";
  for (int i = 0; i < 40; ++i) s += numbered("<li><a href=\"/p/", i, "\">Link ") + std::to_string(i);
  out.push_back({"links left open in list items", s + "</ul><b>bold after the list</b>"});
  s = "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>";
  for (int i = 0; i < 30; ++i)
    s += numbered("<a name=\"s", i, "\"/><h2>Section ") + std::to_string(i) + "</h2><p>Some <b>bold</b> words and " +
         numbered("<a href=\"/x/", i, "\">a link</a>.</p>");
  out.push_back({"XHTML anchors before headings", s + "</body></html>"});
  s.clear();
  for (int i = 0; i < 30; ++i) s += numbered("<p><font color=\"#", 100000 + i * 1111, "\">Paragraph ") + std::to_string(i);
  out.push_back({"a font of its own colour in each paragraph", s});
  s = "<p>";
  for (int i = 0; i < 20; ++i)
    s += numbered("<em class=\"e", i, "\">run ") + numbered(" <a href=\"/q/", i, "\">link ") + std::to_string(i) + "</a> ";
  out.push_back({"emphasis and links left open in a paragraph", s});
  s.clear();
  for (int i = 0; i < 300; ++i)
    s += numbered("<p>Para <b>bold</b> <i>italic</i> <a href=\"/c/", i, "\">link</a></p>");
  out.push_back({"closed markup", s});
  s = "<table>";
  for (int i = 0; i < 40; ++i) s += numbered("<tr><td><b>cell <i>", i, "");
  out.push_back({"table cells with formatting left open", s + "</table>"});
  s.clear();
  for (int i = 0; i < 40; ++i) s += numbered("<p><b><i>the same formatting ", i, "");
  out.push_back({"the same formatting left open in paragraphs", s});
  out.push_back({"1,200 paragraphs with 4,800 parse errors", repeated("<p>x</b></i></span></td>y", 1200)});
  return out;
}

}  // namespace

TEST(HTMLNestingCapTest, OrdinaryPagesReachTheEngineAsTheParserReadsThem) {
  for (const Sample& sample : ordinaryPages()) {
    SCOPED_TRACE(sample.name);
    HTMLNesting m = measureNesting(sample.page, 100000);
    ASSERT_LT(m.depth, 40u);
    ASSERT_LE(m.inlineRun, 32u);
    GumboTree page(sample.page, 0);
    std::string handed = htmlForEngine(sample.page);
    GumboTree engine(handed, 0);
    EXPECT_EQ(html_pages::treeText(engine.document()), html_pages::treeText(page.document()));
  }
}

TEST(HTMLNestingCapTest, RandomPagesWithinTheCapsReachTheEngineAsTheParserReadsThem) {
  const int kPages = 3000;
  int tried = 0, changed = 0, linksChanged = 0, outside = 0;
  std::vector<uint32_t> changedSeeds;
  for (uint32_t seed = 1; tried < kPages; ++seed) {
    std::string page = html_pages::PageMaker(seed).page();
    HTMLNesting m = measureNesting(page, 100000);
    if (m.depth >= 40 || m.tableDepth > 3 || m.inlineRun > 32) {
      ++outside;
      continue;
    }
    ++tried;
    GumboTree original(page, 0);
    std::string handed = htmlForEngine(page);
    GumboTree engine(handed, 0);
    if (html_pages::treeText(engine.document()) != html_pages::treeText(original.document())) {
      ++changed;
      changedSeeds.push_back(seed);
    }
    if (html_pages::linkedTexts(engine.document()) != html_pages::linkedTexts(original.document())) ++linksChanged;
  }
  RecordProperty("pages_tried", tried);
  RecordProperty("pages_changed", changed);
  RecordProperty("pages_with_links_changed", linksChanged);
  std::printf("random pages: %d tried, %d changed, %d with a text's link changed (%d outside the caps not tried)\n",
              tried, changed, linksChanged, outside);
  EXPECT_EQ(changed, 0) << "first changed seed " << (changedSeeds.empty() ? 0 : changedSeeds[0]);
  EXPECT_EQ(linksChanged, 0);
  // The maker's pages must mostly be within the caps, or the count says little.
  EXPECT_LT(outside, kPages / 5);
}

// Past the caps every text keeps its own link, within the depth and inline run caps.
TEST(HTMLNestingCapTest, PastTheCapsTextKeepsItsLink) {
  std::vector<Sample> pages;
  std::string s;
  for (int i = 0; i < 300; ++i)
    s += numbered("<p><font color=\"#", 100000 + i, "\">") + numbered("<a href=\"/p/", i, "\">x") + std::to_string(i) + "</p>";
  pages.push_back({"unlike fonts and links left open in paragraphs", s});
  s.clear();
  for (int i = 0; i < 300; ++i) s += numbered("<div><b id=", i, ">") + numbered("<a href=\"/d/", i, "\"></div>x") + std::to_string(i);
  pages.push_back({"formatting and links left open in blocks", s});
  // Past the depth cap, short of the bound on open elements.
  const size_t deep = (HTMLNestingLimits{}.maxDepth + HTMLNestingLimits{}.maxOpenElements) / 2;
  pages.push_back({"a link around deep blocks", "<a href=\"/top\">top " + repeated("<div>", deep) + "deep</a> after"});
  pages.push_back({"a link below deep blocks", repeated("<div>", deep) + "<a href=\"/deep\">deep</a> plain"});
  s = "<p>";
  for (int i = 0; i < 60; ++i) s += numbered("<span class=s", i, ">") + numbered("<a href=\"/s/", i, "\">t") + std::to_string(i) + "</a>";
  pages.push_back({"links in a long run of spans", s});
  for (const Sample& sample : pages) {
    SCOPED_TRACE(sample.name);
    GumboTree page(sample.page, 0);
    std::string handed = htmlForEngine(sample.page);
    HTMLNesting m = measureNesting(handed, 1000);
    EXPECT_LE(m.depth, kDepthCap);
    EXPECT_LE(m.inlineRun, 32u);
    GumboTree engine(handed, 0);
    EXPECT_EQ(html_pages::linkedTexts(engine.document()), html_pages::linkedTexts(page.document()));
  }
}

TEST(HTMLNestingCapTest, DeepPagesAreLaidOutDrawnAndReleased) {
  // Tables as deep as these took the engine past any wait; the other shapes, a little past
  // the cap, keep the run short under the sanitizers.
  for (const Shape& shape : deepShapes()) {
    SCOPED_TRACE(shape.name);
    bool tables = std::string(shape.name).find("table") != std::string::npos;
    size_t count = std::min<size_t>(shape.count, tables ? 100 : 600);
    auto page = std::make_unique<HTMLPage>(repeated(shape.unit, count), nullptr, HTMLDocumentContainer::Hooks{});
    page->layOut(375, 667, true);
    EXPECT_GT(page->size().height, 0);
    auto ctx = gfx::Context::createForImage({375, 667}, true, 1);
    page->draw(*ctx, gfx::RectMake(0, 0, 375, 667));
    page->draw(*ctx, gfx::RectMake(0, page->size().height - 667, 375, 667));
    page.reset();
  }
}

}  // namespace html_nesting_cap_test
