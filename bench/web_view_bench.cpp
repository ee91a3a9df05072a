// An article page as the sample service writes them (a title, 2,000 Chinese characters in
// paragraphs, three pictures whose bytes are in memory), at 375 points wide and 2 pixels per
// point. One run compares:
//  - load to first frame: parse, lay out, decode the pictures and draw the first screen of the
//    page, against the same title and text laid out whole by the typesetter directly into the
//    same width, with the first screen of it drawn;
//  - scrolling the laid-out page in a web view (the offset moves a few points and the host
//    composites a frame) against a full redraw of the same screen (every layer displayed
//    again), median and 95th percentile of each;
//  - deeply nested pages (N and 4N nested <div>, N and 4N nested tables) against flat pages
//    of paragraphs of the same size: parse, lay out, draw the first screen and release.
//    KD_WEB_NEST_N sets N (default 25,000);
//  - pages of about 1 MB of formatting elements left open in blocks, each unlike the
//    others, against flat pages of their size, with the time to write what the engine reads;
//  - pages of about 1 MB of emoji in several shapes against flat pages of their size;
//  - the article page with 5,000 colour emoji as its title against the same page with an
//    ordinary title: loaded in a web view in a window and its first frame drawn, which is what
//    the main thread does on opening; the two alternate.
//  - crafted pages whose parsed tree is far larger than their markup (K formatting elements
//    left open in a block and opened again in each paragraph after, at 100 KB and 1 MB, nested
//    tables at 100 KB to 1 MB, and other shapes at 1 MB), and honest pages as dense in elements
//    as generated ones get, against flat pages of their size (paragraphs of seven letters, and
//    of one letter each), with the time to write what the engine reads and the elements it
//    reads; KD_WEB_ROUNDS sets the rounds whose medians are reported.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/foundation/threads/RunLoopDriver.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/typeset/AttributeNames.h"
#include "platform/typeset/AttributedString.h"
#include "platform/typeset/StringDrawing.h"
#include "platform/ui/host/Host.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/view/Screen.h"
#include "platform/ui/view/Window.h"
#include "platform/ui/web/HTMLNestingCap.h"
#include "platform/ui/web/HTMLPage.h"
#include "platform/ui/web/WebView.h"
#include "tools/sample-service/service/ChineseText.h"
#include "tools/sample-service/service/PictureMaker.h"

