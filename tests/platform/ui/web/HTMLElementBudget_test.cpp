// What the engine reads holds no more elements than the parser's tree of the page, no more
// than the total bound, and no more of those the parser makes with no start tag asking than
// their allowance: past either the rest of the page is text in the block open there, every
// word kept. Honest pages, however dense, are far within both and reach the engine as they
// came.
#include <gtest/gtest.h>
#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/ui/web/GumboTree.h"
#include "platform/ui/web/HTMLNestingCap.h"
#include "platform/ui/web/HTMLOpenElementBound.h"
#include "tests/platform/ui/web/HTMLPageSamples.h"

// A namespace of its own: test programs compile several files as one.
namespace html_element_budget_test {

using namespace ui;

namespace {

const GumboVector* kids(const GumboNode* n) {
  if (n->type == GUMBO_NODE_DOCUMENT) return &n->v.document.children;
  if (n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE) return &n->v.element.children;
  return nullptr;
}

struct Elements {
  size_t all = 0;
  size_t parserMade = 0;  // opened again or copied by the parser, as it marks them
};

Elements countElements(const std::string& html) {
  GumboTree tree(html, 0);
  Elements n;
  std::vector<const GumboNode*> stack{tree.document()};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
      ++n.all;
      n.parserMade += (node->parse_flags & (GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT |
                                            GUMBO_INSERTION_ADOPTION_AGENCY_CLONED)) != 0;
    }
    if (const GumboVector* c = kids(node))
      for (unsigned i = 0; i < c->length; ++i) stack.push_back(static_cast<const GumboNode*>(c->data[i]));
  }
  return n;
}

size_t elementsOf(const std::string& html) { return countElements(html).all; }

/// The words a reader sees, in order (see html_pages::wordsOf).
std::vector<std::string> wordsOf(const std::string& html) {
  GumboTree tree(html, 0);
  return html_pages::wordsOf(tree.document());
}

using html_pages::wordsKept;

std::string repeated(const std::string& unit, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += unit;
  return out;
}

/// `<div>`, `k` formatting elements with ids of their own, `</div>`, then `count` paragraphs:
/// the parser opens all `k` again in each paragraph.
std::string reopenedInParagraphs(size_t k, size_t count, const std::string& paragraph = "<p>x") {
  std::string page = "<div>";
  for (size_t i = 1; i <= k; ++i) page += "<b id=" + std::to_string(i) + ">";
  return page + "</div>" + repeated(paragraph, count);
}

struct Family {
  const char* name;
  std::string page;
};

std::vector<Family> craftedFamilies() {
  std::vector<Family> out;
  for (size_t k : {1, 8, 33, 40, 60})
    out.push_back({"formatting reopened in paragraphs", reopenedInParagraphs(k, 300)});
  out.push_back({"formatting reopened in list items", reopenedInParagraphs(40, 300, "<li>x")});
  out.push_back({"formatting reopened in cells", reopenedInParagraphs(40, 300, "<tr><td>x")});
  out.push_back({"formatting reopened in headings", reopenedInParagraphs(40, 300, "<h1>x</h1>")});
  std::string mixed = "<div>";
  const char* tags[] = {"b", "i", "u", "s", "em", "strong", "small", "big", "tt", "code", "font", "strike", "nobr"};
  for (int i = 0; i < 40; ++i) mixed += std::string("<") + tags[i % 13] + " id=" + std::to_string(i) + ">";
  out.push_back({"mixed formatting reopened", mixed + "</div>" + repeated("<p>x<br>y", 300)});
  // Text at every level of a long run of inline elements: each level's text needs its element.
  std::string stairs;
  for (int i = 0; i < 1500; ++i) stairs += "<span class=s" + std::to_string(i) + ">t" + std::to_string(i) + " ";
  out.push_back({"text at every level of a run", stairs});
  out.push_back({"a link over text at every level", "<a href=\"/top\">" + stairs});
  std::string linkedDeep;
  for (int i = 0; i < 900; ++i) linkedDeep += "<div><a href=\"/d" + std::to_string(i) + "\">x</a> y ";
  out.push_back({"links in text past the depth cap", linkedDeep});
  out.push_back({"nested tables", repeated("<table><tr><td>x", 400)});
  out.push_back({"nested lists", repeated("<ul><li>x", 2000)});
  out.push_back({"many siblings", repeated("<span>x</span><i></i><br>", 3000)});
  out.push_back({"deep divs", repeated("<div>x", 3000)});
  out.push_back({"misnested formatting", repeated("<b><i>x</b>y</i>", 2000)});
  out.push_back({"formatting around blocks", repeated("<b><p>x</b>y", 2000)});
  out.push_back({"links around blocks", repeated("<a href=\"/l\"><div>x", 2000)});
  std::string adoption;
  for (int i = 0; i < 1000; ++i)
    adoption += "<b id=" + std::to_string(i) + "><div><i id=" + std::to_string(i) + "><p>x</b>y";
  out.push_back({"adoption of formatting over blocks", adoption});
  return out;
}

}  // namespace

