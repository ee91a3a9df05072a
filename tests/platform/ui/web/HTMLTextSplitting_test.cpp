// Text cut into the words the HTML engine breaks lines between: next to an emoji a line breaks
// exactly where ICU's line rules allow, never inside a grapheme cluster, and a page's run of
// emoji wraps within the page's width instead of running off its edge.
#include <gtest/gtest.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/ui/web/HTMLDocumentContainer.h"
#include "platform/ui/web/HTMLPage.h"

// A namespace of its own: test programs compile several files as one.
namespace html_text_splitting_test {

using namespace ui;

namespace {

struct Piece {
  std::string text;
  bool space;
};

std::vector<Piece> split(const std::string& text) {
  HTMLDocumentContainer container({});
  std::vector<Piece> pieces;
  container.split_text(
      text.c_str(), [&](const char* w) { pieces.push_back({w, false}); },
      [&](const char* s) { pieces.push_back({s, true}); });
  return pieces;
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  for (const auto& p : split(text)) out.push_back(p.space ? "_" : p.text);
  return out;
}

/// ICU's boundaries of `type` over the whole text, as byte offsets.
std::set<size_t> icuBoundaries(const std::string& text, UBreakIteratorType type) {
  UErrorCode st = U_ZERO_ERROR;
  std::unique_ptr<UText, decltype(&utext_close)> ut(
      utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &st), utext_close);
  std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> it(ubrk_open(type, "", nullptr, 0, &st), ubrk_close);
  ubrk_setUText(it.get(), ut.get(), &st);
  EXPECT_TRUE(U_SUCCESS(st));
  std::set<size_t> out;
  for (int32_t p = ubrk_first(it.get()); p != UBRK_DONE; p = ubrk_next(it.get())) out.insert(static_cast<size_t>(p));
  return out;
}

/// Emoji as Unicode defines them: a cluster with an extended pictograph, a regional indicator
/// (flag letter) or the keycap mark.
bool isEmojiCluster(const std::string& cluster) {
  UErrorCode st = U_ZERO_ERROR;
  std::unique_ptr<UText, decltype(&utext_close)> ut(
      utext_openUTF8(nullptr, cluster.data(), static_cast<int64_t>(cluster.size()), &st), utext_close);
  for (UChar32 c = utext_next32From(ut.get(), 0); c != U_SENTINEL; c = utext_next32(ut.get()))
    if (u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC) || u_hasBinaryProperty(c, UCHAR_REGIONAL_INDICATOR) ||
        c == 0x20E3)
      return true;
  return false;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

TEST(HTMLTextSplittingTest, EmojiKeepTheirClustersAndBreakBetweenThemAsTheLineRulesSay) {
  struct Case {
    const char* text;
    std::vector<std::string> words;  // "_" for a space
  };
  const Case cases[] = {
      // Families, flags, skin tones and keycaps are each one word; pictographs break apart.
      {"👨‍👩‍👧‍👦🇫🇷👍🏽7️⃣😀", {"👨‍👩‍👧‍👦", "🇫🇷", "👍🏽", "7️⃣", "😀"}},
      // Flag letters pair from the start; a letter left over stands alone.
      {"🇫🇷🇯🇵🇩", {"🇫🇷", "🇯🇵", "🇩"}},
      // Keycaps are a digit and a sign: numbers and letters, which do not break between them.
      {"7️⃣#️⃣1", {"7️⃣#️⃣1"}},
      // An emoji holds on to closing punctuation after it and opening punctuation before it.
      {"中😀，文", {"中", "😀，", "文"}},
      {"《😀》", {"《😀》"}},
      // Latin words break around a pictograph; spaces stay spaces.
      {"ok😀ok 🐱", {"ok", "😀", "ok", "_", "🐱"}},
      // A pictograph with its selector, a skin tone or a joiner is never cut from them.
      {"❤️☺️👩🏿‍🚀", {"❤️", "☺️", "👩🏿‍🚀"}},
  };
  for (const auto& c : cases) EXPECT_EQ(words(c.text), c.words) << c.text;
}

TEST(HTMLTextSplittingTest, TextWithoutEmojiIsCutAsBefore) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"禾岚新闻，今日。", {"禾", "岚", "新", "闻，", "今", "日。"}},
      {"Hello world", {"Hello", "_", "world"}},
      {"2016年3月", {"2016", "年", "3", "月"}},
      {"“引用”", {"“", "引", "用”"}},
      // Marks and selectors stay with the character they follow.
      {"ｶﾞｷﾞ葛󠄀城", {"ｶﾞ", "ｷﾞ", "葛󠄀", "城"}},
  };
  for (const auto& c : cases) EXPECT_EQ(words(c.text), c.words) << c.text;
}

