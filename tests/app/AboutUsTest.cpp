// The about page: the service's text with the version line after a blank line, centred with a
// line spacing of 15, scrolling when long, a very long one set a few screens at a time; a
// refusal or a failure leaves only the icon.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/screens/KDAboutUsViewController.h"
#include "platform/typeset/AttributeNames.h"
#include "platform/typeset/AttributedString.h"
#include "platform/typeset/ParagraphStyle.h"
#include "platform/typeset/StringDrawing.h"
#include "tests/app/SettingsFixture.h"
#include "tools/sample-service/service/Catalog.h"

namespace {

using apptest::SettingsTest;

class AboutUsTest : public SettingsTest {
 protected:
  Ref<app::KDAboutUsViewController> openAbout() {
    auto settings = openSettings();
    auto about = rt::make<app::KDAboutUsViewController>();
    nav->pushViewController(about, false);
    pump();
    EXPECT_TRUE(finishRequest(30));
    pump();
    return about;
  }
};

TEST_F(AboutUsTest, ShowsTheServiceTextThenTheVersionCentredUnderTheIcon) {
  const auto& catalog = startSampleService().catalog();
  auto about = openAbout();
  EXPECT_EQ(about->topBar().title->text().utf8(), "关于我们");
  // The title runs from 50 points in on the left to 40 points in on the right, its centre
  // 10 points below the bar's.
  EXPECT_EQ(about->topBar().title->frame(), (gfx::Rect{{50, 64 / 2 + 10 - 15}, {375 - 90, 30}}));
  auto label = about->content();
  EXPECT_EQ(label->text().utf8(), catalog.about() + " \n\n 版本:V1.24");
  auto text = label->attributedText();
  ASSERT_NE(text, nullptr);
  typeset::Range range{0, 0};
  auto attributes = text->attributesAtIndex(0, &range);
  ASSERT_NE(attributes, nullptr);
  auto style = rt::as<typeset::ParagraphStyle>(attributes->objectForKey(typeset::ParagraphStyleAttributeName));
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(range.length, text->length()) << "one style over the whole text";
  EXPECT_EQ(style->lineSpacing(), 15);
  EXPECT_EQ(style->alignment(), typeset::TextAlignment::Center);
  EXPECT_EQ(label->numberOfLines(), 0);

  auto& scroll = *about->contentView();
  EXPECT_EQ(scroll.frame(), (gfx::Rect{{0, 64}, {375, 667 - 64}}));
  auto icon = about->iconView()->frame();
  ASSERT_NE(about->iconView()->image(), nullptr);
  EXPECT_EQ(icon.origin.y, 20);
  EXPECT_DOUBLE_EQ(icon.origin.x + icon.size.width / 2, 375 / 2.0);
  EXPECT_EQ(label->frame().origin.y, icon.origin.y + icon.size.height + 10);
  EXPECT_EQ(label->frame().origin.x, 10);
  EXPECT_EQ(label->frame().size.width, 375 - 20);
  EXPECT_GT(label->frame().size.height, 3 * 14) << "the text wraps onto several lines";
  EXPECT_TRUE(shownErrors().empty());
  shoot("about.png");
}

TEST_F(AboutUsTest, ALongTextScrollsAndKeepsTheVersionLineLast) {
  startScriptedServer();
  std::string long_text;
  for (int i = 0; i < 40; ++i) long_text += "禾岚区融媒体中心出品，欢迎您提出宝贵意见。";
  script("App/about_us", R"({"status":200,"info":"ok","data":")" + long_text + R"("})");
  auto about = openAbout();
  auto& scroll = *about->contentView();
  auto label = about->content()->frame();
  EXPECT_GT(scroll.contentSize().height, scroll.bounds().size.height);
  EXPECT_DOUBLE_EQ(scroll.contentSize().height, label.origin.y + label.size.height + 10);
  EXPECT_TRUE(about->content()->text().hasSuffix(" \n\n 版本:V1.24"));
  EXPECT_TRUE(about->content()->text().hasPrefix(fd::String(long_text)));
  shoot("about-long.png");
}

TEST_F(AboutUsTest, AVeryLongTextIsSetAsTheScrollingComesWhereTheWholeTextPutsItsLines) {
  startScriptedServer();
  std::string json, plain;
  for (int i = 0; i < 20000; ++i) {
    std::string line = "第" + std::to_string(i) + "段";
    json += line + "\\n";
    plain += line + "\n";
  }
  script("App/about_us", R"({"status":200,"info":"ok","data":")" + json + R"("})");
  auto about = openAbout();
  auto& scroll = *about->contentView();
  ASSERT_GT(about->pieceCount(), 100u);
  // Opened with about a screenful set: the first pieces, not twenty thousand lines.
  EXPECT_LE(about->pieceLabels().size(), 3u);
  EXPECT_TRUE(about->content()->text().hasPrefix("第0段\n第1段\n"));
  EXPECT_LT(about->content()->text().length(), 2000u);
  const double pitch = about->content()->font()->lineHeight() + 15;
  EXPECT_GT(scroll.contentSize().height, 20000 * pitch * 0.9);
  shoot("about-very-long.png");

  // Where the whole text, set in one, puts the first line of each piece.
  scroll.setContentOffset({0, 5000});
  auto labels = about->pieceLabels();
  ASSERT_GE(labels.size(), 3u);
  std::string firstPieces;
  for (size_t i = 0; i < 3; ++i) firstPieces += labels[i]->text().utf8();
  auto style = typeset::MutableParagraphStyle::create();
  style->setLineSpacing(15);
  style->setAlignment(typeset::TextAlignment::Center);
  auto whole = typeset::MutableAttributedString::create(fd::String(firstPieces));
  whole->addAttribute(typeset::FontAttributeName, about->content()->font(), {0, whole->length()});
  whole->addAttribute(typeset::ParagraphStyleAttributeName, style, {0, whole->length()});
  const double width = about->content()->frame().size.width;
  auto lines = typeset::layOutLabel(*whole, {width, 1e7}, 0, about->content()->lineBreakMode()).layout.lines;
  size_t line = 0;
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_LT(line, lines.size());
    EXPECT_NEAR(labels[i]->frame().origin.y, about->content()->frame().origin.y + lines[line].top, 1e-6);
    EXPECT_EQ(labels[i]->frame().size.width, width);
    const std::string piece = labels[i]->text().utf8();
    line += static_cast<size_t>(std::count(piece.begin(), piece.end(), '\n'));
  }