TEST(HTMLElementBudgetTest, TheEngineGetsNoMoreElementsThanTheParsersTreeWithEveryWord) {
  for (const Family& f : craftedFamilies()) {
    SCOPED_TRACE(f.name);
    std::string handed = htmlForEngine(f.page);
    size_t parsed = elementsOf(f.page), engine = elementsOf(handed);
    EXPECT_LE(engine, parsed);
    EXPECT_EQ(wordsKept(wordsOf(handed), wordsOf(f.page)), "");
  }
}

// A crafted page reaches the engine with what its markup's own tags make and at most the
// allowance beside: past it the rest is text, every word kept.
TEST(HTMLElementBudgetTest, ElementsTheParserMakesAreBoundedByTheirAllowance) {
  HTMLNestingLimits limits;
  limits.maxParserMadeElements = 300;
  size_t past = 0, families = 0;
  for (const Family& f : craftedFamilies()) {
    SCOPED_TRACE(f.name);
    Elements page = countElements(f.page);
    ++families;
    past += page.parserMade > limits.maxParserMadeElements;
    std::string handed = htmlForEngine(f.page, limits);
    Elements engine = countElements(handed);
    EXPECT_LE(engine.all, page.all);
    EXPECT_LE(engine.all, page.all - page.parserMade + limits.maxParserMadeElements);
    EXPECT_LE(engine.parserMade, limits.maxParserMadeElements);
    EXPECT_EQ(wordsKept(wordsOf(handed), wordsOf(f.page)), "");
  }
  // Most of the shapes must pass the allowance, or this says little about it.
  EXPECT_GT(past * 2, families);
}

TEST(HTMLElementBudgetTest, PastTheBudgetTheRestIsTextInTheBlockOpenThere) {
  HTMLNestingLimits limits;
  limits.maxElements = 60;
  std::string page = "<div id=top>";
  for (int i = 0; i < 100; ++i) page += "<p class=c><b>w" + std::to_string(i) + "</b></p>";
  page += "<script>hidden()</script><ul><li>last<li>item</ul></div><p>after";
  std::string handed = htmlForEngine(page, limits);
  EXPECT_LE(elementsOf(handed), 60u);
  EXPECT_EQ(wordsKept(wordsOf(handed), wordsOf(page)), "");
  // The paragraphs before the budget ran out are as they were; the words after it are the
  // text of the paragraph open there.
  GumboTree tree(handed, 0);
  auto holderOf = [&](const std::string& word) -> const GumboNode* {
    std::vector<const GumboNode*> stack{tree.document()};
    while (!stack.empty()) {
      const GumboNode* n = stack.back();
      stack.pop_back();
      if (const GumboVector* c = kids(n))
        for (unsigned i = 0; i < c->length; ++i) {
          auto* child = static_cast<const GumboNode*>(c->data[i]);
          if (child->type == GUMBO_NODE_TEXT && std::string(child->v.text.text).find(word) != std::string::npos) return n;
          stack.push_back(child);
        }
    }
    return nullptr;
  };
  const GumboNode* early = holderOf("w20");
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(early->v.element.tag, GUMBO_TAG_B);
  ASSERT_EQ(early->parent->v.element.tag, GUMBO_TAG_P);
  const GumboAttribute* c = gumbo_get_attribute(&early->parent->v.element.attributes, "class");
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->value, "c");
  const GumboNode* holder = holderOf("w99");
  ASSERT_NE(holder, nullptr);
  // In the paragraph open there, or the formatting element in it.
  while (holder->v.element.tag == GUMBO_TAG_B) holder = holder->parent;
  EXPECT_EQ(holder->v.element.tag, GUMBO_TAG_P);
  EXPECT_EQ(handed.find("hidden"), std::string::npos);
}

