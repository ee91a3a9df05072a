// Where the depth cap flattens a deep page, the elements that only format text go first: links,
// list items in their lists, tables and pictures reach the engine as the parser's tree holds
// them, within the same caps, every word kept.
#include <gtest/gtest.h>
#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/values/Data.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageData.h"
#include "platform/ui/web/GumboTree.h"
#include "platform/ui/web/HTMLNestingCap.h"
#include "platform/ui/web/HTMLPage.h"
#include "tests/platform/ui/web/HTMLPageSamples.h"

// A namespace of its own: test programs compile several files as one.
namespace html_deep_page_meaning_test {

using namespace ui;
using html_pages::kids;

namespace {

const HTMLNestingLimits kLimits;

std::string repeated(const std::string& unit, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += unit;
  return out;
}

std::string num(size_t i) { return std::to_string(i); }

bool isHTML(const GumboNode* n, GumboTag tag) {
  return n && n->type == GUMBO_NODE_ELEMENT && n->v.element.tag_namespace == GUMBO_NAMESPACE_HTML &&
         n->v.element.tag == tag;
}

bool isList(const GumboNode* n) {
  return isHTML(n, GUMBO_TAG_UL) || isHTML(n, GUMBO_TAG_OL) || isHTML(n, GUMBO_TAG_MENU) || isHTML(n, GUMBO_TAG_DIR);
}

/// What a tree holds that carries meaning, each in document order.
struct Meaning {
  size_t depth = 0;
  std::vector<std::string> links;        // each `a` with an address: its address and its text
  std::vector<std::string> listedItems;  // each list item in a list: its own text, blanks left out
  std::vector<std::string> loneItems;    // each list item in no list
  std::vector<std::string> pictures;     // each `img`'s address
  size_t cells = 0;                      // `td` in a `tr`, in a table part, in a `table`
  size_t elements = 0;
};

std::string textOf(const GumboNode* n) {
  if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_CDATA) return n->v.text.text;
  std::string out;
  if (const GumboVector* c = kids(n))
    for (unsigned i = 0; i < c->length; ++i) out += textOf(static_cast<const GumboNode*>(c->data[i]));
  return out;
}

Meaning meaningOf(const std::string& html) {
  GumboTree tree(html, 0);
  Meaning m;
  struct Item {
    const GumboNode* node;
    size_t depth;
    size_t item;  // the nearest list item around, by its place in `items`
  };
  // Each list item's own text (what is in no list item inside it), in document order, and
  // whether it sits in a list; tags left out part words with a line break, so blanks go.
  std::vector<std::pair<std::string, bool>> items;
  const size_t none = SIZE_MAX;
  std::vector<Item> stack{{tree.document(), 0, none}};
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    const GumboNode* n = it.node;
    m.depth = std::max(m.depth, it.depth);
    if (n->type == GUMBO_NODE_TEXT && it.item != none) {
      for (const char* p = n->v.text.text; *p; ++p)
        if (!std::isspace(static_cast<unsigned char>(*p))) items[it.item].first += *p;
      continue;
    }
    size_t item = it.item;
    if (n->type == GUMBO_NODE_ELEMENT) {
      ++m.elements;
      const GumboAttribute* href = gumbo_get_attribute(&n->v.element.attributes, "href");
      if (isHTML(n, GUMBO_TAG_A) && href) m.links.push_back(std::string(href->value) + " " + textOf(n));
      const GumboAttribute* src = gumbo_get_attribute(&n->v.element.attributes, "src");
      if (isHTML(n, GUMBO_TAG_IMG) && src) m.pictures.push_back(src->value);
      if (isHTML(n, GUMBO_TAG_TD) && isHTML(n->parent, GUMBO_TAG_TR) && n->parent->parent &&
          isHTML(n->parent->parent->parent, GUMBO_TAG_TABLE))
        ++m.cells;
      if (isHTML(n, GUMBO_TAG_LI)) {
        item = items.size();
        items.push_back({"", isList(n->parent)});
      }
    }
    if (const GumboVector* c = kids(n))
      for (unsigned i = c->length; i > 0; --i)
        stack.push_back({static_cast<const GumboNode*>(c->data[i - 1]), it.depth + 1, item});
  }
  for (auto& [text, listed] : items)
    if (!text.empty()) (listed ? m.listedItems : m.loneItems).push_back(text);
  return m;
}

std::vector<std::string> wordsOf(const std::string& html) {
  GumboTree tree(html, 0);
  return html_pages::wordsOf(tree.document());
}

std::vector<std::pair<std::string, std::string>> linkedTextsOf(const std::string& html) {
  GumboTree tree(html, 0);
  return html_pages::linkedTexts(tree.document());
}