// Random text of emoji of every kind among CJK, Latin, digits, punctuation, marks and spaces;
// the model is ICU's grapheme clusters and line breaks over the whole text.
TEST(HTMLTextSplittingTest, RandomTextBreaksNextToEmojiExactlyWhereICUAllows) {
  const char* alphabet[] = {
      "👨‍👩‍👧‍👦", "👩‍👩‍👧", "🇫", "🇷", "🇯🇵", "👍", "🏽", "👍🏿", "7️⃣", "#️⃣", "*", "1", "😀", "🐱", "☺", "️",
      "‍", "❤️", "©", "™", "🏴󠁧󠁢󠁳󠁣󠁴󠁿", "中", "文", "，", "。", "《", "》", "“", "”", "（", "）", "ゃ", "ー",
      "한", "ｶ", "ﾞ", "a", "b", "-", "/", "%", "e\u0301", " ", " ", "\n", "\u00A0", "…",
  };
  std::mt19937 random(20240611);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int length = 1 + static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) text += alphabet[random() % std::size(alphabet)];
    SCOPED_TRACE(text);
    auto pieces = split(text);
    // Nothing is lost or added, and white space stands alone.
    std::string joined;
    std::set<size_t> cuts;
    for (const auto& p : pieces) {
      ASSERT_FALSE(p.text.empty());
      if (p.space) {
        ASSERT_TRUE(p.text.size() == 1 && isSpace(p.text[0]));
      } else {
        ASSERT_EQ(p.text.find_first_of(" \t\n\r\f"), std::string::npos);
      }
      joined += p.text;
      cuts.insert(joined.size());
    }
    ASSERT_EQ(joined, text);
    cuts.erase(text.size());
    const auto clusters = icuBoundaries(text, UBRK_CHARACTER);
    const auto lines = icuBoundaries(text, UBRK_LINE);
    // Never inside a cluster, but where white space (which stands alone) is followed by a mark.
    for (size_t cut : cuts) {
      if (isSpace(text[cut - 1])) continue;
      EXPECT_TRUE(clusters.count(cut)) << "a cut inside a cluster at byte " << cut;
    }
    // Between two clusters of a run without white space, one of them an emoji: a cut exactly
    // where a line may break.
    std::vector<size_t> edges(clusters.begin(), clusters.end());
    for (size_t k = 1; k + 1 < edges.size(); ++k) {
      const size_t at = edges[k];
      const std::string before = text.substr(edges[k - 1], at - edges[k - 1]);
      const std::string after = text.substr(at, edges[k + 1] - at);
      if (before.find_first_of(" \t\n\r\f") != std::string::npos || after.find_first_of(" \t\n\r\f") != std::string::npos)
        continue;
      if (!isEmojiCluster(before) && !isEmojiCluster(after)) continue;
      EXPECT_EQ(cuts.count(at) == 1, lines.count(at) == 1) << "between " << before << " and " << after;
    }
  }
}

namespace {

/// The container as the page uses it, noting where each word is drawn.
class RecordingContainer : public HTMLDocumentContainer {
 public:
  RecordingContainer() : HTMLDocumentContainer({}) {}
  struct Drawn {
    std::string text;
    litehtml::position pos;
  };
  std::vector<Drawn> drawn;
  void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                 litehtml::web_color color, const litehtml::position& pos) override {
    drawn.push_back({text, pos});
    HTMLDocumentContainer::draw_text(hdc, text, hFont, color, pos);
  }
};

std::string emojiTitle(int count) {
  const char* kinds[] = {"👨‍👩‍👧‍👦", "🇫🇷", "👍🏽", "7️⃣", "😀", "🇯🇵", "👍🏿", "#️⃣", "👩‍👩‍👧", "🐱"};
  std::string title;
  for (int i = 0; i < count; ++i) title += kinds[(i * 7 + i / 10) % 10];
  return title;
}

std::string articlePage(const std::string& title) {
  return "<html><head><meta name=\"viewport\" content=\"width=device-width\"></head><body>"
         "<span style=\"font-size:40px;\"><b>" + title + "</b></span><br><p>End</p></body></html>";
}

}  // namespace

TEST(HTMLTextSplittingTest, AnArticleTitleOfEmojiWrapsWithinThePage) {
  const double width = 375;
  for (int count : {50, 5000}) {
    SCOPED_TRACE(count);
    const std::string title = emojiTitle(count);
    RecordingContainer container;
    container.setViewport(static_cast<int>(width), 667);
    litehtml::context context;
    auto document = litehtml::document::createFromUTF8(articlePage(title).c_str(), &container, &context);
    ASSERT_TRUE(document);
    document->render(static_cast<int>(width));
    EXPECT_LE(document->width(), width) << "nothing runs past the page's edge";

    // Drawn whole: every emoji once, in order, each line within the width, many lines.
    auto ctx = gfx::Context::createForImage({width, 40000}, true, 1);
    litehtml::position clip(0, 0, static_cast<int>(width), 1 << 30);
    document->draw(reinterpret_cast<litehtml::uint_ptr>(ctx.get()), 0, 0, &clip);
    std::string shown;
    std::set<int> rows;
    for (const auto& d : container.drawn) {
      if (d.text == "End") continue;
      shown += d.text;
      rows.insert(d.pos.y);
      EXPECT_LE(d.pos.x + d.pos.width, width) << d.text;
    }
    EXPECT_EQ(shown, title);
    EXPECT_GE(rows.size(), static_cast<size_t>(count) / 10);
    // The body follows the title's last line.
    auto body = std::find_if(container.drawn.begin(), container.drawn.end(), [](auto& d) { return d.text == "End"; });
    ASSERT_NE(body, container.drawn.end());
    EXPECT_GT(body->pos.y, *rows.rbegin());
    document.reset();
  }
}

}  // namespace html_text_splitting_test