namespace {

/// Rows of an index of a reference manual, as dense in elements as the densest real pages.
std::string referenceIndex(size_t rows) {
  std::string page = "<!DOCTYPE html><html><head><title>Index</title><style>td{padding:2px}</style></head><body>"
                     "<h1>Functions</h1><table class=\"items\">";
  for (size_t i = 0; i < rows; ++i) {
    std::string n = std::to_string(i);
    page += "<tr><td><a class=\"fn\" href=\"fn.item_" + n + ".html\" title=\"fn core::item_" + n + "\">item_" + n +
            "</a></td><td class=\"docblock-short\">Returns the <code>" + n + "</code>th item, or <em>none</em>.</td></tr>\n";
  }
  return page + "</table></body></html>";
}

}  // namespace

TEST(HTMLElementBudgetTest, LargeAndDenseHonestPagesReachTheEngineAsTheyCame) {
  std::vector<Family> pages;
  // About 2 MB and 75,000 elements.
  pages.push_back({"a reference index", referenceIndex(12500)});
  // 1 MB of generated numbers, an element every 12 bytes, and a list as dense.
  std::string numbers = "<table>", list = "<ul>";
  while (numbers.size() < (1u << 20)) numbers += "<tr><td>12</td><td>345</td><td>6789</td></tr>\n";
  while (list.size() < (1u << 20)) list += "<li>12</li><li>345</li>\n";
  pages.push_back({"a dense table of numbers", numbers});
  pages.push_back({"a dense list", list});
  // Paragraphs of a letter each, an element every 4 bytes.
  pages.push_back({"one-letter paragraphs", "<div></div>" + repeated("<p>x", 1u << 18)});
  for (const Family& f : pages) {
    SCOPED_TRACE(f.name);
    ASSERT_GT(elementsOf(f.page), 70000u);
    EXPECT_TRUE(htmlForEngine(f.page) == f.page);
  }
}

namespace {

/// Pages of crafted pieces in random order: formatting left open in blocks, text at every
/// level of inline runs, tables, lists, misnesting, links, scripts, end tags for nothing.
class CraftedPageMaker {
 public:
  explicit CraftedPageMaker(uint32_t seed) : rng_(seed) {}

  std::string page() {
    std::string out;
    int pieces = 5 + pick(40);
    for (int i = 0; i < pieces; ++i) out += piece();
    return out;
  }