namespace {

constexpr double kWidth = 375, kHeight = 667, kScale = 2;
constexpr double kStep = 3;
constexpr int kFrames = 400;

size_t countChars(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

struct Article {
  std::string title;
  std::vector<std::string> paragraphs;  // 2,000 characters in all
  std::vector<Ref<fd::Data>> pictures;  // encoded, three
  std::string html;
};

Article makeArticle() {
  Article a;
  sample::SeededRandom random(7, "bench-article");
  a.title = sample::makeArticleText(random, sample::TextStyle::News).title;
  size_t total = 0;
  while (total < 2000) {
    for (auto& p : sample::makeArticleText(random, sample::TextStyle::News).paragraphs) {
      std::string cut;
      for (size_t i = 0; i < p.size() && total < 2000;) {
        size_t n = (static_cast<unsigned char>(p[i]) >= 0xF0) ? 4 : (static_cast<unsigned char>(p[i]) >= 0xE0) ? 3
                   : (static_cast<unsigned char>(p[i]) >= 0xC0) ? 2 : 1;
        cut += p.substr(i, n);
        i += n;
        ++total;
      }
      if (!cut.empty()) a.paragraphs.push_back(cut);
      if (total >= 2000) break;
    }
  }
  sample::PictureMaker maker(7);
  for (int i = 1; i <= 3; ++i) {
    auto request = sample::parsePicturePath("photo/p" + std::to_string(i) + ".jpg");
    auto bytes = maker.picture(*request);
    a.pictures.push_back(fd::Data::create(bytes->data(), bytes->size()));
  }
  a.html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
           "content=\"width=device-width,initial-scale=1\"><style>p{color:#333333;text-indent:2em;}</style></head>"
           "<body><span style=\"font-size:20px;\"><b>" + a.title + "</b></span><br>";
  for (size_t i = 0; i < a.paragraphs.size(); ++i) {
    a.html += "<p style=\"font-size:16px;line-height:1.7\">" + a.paragraphs[i] + "</p>";
    if (i % 4 == 1 && i / 4 < 3) a.html += "<p><img src=\"mem:" + std::to_string(i / 4) + "\" width=\"100%\"/></p>";
  }
  a.html += "</body></html>";
  return a;
}

const Article& article() {
  static const Article a = makeArticle();
  return a;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

std::vector<double> timeRuns(int count, const std::function<void(int)>& run) {
  std::vector<double> out;
  for (int i = 0; i < count; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    run(i);
    out.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return out;
}

std::vector<std::pair<std::string, Ref<fd::Data>>> pendingPictures;

/// The page loaded from memory and its first screen drawn.
void pageToFirstFrame() {
  const Article& a = article();
  std::unique_ptr<ui::HTMLPage> page;
  ui::HTMLDocumentContainer::Hooks hooks;
  hooks.imageRequested = [&](const std::string& url) {
    size_t index = static_cast<size_t>(url.back() - '0');
    // The picture is answered at once: its bytes are in memory, decoded here.
    pendingPictures.push_back({url, a.pictures[index]});
  };
  pendingPictures.clear();
  page = std::make_unique<ui::HTMLPage>(a.html, nullptr, hooks);
  for (auto& [url, bytes] : pendingPictures) page->container().setImage(url, gfx::Image::imageWithData(bytes));
  page->layOut(kWidth, kHeight, true);
  auto ctx = gfx::Context::createForImage({kWidth, kHeight}, true, kScale);
  ctx->setGrayFillColor(1, 1);
  ctx->fillRect(gfx::RectMake(0, 0, kWidth, kHeight));
  page->draw(*ctx, gfx::RectMake(0, 0, kWidth, kHeight));
  benchmark::DoNotOptimize(ctx->pixelAt(100, 100));
}

/// The same title and text through the typesetter into the same width and screen.
void typesetToFirstFrame() {
  const Article& a = article();
  auto text = typeset::MutableAttributedString::create();
  auto titleFont = typeset::Font::boldSystemFontOfSize(20), bodyFont = typeset::Font::systemFontOfSize(16);
  text->appendAttributedString(*typeset::AttributedString::create(
      rt::String((a.title + "\n").c_str()), fd::Dictionary::withStrings({{typeset::FontAttributeName, titleFont}})));
  for (const auto& p : a.paragraphs)
    text->appendAttributedString(*typeset::AttributedString::create(
        rt::String(("\u3000\u3000" + p + "\n").c_str()), fd::Dictionary::withStrings({{typeset::FontAttributeName, bodyFont}})));
  auto ctx = gfx::Context::createForImage({kWidth, kHeight}, true, kScale);
  ctx->setGrayFillColor(1, 1);
  ctx->fillRect(gfx::RectMake(0, 0, kWidth, kHeight));
  // As the page does: the whole text laid out (its height sizes the scroll content), then the
  // lines of the first screen drawn.
  gfx::Rect all = typeset::boundingRectWithSize(*text, {kWidth - 16, 100000}, typeset::StringDrawingUsesLineFragmentOrigin);
  benchmark::DoNotOptimize(all);
  typeset::drawInRect(*text, *ctx, gfx::RectMake(8, 8, kWidth - 16, kHeight - 8), typeset::StringDrawingUsesLineFragmentOrigin);
  benchmark::DoNotOptimize(ctx->pixelAt(100, 100));
}

void BM_LoadToFirstFrameVersusTypesetter(benchmark::State& state) {
  (void)article();
  pageToFirstFrame();  // fonts and caches warmed for both
  typesetToFirstFrame();
  std::vector<double> page, plain;
  for (auto _ : state) {
    page = timeRuns(30, [](int) { pageToFirstFrame(); });
    plain = timeRuns(30, [](int) { typesetToFirstFrame(); });
  }
  double pm = percentile(page, 0.5), tm = percentile(plain, 0.5);
  state.counters["page_median_ms"] = pm;
  state.counters["typesetter_median_ms"] = tm;
  state.counters["page_over_typesetter"] = pm / tm;
  state.counters["characters"] = 0;
  size_t chars = countChars(article().title);
  for (auto& p : article().paragraphs) chars += countChars(p);
  state.counters["characters"] = static_cast<double>(chars);
}
BENCHMARK(BM_LoadToFirstFrameVersusTypesetter)->Iterations(1)->Unit(benchmark::kMillisecond);

void redisplayAll(ui::Layer& layer) {
  layer.setNeedsDisplay();
  for (auto& sub : layer.sublayers()) redisplayAll(*sub);
}

void BM_ScrollFrameVersusFullRedraw(benchmark::State& state) {
  auto screen = ui::Screen::mainScreen();
  auto window = rt::make<ui::Window>(screen->bounds());
  window->setBackgroundColor(gfx::Color::whiteColor());
  window->makeKeyAndVisible();
  auto web = rt::make<ui::WebView>(gfx::RectMake(0, 64, kWidth, kHeight - 64));
  web->setScalesPageToFit(true);
  window->addSubview(web);
  // The pictures' places are held by boxes of their colour: the scroll view gets no network.
  std::string html = article().html;
  for (int i = 0; i < 3; ++i) {
    std::string img = "<img src=\"mem:" + std::to_string(i) + "\" width=\"100%\"/>";
    size_t at = html.find(img);
    if (at != std::string::npos) html.replace(at, img.size(), "<div style=\"height:240px;background-color:#3a7\"></div>");
  }
  web->loadHTMLString(rt::String(html.c_str()), nullptr);
  fd::RunLoopDriver::runUntil([&] { return !web->isLoading(); }, 10);
  ui::HeadlessHost host(screen);
  host.renderFrame();
  auto sv = web->scrollView();
  double maxY = sv->contentSize().height - sv->bounds().size.height;
  std::vector<double> scroll, full;
  for (auto _ : state) {
    scroll = timeRuns(kFrames, [&](int i) {
      double y = std::fmod((i + 1) * kStep, 2 * maxY);
      if (y > maxY) y = 2 * maxY - y;
      sv->setContentOffset({0, y});
      host.renderFrame();
    });
    full = timeRuns(kFrames / 4, [&](int) {
      redisplayAll(*window->layer());
      host.renderFrame();
    });
  }
  double sm = percentile(scroll, 0.5), fm = percentile(full, 0.5);
  state.counters["page_height_pt"] = sv->contentSize().height;
  state.counters["scroll_median_ms"] = sm;
  state.counters["scroll_p95_ms"] = percentile(scroll, 0.95);
  state.counters["full_median_ms"] = fm;
  state.counters["full_p95_ms"] = percentile(full, 0.95);
  state.counters["scroll_over_full"] = sm / fm;
  window->setHidden(true);
}
BENCHMARK(BM_ScrollFrameVersusFullRedraw)->Iterations(1)->Unit(benchmark::kMillisecond);

std::string repeated(const std::string& unit, size_t count) {
  std::string out;
  out.reserve(unit.size() * count);
  for (size_t i = 0; i < count; ++i) out += unit;
  return out;
}

/// Paragraphs of seven letters, as many as make `bytes`.
std::string flatPage(size_t bytes) { return repeated("<p>xxxxxxx</p>", std::max<size_t>(1, bytes / 14)); }

double loadDrawRelease(const std::string& html) {
  auto t0 = std::chrono::steady_clock::now();
  {
    ui::HTMLPage page(html, nullptr, {});
    page.layOut(kWidth, kHeight, true);
    auto ctx = gfx::Context::createForImage({kWidth, kHeight}, true, 1);
    page.draw(*ctx, gfx::RectMake(0, 0, kWidth, kHeight));
    benchmark::DoNotOptimize(ctx->pixelAt(10, 10));
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

size_t nestCount() {
  const char* n = std::getenv("KD_WEB_NEST_N");
  return n ? static_cast<size_t>(std::strtoul(n, nullptr, 10)) : 25000;
}

/// One nested page at `count` levels of `unit`, and a flat page of its size, each loaded,
/// drawn and released; arg 0 nests <div>, 1 nests tables; arg 1 is the multiple of N.
void BM_NestedPageVersusFlatPage(benchmark::State& state) {
  const std::string unit = state.range(0) == 0 ? "<div>x" : "<table><tr><td>x";
  size_t count = nestCount() * static_cast<size_t>(state.range(1));
  std::string nested = repeated(unit, count), flat = flatPage(nested.size());
  loadDrawRelease(flatPage(1 << 14));  // fonts warmed
  double nestedMs = 0, flatMs = 0;
  for (auto _ : state) {
    nestedMs = loadDrawRelease(nested);
    flatMs = loadDrawRelease(flat);
  }
  state.SetLabel(state.range(0) == 0 ? "div" : "table");
  state.counters["levels"] = static_cast<double>(count);
  state.counters["bytes"] = static_cast<double>(nested.size());
  state.counters["nested_ms"] = nestedMs;
  state.counters["flat_ms"] = flatMs;
  state.counters["nested_over_flat"] = nestedMs / flatMs;
}
BENCHMARK(BM_NestedPageVersusFlatPage)
    ->ArgsProduct({{0, 1}, {1, 4}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

/// Formatting elements left unclosed in blocks, which the parser opens again in each block
/// after; ids count up so no two are alike. About 1 MB each, beside a flat page of its size.
struct ReopenShape {
  const char* name;
  std::string (*unit)(size_t i);
};
const ReopenShape kReopenShapes[] = {
    {"div b i", [](size_t i) { return "<div><b id=" + std::to_string(2 * i) + "><i id=" + std::to_string(2 * i + 1) + "></div>x"; }},
    {"div font", [](size_t i) { return "<div><font id=" + std::to_string(i) + "></div>x"; }},
    {"div a", [](size_t i) { return "<div><a id=" + std::to_string(i) + "></div>x"; }},
    {"div em s", [](size_t i) { return "<div><em id=" + std::to_string(2 * i) + "><s id=" + std::to_string(2 * i + 1) + "></div>x"; }},
    {"nested div b", [](size_t i) { return "<div><b id=" + std::to_string(i) + ">x"; }},
    {"p font a", [](size_t i) { return "<p><font id=" + std::to_string(2 * i) + "><a id=" + std::to_string(2 * i + 1) + ">x</p>"; }},
};

void BM_ReopenedFormattingVersusFlatPage(benchmark::State& state) {
  const ReopenShape& shape = kReopenShapes[state.range(0)];
  std::string nested;
  for (size_t i = 0; nested.size() < (1u << 20); ++i) nested += shape.unit(i);
  std::string flat = flatPage(nested.size());
  loadDrawRelease(flatPage(1 << 14));
  double nestedMs = 0, flatMs = 0, capMs = 0;
  size_t handed = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    handed = ui::htmlForEngine(nested).size();
    capMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    nestedMs = loadDrawRelease(nested);
    flatMs = loadDrawRelease(flat);
  }
  state.SetLabel(shape.name);
  state.counters["bytes"] = static_cast<double>(nested.size());
  state.counters["handed_bytes"] = static_cast<double>(handed);
  state.counters["cap_ms"] = capMs;
  state.counters["nested_ms"] = nestedMs;
  state.counters["flat_ms"] = flatMs;
  state.counters["nested_over_flat"] = nestedMs / flatMs;
}
BENCHMARK(BM_ReopenedFormattingVersusFlatPage)
    ->DenseRange(0, static_cast<int>(std::size(kReopenShapes)) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

/// Text of about 1 MB with emoji in the shapes that cost the splitting most: one run with a
/// break between every two pictographs, runs with no break at all (keycaps, lone flag letters
/// pair up), runs a space apart and a text of its own per paragraph.
struct EmojiShape {
  const char* name;
  const char* unit;
  bool paragraphs;
};
const EmojiShape kEmojiShapes[] = {
    {"pictographs", "😀", false},   {"keycaps", "7️⃣", false},       {"flag letters", "🇫", false},
    {"families", "👨‍👩‍👧‍👦", false}, {"spaced", "😀 ", false},        {"paragraphs", "😀", true},
};

void BM_EmojiPageVersusFlatPage(benchmark::State& state) {
  const EmojiShape& shape = kEmojiShapes[state.range(0)];
  std::string page;
  while (page.size() < (1u << 20)) page += shape.paragraphs ? "<p>" + std::string(shape.unit) + "</p>" : shape.unit;
  if (!shape.paragraphs) page = "<p>" + page + "</p>";
  std::string flat = flatPage(page.size());
  loadDrawRelease(flatPage(1 << 14));
  double emojiMs = 0, flatMs = 0;
  for (auto _ : state) {
    emojiMs = loadDrawRelease(page);
    flatMs = loadDrawRelease(flat);
  }
  state.SetLabel(shape.name);
  state.counters["bytes"] = static_cast<double>(page.size());
  state.counters["emoji_ms"] = emojiMs;
  state.counters["flat_ms"] = flatMs;
  state.counters["emoji_over_flat"] = emojiMs / flatMs;
}
BENCHMARK(BM_EmojiPageVersusFlatPage)
    ->DenseRange(0, static_cast<int>(std::size(kEmojiShapes)) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

/// The article page's HTML as the article screen builds it: the title at 40 pixels, bold, then
/// the sample article's body (which asks for the device width).
std::string articlePageWithTitle(const std::string& title) {
  std::string body = article().html;
  size_t at = body.find("<body>");
  size_t end = body.find("<br>", at) + 4;
  std::string html = body.substr(0, at) + "<body><span style=\"font-size:40px;\"><b>" + title +
                     "</b></span><br><p></p>" + body.substr(end);
  // The pictures' places are held by boxes of their size: the page gets no network.
  for (int i = 0; i < 3; ++i) {
    std::string img = "<img src=\"mem:" + std::to_string(i) + "\" width=\"100%\"/>";
    size_t p = html.find(img);
    if (p != std::string::npos) html.replace(p, img.size(), "<div style=\"height:240px;background-color:#3a7\"></div>");
  }
  return html;
}

/// Families, flags, skin tones and keycaps in turn.
std::string emojiTitle(int count) {
  const char* kinds[] = {"👨‍👩‍👧‍👦", "🇫🇷", "👍🏽", "7️⃣", "😀", "🇯🇵", "👍🏿", "#️⃣", "👩‍👩‍👧", "🐱"};
  std::string title;
  for (int i = 0; i < count; ++i) title += kinds[(i * 7 + i / 10) % 10];
  return title;
}

/// Milliseconds from the load's start to the first frame drawn with the page on screen.
double openInWebView(const std::string& html) {
  auto screen = ui::Screen::mainScreen();
  auto window = rt::make<ui::Window>(screen->bounds());
  window->setBackgroundColor(gfx::Color::whiteColor());
  window->makeKeyAndVisible();
  auto web = rt::make<ui::WebView>(gfx::RectMake(0, 64, kWidth, kHeight - 64));
  web->setScalesPageToFit(true);
  window->addSubview(web);
  ui::HeadlessHost host(screen);
  host.renderFrame();
  auto t0 = std::chrono::steady_clock::now();
  web->loadHTMLString(rt::String(html.c_str()), nullptr);
  fd::RunLoopDriver::runUntil([&] { return !web->isLoading(); }, 60);
  host.renderFrame();
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  window->setHidden(true);
  return ms;
}

void BM_ArticleWithEmojiTitleVersusPlainTitle(benchmark::State& state) {
  const std::string emoji = articlePageWithTitle(emojiTitle(5000)), plain = articlePageWithTitle(article().title);
  openInWebView(emoji);  // fonts, strikes and caches warmed for both
  openInWebView(plain);
  std::vector<double> emojiMs, plainMs;
  for (auto _ : state) {
    for (int i = 0; i < 5; ++i) {
      emojiMs.push_back(openInWebView(emoji));
      plainMs.push_back(openInWebView(plain));
    }
  }
  double em = percentile(emojiMs, 0.5), pm = percentile(plainMs, 0.5);
  state.counters["emoji_median_ms"] = em;
  state.counters["plain_median_ms"] = pm;
  state.counters["emoji_minus_plain_ms"] = em - pm;
}
BENCHMARK(BM_ArticleWithEmojiTitleVersusPlainTitle)->Iterations(1)->Unit(benchmark::kMillisecond);

/// `<div>`, `k` formatting elements with ids of their own, `</div>`, then `unit` repeated to
/// `bytes`: the parser opens all `k` again in each paragraph.
std::string reopenedPage(size_t k, size_t bytes, const std::string& unit = "<p>x") {
  std::string page = "<div>";
  for (size_t i = 1; i <= k; ++i) page += "<b id=" + std::to_string(i) + ">";
  page += "</div>";
  while (page.size() < bytes) page += unit;
  return page;
}

std::string filled(size_t bytes, std::string (*unit)(size_t i)) {
  std::string page;
  for (size_t i = 0; page.size() < bytes; ++i) page += unit(i);
  return page;
}

/// A thread of forum posts, each a table of the poster's cell and the message's, with the
/// signature's `font` and `b` left open at page level: each post two levels below the last.
std::string forumPage(size_t bytes) {
  std::string page = "<html><body><h1>Re: the thread</h1>";
  for (size_t i = 0; page.size() < bytes; ++i) {
    std::string n = std::to_string(i);
    page += "<table class=\"post\" width=\"100%\"><tr><td class=\"poster\"><a href=\"/member/" + n + "\">member " + n +
            "</a><br><img src=\"/avatars/" + n + ".gif\"></td><td class=\"message\"><div>Post " + n + ":" +
            repeated(" the engine ran a week without trouble", 18) + " (see <a href=\"/thread#p" + n +
            "\">the post before</a>).</div></td></tr></table>\n<font size=\"1\" color=\"#666666\"><b>-- signature " + n +
            "\n";
  }
  return page + "</body></html>";
}

/// An outline `levels` deep, two items at each level, one of which holds the next.
std::string outlinePage(size_t levels) {
  std::string page = "<ul>";
  for (size_t l = 1; l <= levels; ++l)
    page += "<li>item " + std::to_string(l) + "a</li><li>item " + std::to_string(l) + "b<ul>";
  page += "<li>item last</li>";
  for (size_t l = 0; l <= levels; ++l) page += "</ul></li>";
  return page;
}

struct CraftedShape {
  const char* name;
  std::string (*make)();
};
const CraftedShape kCraftedShapes[] = {
    {"K=40 in paragraphs, 100 KB", [] { return reopenedPage(40, 100 << 10); }},
    {"K=8 in paragraphs, 100 KB", [] { return reopenedPage(8, 100 << 10); }},
    {"K=60 in list items, 100 KB", [] { return reopenedPage(60, 100 << 10, "<li>x"); }},
    {"K=2 in paragraphs, 1 MB", [] { return reopenedPage(2, 1 << 20); }},
    {"K=4 in paragraphs, 1 MB", [] { return reopenedPage(4, 1 << 20); }},
    {"K=40 in paragraphs, 1 MB", [] { return reopenedPage(40, 1 << 20); }},
    {"one-letter paragraphs, 1 MB", [] { return reopenedPage(0, 1 << 20); }},
    {"text at every level of spans, 1 MB", [] { return filled(1 << 20, [](size_t i) { return "<span class=s" + std::to_string(i) + ">t "; }); }},
    {"nested tables, 1 MB", [] { return filled(1 << 20, [](size_t) { return std::string("<table><tr><td>x"); }); }},
    {"cells, 1 MB", [] { return "<table>" + filled(1 << 20, [](size_t) { return std::string("<tr><td>x"); }); }},
    {"misnested formatting, 1 MB", [] { return filled(1 << 20, [](size_t) { return std::string("<b><i>x</b>y</i>"); }); }},
    {"formatting around blocks, 1 MB", [] { return filled(1 << 20, [](size_t i) { return "<b id=" + std::to_string(i) + "><div><i id=" + std::to_string(i) + "><p>x</b>y"; }); }},
    {"nested tables, 100 KB", [] { return filled(100 << 10, [](size_t) { return std::string("<table><tr><td>x"); }); }},
    {"nested tables, 256 KB", [] { return filled(256 << 10, [](size_t) { return std::string("<table><tr><td>x"); }); }},
    // Deep pages whose links, list items, tables and pictures are kept past the depth cap.
    {"forum posts below formatting left open, 1 MB", [] { return forumPage(1 << 20); }},
    {"outline 3,200 levels deep", [] { return outlinePage(3200); }},
    {"links in formatting left open, 1 MB", [] { return filled(1 << 20, [](size_t i) { return "<font size=" + std::to_string(i % 7) + "><b><a href=\"/f/" + std::to_string(i) + "\">l</a> x</b> "; }); }},
    {"tables in fonts, 1 MB", [] { return filled(1 << 20, [](size_t i) { return "<font face=f" + std::to_string(i % 5) + "><table><tr><td><a href=\"/t\">c</a></td></tr></table>"; }); }},
    {"lists in bold left open, 1 MB", [] { return filled(1 << 20, [](size_t i) { return "<b><ul><li>i</li><li><img src=\"/p" + std::to_string(i) + ".png\"> p</li></ul>"; }); }},
    {"blocks with links, 1 MB", [] { return filled(1 << 20, [](size_t i) { return "<div><a href=\"/d/" + std::to_string(i) + "\">d</a> y "; }); }},
    {"lists with links, 1 MB", [] { return filled(1 << 20, [](size_t) { return std::string("<ul><li>x<a href=\"/l\">in</a>"); }); }},
    {"spans with links, 1 MB", [] { return filled(1 << 20, [](size_t i) { return "<span class=s" + std::to_string(i) + "><a href=\"/s/" + std::to_string(i) + "\">t</a> "; }); }},
    // Honest pages as dense as generated ones get: they must reach the engine whole.
    {"dense table of numbers, 1 MB", [] { return "<table>" + filled(1 << 20, [](size_t) { return std::string("<tr><td>12</td><td>345</td><td>6789</td></tr>\n"); }); }},
    {"dense list, 1 MB", [] { return "<ul>" + filled(1 << 20, [](size_t) { return std::string("<li>12</li><li>345</li>\n"); }); }},
};

size_t engineElements(const std::string& html) {
  std::string handed = ui::htmlForEngine(html);
  size_t n = 0;
  for (size_t at = handed.find('<'); at != std::string::npos; at = handed.find('<', at + 1))
    n += at + 1 < handed.size() && std::isalpha(static_cast<unsigned char>(handed[at + 1]));
  return n;
}

/// Each crafted page beside two flat pages of its size: paragraphs of seven letters, and
/// paragraphs of one letter each (the crafted page without its formatting). Loads alternate,
/// KD_WEB_ROUNDS times (default 3), and each figure is the median of its rounds, so that a
/// machine busy with other work weighs on all three alike.
void BM_CraftedPageVersusFlatPage(benchmark::State& state) {
  const CraftedShape& shape = kCraftedShapes[state.range(0)];
  std::string crafted = shape.make(), flat = flatPage(crafted.size()), letters = reopenedPage(0, crafted.size());
  const char* r = std::getenv("KD_WEB_ROUNDS");
  int rounds = std::max(1, r ? std::atoi(r) : 3);
  loadDrawRelease(flatPage(1 << 14));
  std::vector<double> craftedMs, flatMs, lettersMs, capMs;
  for (auto _ : state) {
    for (int i = 0; i < rounds; ++i) {
      craftedMs.push_back(loadDrawRelease(crafted));
      flatMs.push_back(loadDrawRelease(flat));
      lettersMs.push_back(loadDrawRelease(letters));
      capMs.push_back(timeRuns(1, [&](int) { benchmark::DoNotOptimize(ui::htmlForEngine(crafted)); })[0]);
    }
  }
  double c = percentile(craftedMs, 0.5), f = percentile(flatMs, 0.5), l = percentile(lettersMs, 0.5);
  state.SetLabel(shape.name);
  state.counters["bytes"] = static_cast<double>(crafted.size());
  state.counters["start_tags_handed"] = static_cast<double>(engineElements(crafted));
  state.counters["cap_ms"] = percentile(capMs, 0.5);
  state.counters["crafted_ms"] = c;
  state.counters["flat_ms"] = f;
  state.counters["letters_ms"] = l;
  state.counters["crafted_over_flat"] = c / f;
  state.counters["crafted_over_letters"] = c / l;
}
BENCHMARK(BM_CraftedPageVersusFlatPage)
    ->DenseRange(0, static_cast<int>(std::size(kCraftedShapes)) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