  // Scrolled to the end (which moves as the guesses give way to set pieces), every piece is
  // set and the page is exactly as long as its text.
  for (int i = 0; i < 20 && about->pieceLabels().size() < about->pieceCount(); ++i)
    scroll.setContentOffset({0, scroll.contentSize().height - scroll.bounds().size.height});
  labels = about->pieceLabels();
  ASSERT_EQ(labels.size(), about->pieceCount());
  EXPECT_TRUE(labels.back()->text().hasSuffix(" \n\n 版本:V1.24"));
  EXPECT_DOUBLE_EQ(scroll.contentSize().height, gfx::RectGetMaxY(labels.back()->frame()) + 10);
  std::string all;
  for (const auto& l : labels) all += l->text().utf8();
  EXPECT_EQ(all, plain + " \n\n 版本:V1.24");
  shoot("about-very-long-end.png");
}

// Each piece's label is drawn whole on opening: a dense text (colour emoji, several UTF-16
// units and far more drawing each) is still set about a screen deep, not a few screens.
TEST_F(AboutUsTest, ADenseTextIsSetAboutAScreenDeepOnOpening) {
  startScriptedServer();
  const char* kinds[] = {"👨‍👩‍👧‍👦", "🇫🇷", "👍🏽", "7️⃣", "😀"};
  std::string json;
  for (int i = 0; i < 5000; ++i) json += std::string(kinds[i % 5]) + (i % 40 == 39 ? "\\n" : "");
  script("App/about_us", R"({"status":200,"info":"ok","data":")" + json + R"("})");
  auto about = openAbout();
  auto& scroll = *about->contentView();
  const double screen = scroll.bounds().size.height;
  auto labels = about->pieceLabels();
  ASSERT_GT(about->pieceCount(), labels.size());
  EXPECT_GE(gfx::RectGetMaxY(labels.back()->frame()), screen) << "what shows is set";
  EXPECT_LE(gfx::RectGetMaxY(labels.back()->frame()), 2 * screen);
  // Scrolled down a screen, the next pieces come, each starting a paragraph.
  scroll.setContentOffset({0, screen});
  auto more = about->pieceLabels();
  ASSERT_GT(more.size(), labels.size());
  EXPECT_GE(gfx::RectGetMaxY(more.back()->frame()), 2 * screen);
  for (const auto& l : more) EXPECT_TRUE(l->text().hasPrefix(fd::String(kinds[0])));
}

