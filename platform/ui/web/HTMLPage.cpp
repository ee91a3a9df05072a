/*
 * Wraps the HTML engine's document for one page. The constructor loads the master stylesheet,
 * notes whether the viewport asks for the device's width, and builds the document from the markup.
 * layOut picks the layout width and the scale; size, draw, tap and mediaOf convert between view
 * points and layout pixels through scale_. tap and autoplayMedia both find media elements and
 * leave it to mediaOf to turn one into a media box and its place in points.
 */
#include "platform/ui/web/HTMLPage.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/ui/web/HTMLMasterStyle.h"
#include "platform/ui/web/HTMLNestingCap.h"

namespace ui {
namespace {

/// Whether the page's viewport declaration asks for the device's width.
bool asksForDeviceWidth(const std::string& html) {
  // A lower-case copy makes the search case-insensitive; converting through unsigned char keeps
  // bytes above 127 valid input to tolower.
  std::string lower(html.size(), '\0');
  std::transform(html.begin(), html.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // Only the first quoted match, or else the first unquoted one, is examined.
  size_t at = lower.find("name=\"viewport\"");
  if (at == std::string::npos) at = lower.find("name=viewport");
  if (at == std::string::npos) return false;
  // The tag is taken as the last '<' before the match up to the first '>' after it, so `<meta
  // name="viewport" content="width=device-width">` answers true.
  size_t tagStart = lower.rfind('<', at), tagEnd = lower.find('>', at);
  if (tagStart == std::string::npos || tagEnd == std::string::npos) return false;
  return lower.substr(tagStart, tagEnd - tagStart).find("device-width") != std::string::npos;
}

}  // namespace

HTMLPage::HTMLPage(const std::string& html, Ref<fd::URL> baseURL, HTMLDocumentContainer::Hooks hooks)
    : container_(std::make_unique<HTMLDocumentContainer>(std::move(hooks))),
      context_(std::make_unique<litehtml::context>()) {
  container_->setBaseURL(std::move(baseURL));
  context_->load_master_stylesheet(htmlMasterStyleSheet());
  deviceWidth_ = asksForDeviceWidth(html);
  // The engine reads a tree it can build, lay out and release without running out of stack
  // or time, however the page nests.
  document_ = litehtml::document::createFromUTF8(htmlForEngine(html).c_str(), container_.get(), context_.get());
}

// Reset in the body, so the document goes while container_ and context_ still exist.
HTMLPage::~HTMLPage() {
  // The document calls back into the container while it goes.
  document_.reset();
}

void HTMLPage::layOut(double viewWidth, double viewHeight, bool scalesPageToFit) {
  // Rounded and at least 1: a view 0.4 points wide still lays out at width 1.
  int width = std::max(1, static_cast<int>(std::lround(viewWidth)));
  scale_ = 1;
  layoutWidth_ = width;
  // A page that doesn't ask for device width, in a view narrower than kDesktopWidth, lays out at
  // kDesktopWidth and is scaled down by viewWidth / kDesktopWidth to fit.
  if (scalesPageToFit && !deviceWidth_ && width < kDesktopWidth) {
    layoutWidth_ = kDesktopWidth;
    scale_ = viewWidth / kDesktopWidth;
  }
  // The viewport height is in layout pixels, so it grows by the same factor the page is shrunk.
  container_->setViewport(layoutWidth_, static_cast<int>(std::lround(viewHeight / scale_)));
  if (document_) {
    // Media queries are re-evaluated for the new viewport before the render that uses them.
    document_->media_changed();
    document_->render(layoutWidth_);
  }
}

void HTMLPage::layOutAgain() {
  // Renders again at the last width, for example after a picture arrives; skipped until a width
  // above zero was set.
  if (document_ && layoutWidth_ > 0) document_->render(layoutWidth_);
}

gfx::Size HTMLPage::size() const {
  if (!document_) return {0, 0};
  // Content wider than the layout width widens the page; both sizes come out in points.
  double w = std::max(layoutWidth_, document_->width()) * scale_;
  return {w, document_->height() * scale_};
}

void HTMLPage::draw(gfx::Context& ctx, gfx::Rect rect) {
  if (!document_) return;
  ctx.saveGState();
  // The clip is in the tile's own coordinates; scaling then shifting maps page point rect.origin
  // to the tile's top left.
  ctx.clipToRect(gfx::RectMake(0, 0, rect.size.width, rect.size.height));
  ctx.scaleCTM(scale_, scale_);
  ctx.translateCTM(-rect.origin.x / scale_, -rect.origin.y / scale_);
  // The engine's clip is in layout pixels, with the origin floored and the size rounded up plus 1
  // so partly covered pixels at the edges are drawn. Example: scale 0.5, origin y 512, height 512
  // gives clip y 1024, height 1025.
  litehtml::position clip(static_cast<int>(std::floor(rect.origin.x / scale_)),
                          static_cast<int>(std::floor(rect.origin.y / scale_)),
                          static_cast<int>(std::ceil(rect.size.width / scale_)) + 1,
                          static_cast<int>(std::ceil(rect.size.height / scale_)) + 1);
  document_->draw(reinterpret_cast<litehtml::uint_ptr>(&ctx), 0, 0, &clip);
  ctx.restoreGState();
}

const HTMLMediaBox* HTMLPage::mediaOf(const litehtml::element::ptr& el, gfx::Rect* box) const {
  const char* tag = el->get_tagName();
  // Only video and audio elements; a missing src or an unknown media box gives null.
  if (!tag || (std::string(tag) != "video" && std::string(tag) != "audio")) return nullptr;
  const char* src = el->get_attr("src");
  auto url = src ? container_->resolve(src) : nullptr;
  const HTMLMediaBox* media = url ? container_->mediaBox(url->absoluteString().utf8()) : nullptr;
  if (media && box) {
    litehtml::position p = el->get_placement();
    *box = gfx::RectMake(p.x * scale_, p.y * scale_, p.width * scale_, p.height * scale_);
  }
  return media;
}

const HTMLMediaBox* HTMLPage::tap(gfx::Point point, gfx::Rect* box) {
  if (!document_ || !document_->root()) return nullptr;
  int x = static_cast<int>(point.x / scale_), y = static_cast<int>(point.y / scale_);
  // Walks from the deepest element at the point up through its ancestors. The first video or audio
  // element decides the tap, even when mediaOf finds no media for it, and no click is sent then.
  for (auto el = document_->root()->get_element_by_point(x, y, x, y); el; el = el->parent()) {
    const char* tag = el->get_tagName();
    if (!tag || (std::string(tag) != "video" && std::string(tag) != "audio")) continue;
    return mediaOf(el, box);
  }
  // Any other tap goes to the engine as a press and release, so links can fire the container's
  // hooks; the redraw rectangles are not used.
  litehtml::position::vector redraw;
  document_->on_lbutton_down(x, y, x, y, redraw);
  document_->on_lbutton_up(x, y, x, y, redraw);
  return nullptr;
}

const HTMLMediaBox* HTMLPage::autoplayMedia(gfx::Rect* box) const {
  if (!document_ || !document_->root()) return nullptr;
  // An explicit stack instead of recursion. Children are pushed last to first, so the walk visits
  // elements in document order, and the first autoplay element that has a media box wins.
  std::vector<litehtml::element::ptr> stack{document_->root()};
  while (!stack.empty()) {
    auto el = stack.back();
    stack.pop_back();
    if (el->get_attr("autoplay")) {
      if (const HTMLMediaBox* media = mediaOf(el, box)) return media;
    }
    for (size_t i = el->get_children_count(); i > 0; --i) stack.push_back(el->get_child(static_cast<int>(i - 1)));
  }
  return nullptr;
}

}  // namespace ui