/// A thread of forum posts as old boards write them: each post a table of the poster's cell and
/// the message's, and after it a signature whose `font` and `b` the poster left open at page
/// level, so that each post sits two levels below the one before. Most messages link to another
/// post, some to two.
std::string forumPage(size_t bytes) {
  std::string page =
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><html><head><title>Thread</title></head>"
      "<body bgcolor=\"#ffffff\"><h1>Re: the thread</h1>";
  const char* words[] = {"the", "engine", "was", "quiet", "after", "we", "changed", "its", "oil", "and", "then",
                         "it", "ran", "for", "a", "week", "without", "trouble"};
  for (size_t i = 0; page.size() < bytes; ++i) {
    std::string poster = num(i * 7 % 41);
    page += "<table class=\"post\" width=\"100%\" cellspacing=\"1\"><tr><td class=\"poster\" valign=\"top\" width=\"150\">";
    if (i % 4 != 3) page += "<a href=\"/member.php?u=" + poster + "\">member" + poster + "</a>";
    else page += "member" + poster;
    page += "<br><img src=\"/avatars/" + poster + ".gif\"><br>Posts: " + num(100 + i) + "</td><td class=\"message\">";
    page += "<div class=\"text\">Post " + num(i) + ":";
    for (size_t w = 0; w < 90; ++w) page += std::string(" ") + words[(i + w * 5) % 18];
    if (i % 3 != 2)
      page += " (see <a href=\"/thread/" + num(i / 40) + "#p" + num(i) + "\">the post before " + num(i) + "</a>)";
    if (i % 9 == 0) page += " and <a href=\"http://example.org/manual/" + num(i) + "\"><b>the manual</b></a>";
    page += ".</div></td></tr></table>\n";
    page += "<font size=\"1\" color=\"#666666\"><b>-- signature " + num(i) + "\n";
  }
  return page + "</body></html>";
}

/// An outline `levels` deep: at each level an item and one holding the next level; the
/// deepest holds a third.
std::string outlinePage(size_t levels, const std::string& head = "") {
  std::string page = "<html><head>" + head + "</head><body><h1>Outline</h1>";
  for (size_t l = 1; l <= levels; ++l) page += "<ul><li>item " + num(l) + "a</li><li>item " + num(l) + "b";
  page += "<ul><li>item last</li></ul>";
  for (size_t l = levels; l >= 1; --l) page += "</li></ul>";
  return page + "<p>after the outline</p></body></html>";
}

}  // namespace

TEST(HTMLDeepPageMeaningTest, AForumPageWithFormattingLeftOpenKeepsEveryLinkWithItsText) {
  const std::string page = forumPage(1 << 20);
  Meaning parsed = meaningOf(page);
  // The page is what it claims: the parser's tree far deeper than the cap, hundreds of links.
  ASSERT_GT(parsed.depth, 1500u);
  ASSERT_GT(parsed.links.size(), 700u);
  const std::string handed = htmlForEngine(page);
  Meaning engine = meaningOf(handed);
  EXPECT_LE(engine.depth, kLimits.maxDepth);
  EXPECT_LE(engine.elements, parsed.elements);
  EXPECT_EQ(engine.links.size(), parsed.links.size());
  EXPECT_TRUE(engine.links == parsed.links);
  EXPECT_TRUE(linkedTextsOf(handed) == linkedTextsOf(page));
  EXPECT_TRUE(engine.pictures == parsed.pictures);
  EXPECT_EQ(engine.cells, parsed.cells);
  EXPECT_EQ(html_pages::wordsKept(wordsOf(handed), wordsOf(page)), "");
  // Formatting goes only where it has no room: the first signatures stay small grey bold.
  GumboTree tree(handed, 0);
  std::vector<const GumboNode*> stack{tree.document()};
  const GumboNode* first = nullptr;
  while (!stack.empty() && !first) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    if (n->type == GUMBO_NODE_TEXT && std::string(n->v.text.text).find("signature 0\n") != std::string::npos) first = n;
    if (const GumboVector* c = kids(n))
      for (unsigned i = c->length; i > 0; --i) stack.push_back(static_cast<const GumboNode*>(c->data[i - 1]));
  }
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(isHTML(first->parent, GUMBO_TAG_B));
  EXPECT_TRUE(isHTML(first->parent->parent, GUMBO_TAG_FONT));
}