// One paragraph far longer than a screen (emoji, Chinese and Latin words, no line feed) is cut
// after its lines: opening sets about a screen of it, and every piece, set as the scrolling
// comes, starts on a line of the whole paragraph's layout and holds exactly its lines there.
TEST_F(AboutUsTest, OneLongParagraphIsSetAsTheScrollingComesExactlyWhereItsWholeLayoutPutsItsLines) {
  startScriptedServer();
  const char* kinds[] = {"👨‍👩‍👧‍👦", "🇫🇷", "👍🏽", "7️⃣", "😀", "🇯🇵", "禾岚区", "Kestrel news ", "#️⃣", "🐱"};
  std::string paragraph;
  for (int i = 0; i < 3000; ++i) paragraph += kinds[(i * 7 + i / 10) % 10];
  script("App/about_us", R"({"status":200,"info":"ok","data":")" + paragraph + R"("})");
  auto about = openAbout();
  auto& scroll = *about->contentView();
  const std::string whole = paragraph + " \n\n 版本:V1.24";
  auto labels = about->pieceLabels();
  ASSERT_GE(about->pieceCount(), 2u);
  const double screen = scroll.bounds().size.height;
  EXPECT_GE(gfx::RectGetMaxY(labels.back()->frame()), screen) << "what shows is set";
  EXPECT_LE(labels.back()->frame().origin.y, 1.25 * screen) << "and no piece that starts further down";
  for (const auto& l : labels) EXPECT_LE(l->frame().size.height, screen) << "each piece at most a screen";

  for (int i = 0; i < 200 && about->pieceLabels().size() < about->pieceCount(); ++i)
    scroll.setContentOffset({0, scroll.contentSize().height - scroll.bounds().size.height});
  labels = about->pieceLabels();
  ASSERT_EQ(labels.size(), about->pieceCount());
  ASSERT_GT(labels.size(), 5u);

  // The whole text laid out in one, as a label of its width sets it.
  auto style = typeset::MutableParagraphStyle::create();
  style->setLineSpacing(15);
  style->setAlignment(typeset::TextAlignment::Center);
  auto measured = [&](const fd::String& text) {
    auto m = typeset::MutableAttributedString::create(text);
    m->addAttribute(typeset::FontAttributeName, about->content()->font(), {0, m->length()});
    m->addAttribute(typeset::ParagraphStyleAttributeName, style, {0, m->length()});
    return typeset::layOutLabel(*m, {about->content()->frame().size.width, 1e7}, 0,
                                about->content()->lineBreakMode()).layout.lines;
  };
  const auto lines = measured(fd::String(whole));
  const double top = about->content()->frame().origin.y;
  std::string joined;
  size_t offset = 0, line = 0;
  for (size_t i = 0; i < labels.size(); ++i) {
    SCOPED_TRACE(i);
    const fd::String piece = labels[i]->text();
    joined += piece.utf8();
    ASSERT_LT(line, lines.size());
    ASSERT_EQ(lines[line].line->stringRange().location, offset) << "a piece starts a line of the whole";
    EXPECT_NEAR(labels[i]->frame().origin.y, top + lines[line].top, 1e-6);
    for (const auto& own : measured(piece)) {
      ASSERT_LT(line, lines.size());
      const auto range = lines[line].line->stringRange();
      EXPECT_EQ(own.line->stringRange().location + offset, range.location);
      EXPECT_EQ(own.line->stringRange().length, range.length);
      EXPECT_NEAR(labels[i]->frame().origin.y + own.top, top + lines[line].top, 1e-6);
      ++line;
    }
    offset += piece.length();
  }
  EXPECT_EQ(line, lines.size());
  EXPECT_EQ(joined, paragraph + " \n\n 版本:V1.24");
  EXPECT_DOUBLE_EQ(scroll.contentSize().height, gfx::RectGetMaxY(labels.back()->frame()) + 10);
  shoot("about-long-paragraph-end.png");
}

TEST_F(AboutUsTest, ARefusalOrAFailureLeavesOnlyTheIcon) {
  startScriptedServer();
  for (const char* answer : {R"({"status":500,"info":"维护中","data":null})", "not json"}) {
    SCOPED_TRACE(answer);
    script("App/about_us", answer);
    auto about = openAbout();
    EXPECT_TRUE(about->content()->text().isEmpty());
    EXPECT_NE(about->iconView()->image(), nullptr);
    window->setRootViewController(nullptr);
  }
  // The unparsable answer is a transport failure the client reports itself.
  EXPECT_EQ(shownErrors().size(), 1u);
}

TEST(AboutText, AnswerWithoutATextShowsTheVersionLineAlone) {
  EXPECT_EQ(app::KDAboutUsViewController::aboutText(nullptr).utf8(), " \n\n 版本:V1.24");
}

}  // namespace