 private:
  int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  std::string id() { return std::to_string(next_++); }
  std::string word() { return "w" + id(); }
  std::string piece() {
    static const char* formatting[] = {"b", "i", "em", "font", "s", "u", "code", "nobr", "a", "span"};
    static const char* blocks[] = {"p", "div", "li", "h2", "td", "tr", "table", "ul", "blockquote", "dd"};
    std::string s;
    switch (pick(9)) {
      case 0:  // formatting left open in a block
        s = "<div>";
        for (int k = pick(50); k > 0; --k) s += std::string("<") + formatting[pick(10)] + " id=" + id() + ">";
        return s + "</div>";
      case 1:  // blocks holding a word each
        for (int k = 1 + pick(40); k > 0; --k) s += std::string("<") + blocks[pick(10)] + ">" + word() + " ";
        return s;
      case 2:  // a run of inline elements with text at each level
        for (int k = pick(60); k > 0; --k) s += std::string("<") + formatting[pick(10)] + " id=" + id() + ">" + word() + " ";
        return s;
      case 3:  // end tags for what may or may not be open
        for (int k = 1 + pick(8); k > 0; --k) s += std::string("</") + (pick(2) ? formatting[pick(10)] : blocks[pick(10)]) + ">";
        return s;
      case 4:
        return "<b><p>" + word() + "</b>" + word() + "</p>";
      case 5:
        return "<a href=\"/" + id() + "\"><div>" + word() + "</a> " + word();
      case 6:
        return "<script>var s = '<p>';</script><br>" + word();
      case 7:
        for (int k = 1 + pick(30); k > 0; --k) s += "<div>" + word();
        return s;
      default:
        return "<table><tr><td>" + word() + "<table><td>" + word() + "</table>" + word();
    }
  }

  std::mt19937 rng_;
  int next_ = 0;
};

/// The maker's numbered words ("w12") in the text, in numeric order.
std::vector<int> numbered(const std::vector<std::string>& words) {
  std::vector<int> out;
  for (const std::string& w : words)
    for (size_t at = w.find('w'); at != std::string::npos; at = w.find('w', at + 1))
      if (at + 1 < w.size() && std::isdigit(static_cast<unsigned char>(w[at + 1]))) out.push_back(std::atoi(w.c_str() + at + 1));
  std::sort(out.begin(), out.end());
  return out;
}

/// The numbers one list has more often than the other, each with the count on either side.
std::string missingOrExtra(const std::vector<int>& engine, const std::vector<int>& page) {
  std::string out;
  size_t e = 0, p = 0;
  while (e < engine.size() || p < page.size()) {
    int w = p == page.size() || (e < engine.size() && engine[e] < page[p]) ? engine[e] : page[p];
    size_t ne = 0, np = 0;
    for (; e < engine.size() && engine[e] == w; ++e) ++ne;
    for (; p < page.size() && page[p] == w; ++p) ++np;
    if (ne != np) out += " w" + std::to_string(w) + ": " + std::to_string(ne) + " in the engine's, " + std::to_string(np) + " in the page's";
  }
  return out;
}

}  // namespace

TEST(HTMLElementBudgetTest, RandomCraftedPagesStayWithinTheParsersTreeAndTheBudgetWithEveryWord) {
  int pages = 0, cut = 0, moved = 0;
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    std::string page = CraftedPageMaker(seed).page();
    HTMLNestingLimits limits;
    limits.maxElements = 50 + seed % 7 * 150;
    limits.maxParserMadeElements = 10 + seed % 5 * 60;
    Elements parsed = countElements(page);
    std::string handed = htmlForEngine(page, limits);
    Elements engine = countElements(handed);
    ++pages;
    cut += parsed.all > limits.maxElements || parsed.parserMade > limits.maxParserMadeElements;
    ASSERT_LE(engine.all, parsed.all) << "seed " << seed;
    ASSERT_LE(engine.all, limits.maxElements) << "seed " << seed;
    ASSERT_LE(engine.all, parsed.all - parsed.parserMade + limits.maxParserMadeElements) << "seed " << seed;
    ASSERT_LE(engine.parserMade, limits.maxParserMadeElements) << "seed " << seed;
    // Each of the page's words is there once.
    ASSERT_EQ(missingOrExtra(numbered(wordsOf(handed)), numbered(wordsOf(page))), "") << "seed " << seed;
    // In the page's order too, but past the budget, where the rest is text where it stands in
    // the markup and not where the parser would have moved it (out of tables).
    moved += !wordsKept(wordsOf(handed), wordsOf(page)).empty();
  }
  std::printf("crafted pages: %d, %d past their element bounds, %d with text in another order\n", pages, cut, moved);
  // The budgets must bite on many of the pages, or the run says little about the cut.
  EXPECT_GT(cut, pages / 4);
}

}  // namespace html_element_budget_test
