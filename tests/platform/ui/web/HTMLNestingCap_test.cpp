// Pages that nest deeply reach the HTML engine as a tree it can build, lay out and release:
// no deeper than the cap, tables no deeper than theirs, every word kept; pages within the
// caps reach it exactly as they came.
#include <gtest/gtest.h>
#include <gumbo.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/ui/web/GumboTree.h"
#include "platform/ui/web/HTMLNestingCap.h"
#include "platform/ui/web/HTMLOpenElementBound.h"
#include "platform/ui/web/HTMLPage.h"

// A namespace of its own: test programs compile several files as one.
namespace html_nesting_cap_test {

using namespace ui;

namespace {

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
    EXPECT_LE(m.depth, 512u);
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
    EXPECT_LE(m.depth, 512u);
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
  std::string page = "<html><body>";
  for (int i = 1; i <= 600; ++i) page += "<div id=d" + std::to_string(i) + ">";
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
  ASSERT_GE(path.size(), 512u);
  EXPECT_EQ(path.size(), 512u);
  const GumboNode* deepest = path[511];
  const GumboNode* parent = path[510];
  EXPECT_STREQ(gumbo_get_attribute(&deepest->v.element.attributes, "id")->value, "d510");
  // d511 to d600 follow it, each empty, then the text.
  const GumboVector& siblings = parent->v.element.children;
  ASSERT_EQ(siblings.length, 92u);
  for (unsigned i = 0; i < 91; ++i) {
    auto* el = static_cast<const GumboNode*>(siblings.data[i]);
    ASSERT_EQ(el->type, GUMBO_NODE_ELEMENT);
    EXPECT_STREQ(gumbo_get_attribute(&el->v.element.attributes, "id")->value, ("d" + std::to_string(510 + i)).c_str());
    EXPECT_EQ(el->v.element.children.length, 0u);
  }
  auto* last = static_cast<const GumboNode*>(siblings.data[91]);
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

TEST(HTMLNestingCapTest, PagesWithinTheCapsReachTheEngineAsTheyCame) {
  std::vector<std::string> pages = {
      "<html><body><p>未闭合<b>粗体<div><table><tr><td>格</p></span>",
      "<!DOCTYPE html><html><head><style>p{color:red}</style></head><body><ul><li>a<li>b<ul><li>c</ul></ul>"
      "<table border=1><tr><td><table><tr><td>x</table></table><script>if (a < b) {}</script></body></html>",
      "<p>one<p>two<p>three" + repeated("<p>unclosed paragraph", 3000),
      repeated("<li>item", 3000) + repeated("<font color=red>x</font>", 2000),
      repeated("<div>", 509) + "509 deep" + repeated("</div>", 509),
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
  bool changed = false;
  // The innermost start tags go with their end tags; their words stay.
  std::string page = repeated("<div>a", 3000) + repeated("</div>", 3000) + "<p>after</p>";
  std::string bounded = boundOpenElements(page, 1024, &changed);
  EXPECT_TRUE(changed);
  EXPECT_TRUE(bounded == repeated("<div>a", 1024) + repeated("a", 3000 - 1024) + repeated("</div>", 1024) + "<p>after</p>");
  // Markup that closes what it opens, implied or not, comes out as it went in.
  for (const std::string& flat : {repeated("<p>x<b>y</b>z<br><img src=a.png><script>var s = '<div>';</script>", 3000),
                                  repeated("<ul><li>a<li>b</ul><dl><dt>t<dd>d</dl><select><option>o<option>p</select>", 3000),
                                  repeated("<table><tr><td>a<td>b<tr><td>c</table><p>para<p>graph", 3000),
                                  repeated("<h1>head<h2>ing</h2><div>x</span></div>", 3000)}) {
    SCOPED_TRACE(flat.substr(0, 40));
    EXPECT_TRUE(boundOpenElements(flat, 16, &changed) == flat);
    EXPECT_FALSE(changed);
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