TEST(HTMLDeepPageMeaningTest, ANestedOutlineKeepsEveryItemInAList) {
  const std::string page = outlinePage(200);
  Meaning parsed = meaningOf(page);
  ASSERT_EQ(parsed.listedItems.size(), 401u);
  ASSERT_GT(parsed.depth, 400u);
  const std::string handed = htmlForEngine(page);
  Meaning engine = meaningOf(handed);
  EXPECT_LE(engine.depth, kLimits.maxDepth);
  EXPECT_TRUE(engine.listedItems == parsed.listedItems);
  EXPECT_TRUE(engine.loneItems.empty());
  EXPECT_EQ(html_pages::wordsKept(wordsOf(handed), wordsOf(page)), "");
  // The outline nests as deep as real pages nest (30 levels), and its deeper levels share the
  // list there.
  size_t lists = 0;
  for (size_t at = handed.find("<ul"); at != std::string::npos; at = handed.find("<ul", at + 3)) ++lists;
  EXPECT_EQ(lists, 15u);
  EXPECT_LE(measureNesting(handed, kLimits.maxErrors).depth, 32u);
}

namespace {

struct Family {
  const char* name;
  std::string page;
  /// Whether what carries meaning fits under the cap once formatting is left out, or its
  /// depth comes from lists held directly in list items: then all of it reaches the engine.
  /// Otherwise blocks past the cap are flattened and the items there lose their lists.
  bool allKept;
};

// Deep pages of the shapes that put meaning below formatting, or past the cap on their own.
std::vector<Family> deepFamilies() {
  std::vector<Family> out;
  out.push_back({"formatting only", repeated("<font color=red><b>x ", 3000), true});
  out.push_back({"links inside deep formatting",
                 repeated("<font size=2><i>", 1500) + repeated("<a href=\"/in\">linked</a> plain ", 200), true});
  std::string s;
  for (size_t i = 0; i < 1500; ++i) s += "<span class=s" + num(i) + "><a href=\"/s/" + num(i) + "\">t" + num(i) + "</a> ";
  out.push_back({"a link at each level of spans", s, true});
  s.clear();
  for (size_t i = 0; i < 1500; ++i) s += "<font size=" + num(i % 7) + "><b><a href=\"/f/" + num(i) + "\">l" + num(i) + "</a> x</b> ";
  out.push_back({"links in formatting left open", s, true});
  s.clear();
  for (size_t i = 0; i < 1500; ++i)
    s += "<font face=f" + num(i % 5) + "><table><tr><td><a href=\"/t/" + num(i) + "\">c" + num(i) + "</a></td></tr></table>";
  out.push_back({"tables in fonts", s, true});
  s.clear();
  for (size_t i = 0; i < 1500; ++i) s += "<b><ul><li>i" + num(i) + "</li><li><img src=\"/p" + num(i) + ".png\"> p" + num(i) + "</li></ul>";
  out.push_back({"lists and pictures in bold left open", s, true});
  s.clear();
  // Three levels that carry meaning in each unit: 40 fit under the cap, 80 levels of formatting
  // among them do not.
  for (size_t i = 0; i < 40; ++i)
    s += "<font color=red><div><b><ul><li><i>x" + num(i) + " <a href=\"/k/" + num(i) + "\">k" + num(i) + "</a> ";
  out.push_back({"formatting between blocks and lists", s, true});
  out.push_back({"lists in items past the cap", repeated("<ul><li>x<a href=\"/l\">in</a>", 1000), true});
  out.push_back({"ordered lists in items, paragraphs in items", repeated("<ol><li><p>x", 800), true});
  out.push_back({"lists in items with formatting between", repeated("<ul><li><b>item</b><span><ul><li>x", 500), true});
  s.clear();
  for (size_t i = 0; i < 2000; ++i) s += "<div><a href=\"/d/" + num(i) + "\">d" + num(i) + "</a> y ";
  out.push_back({"blocks with links past the cap", s, false});
  s.clear();
  for (size_t i = 0; i < 1000; ++i)
    s += (i % 3 == 0 ? "<div>" : i % 3 == 1 ? "<em>" : "<ul><li>") + std::string("<strong><a href=\"/m/") + num(i) + "\">m" +
         num(i) + "</a> w ";
  out.push_back({"blocks, lists and formatting past the cap", s, false});
  return out;
}

}  // namespace

TEST(HTMLDeepPageMeaningTest, CraftedDeepPagesKeepTheirMeaningWithinTheCaps) {
  for (const Family& f : deepFamilies()) {
    SCOPED_TRACE(f.name);
    Meaning parsed = meaningOf(f.page);
    ASSERT_GT(parsed.depth, kLimits.maxDepth);
    const std::string handed = htmlForEngine(f.page);
    HTMLNesting m = measureNesting(handed, kLimits.maxErrors);
    EXPECT_LE(m.depth, kLimits.maxDepth);
    EXPECT_LE(m.tableDepth, kLimits.maxTableDepth);
    EXPECT_LE(m.inlineRun, kLimits.maxInlineRun);
    EXPECT_LT(m.errors, kLimits.maxErrors);
    Meaning engine = meaningOf(handed);
    EXPECT_LE(engine.elements, parsed.elements);
    // Every text keeps its link, and every picture stays, whatever the cap flattens.
    EXPECT_TRUE(linkedTextsOf(handed) == linkedTextsOf(f.page));
    EXPECT_TRUE(engine.pictures == parsed.pictures);
    EXPECT_EQ(html_pages::wordsKept(wordsOf(handed), wordsOf(f.page)), "");
    if (f.allKept) {
      EXPECT_TRUE(engine.links == parsed.links) << engine.links.size() << " links of " << parsed.links.size();
      EXPECT_TRUE(engine.listedItems == parsed.listedItems)
          << engine.listedItems.size() << " items in lists of " << parsed.listedItems.size();
      EXPECT_EQ(engine.cells, parsed.cells);
    }
  }
}

namespace {

int channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xff); }
bool isLinkBlue(uint32_t p) { return channel(p, 16) < 90 && channel(p, 8) < 90 && channel(p, 0) > 160; }
bool isDark(uint32_t p) { return channel(p, 16) < 110 && channel(p, 8) < 110 && channel(p, 0) < 110; }

/// The bottom of the page, a screen high, drawn as a phone shows it; written as a PNG into
/// KD_ARTIFACT_DIR when that is set, so that a person can look.
Ref<gfx::Context> drawBottom(const std::string& html, const std::string& name) {
  HTMLPage page(html, nullptr, HTMLDocumentContainer::Hooks{});
  page.layOut(375, 667, true);
  auto ctx = gfx::Context::createForImage({375, 667}, true, 1);
  ctx->setFillColor(gfx::Color::whiteColor());
  ctx->fillRect(gfx::RectMake(0, 0, 375, 667));
  page.draw(*ctx, gfx::RectMake(0, std::max(0.0, page.size().height - 667), 375, 667));
  if (const char* artifacts = std::getenv("KD_ARTIFACT_DIR")) {
    std::filesystem::create_directories(artifacts);
    auto png = gfx::UIImagePNGRepresentation(gfx::Image::imageWithCGImage(ctx->makeImage()));
    std::ofstream(std::filesystem::path(artifacts) / (name + ".png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png->bytes()), static_cast<std::streamsize>(png->length()));
  }
  return ctx;
}

}  // namespace

// What the cap keeps shows where it matters, at the bottom of the deep pages: the last posts'
// links in the link colour, and the outline's last items each beside a marker, in one column.
TEST(HTMLDeepPageMeaningTest, TheDeepestPartsAreDrawnWithTheirLinksAndMarkers) {
  // Past the bound on open elements (256), short enough to lay out quickly under sanitizers.
  auto forum = drawBottom(forumPage(200 << 10), "deep-forum-bottom");
  size_t blue = 0;
  for (size_t y = 0; y < 667; ++y)
    for (size_t x = 0; x < 375; ++x) blue += isLinkBlue(forum->pixelAt(x, y));
  EXPECT_GT(blue, 200u);
  // The items below the 15th list share that list: each line of the bottom screen holds a
  // marker in the same column, and its text after it.
  auto outline = drawBottom(outlinePage(200, "<meta name=\"viewport\" content=\"width=device-width\">"
                                             "<style>ul{margin:0;padding-left:4px} li{margin-left:0}</style>"),
                            "deep-outline-bottom");
  // A marker is a small filled square with a gap after it, then the item's text; a line of
  // text alone starts with the narrow stroke of its first letter. The paragraph after the
  // outline starts at the left.
  size_t lines = 0, markers = 0;
  std::vector<size_t> markerColumns;
  for (size_t y = 0; y < 667; ++y) {
    size_t left = 0;
    while (left < 375 && !isDark(outline->pixelAt(left, y))) ++left;
    if (left < 30 || left + 12 >= 375) continue;
    ++lines;
    bool solid = true, gap = true, text = false;
    for (size_t x = left; x < left + 4; ++x) solid = solid && isDark(outline->pixelAt(x, y));
    for (size_t x = left + 7; x < left + 11; ++x) gap = gap && !isDark(outline->pixelAt(x, y));
    for (size_t x = left + 11; x < 375; ++x) text = text || isDark(outline->pixelAt(x, y));
    if (solid && gap && text) {
      ++markers;
      markerColumns.push_back(left);
    }
  }
  // About 33 items on the screen, each marker some rows high, all in one column.
  EXPECT_GT(lines, 300u);
  EXPECT_GT(markers, 100u);
  if (!markerColumns.empty()) {
    EXPECT_EQ(*std::min_element(markerColumns.begin(), markerColumns.end()),
              *std::max_element(markerColumns.begin(), markerColumns.end()));
  }
}

}  // namespace html_deep_page_meaning_test
