/*
 * Loads pages into an HTMLPage and shows it in a scroll view. navigate asks the delegate, cancels
 * the load under way, bumps generation_ and keeps the entry in pending_; on a later main-queue
 * turn it reports the start and then fails, fetches or commits. commit builds the page and records
 * history. Pictures the engine asks for are fetched, decoded one at a time on pictureQueue_, and
 * handed back on the main thread; finishIfSettled reports the finish once none are outstanding.
 * Every asynchronous answer carries the generation it began under and is dropped once generation_
 * has moved on. The page is drawn in bands of kTileHeight placed around the visible area.
 */
#include "platform/ui/web/WebView.h"

#include <cmath>

#include "platform/dispatch/Queue.h"
#include "platform/foundation/net/URLError.h"
#include "platform/foundation/net/URLResponse.h"
#include "platform/foundation/net/URLSessionConfiguration.h"
#include "platform/foundation/text/StringEncoding.h"
#include "platform/foundation/threads/OperationQueue.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageSource.h"
#include "platform/ui/input/TapGestureRecognizer.h"
#include "platform/ui/media/MediaPlayerView.h"
#include "platform/ui/web/HTMLPage.h"
#include "platform/ui/web/WebPageScrollView.h"
#include "platform/ui/web/WebPageTileView.h"

namespace ui {
namespace {

/// Band height of the page drawing, in points.
constexpr double kTileHeight = 512;
/// The history target of a load whose data this view cannot show: it starts, then fails.
constexpr int64_t kUnshowable = -2;

// A named encoding counts only when it is known and supported; otherwise UTF-8 is used. The bytes
// come back unconverted for UTF-8, and also when conversion fails. Null data gives empty text.
std::string decodeText(const Ref<fd::Data>& data, const std::optional<rt::String>& encodingName) {
  if (!data) return {};
  fd::StringEncoding encoding = fd::UTF8StringEncoding;
  if (encodingName && !encodingName->isEmpty()) {
    fd::StringEncoding named = fd::encodingForIANACharsetName(*encodingName);
    if (named != fd::kInvalidEncoding && fd::isSupportedEncoding(named)) encoding = named;
  }
  if (encoding == fd::UTF8StringEncoding) return std::string(data->view());
  if (auto text = fd::stringWithData(*data, encoding)) return text->utf8();
  return std::string(data->view());
}

bool hasPrefix(const rt::String& s, const char* prefix) {
  // rfind with position 0 matches only at the start, so this is a case-insensitive prefix test;
  // the prefix must be lower case. Example: "Image/PNG" has the prefix "image/".
  return s.lowercaseString().utf8().rfind(prefix, 0) == 0;
}

// The page draws its pictures still, so an animation costs its first frame only, however
// many frames it holds. Off the main thread: a large picture takes seconds to decode.
Ref<gfx::Image> pagePicture(const Ref<fd::Data>& data) {
  auto source = data ? gfx::ImageSource::createWithData(data) : nullptr;
  if (!source) return nullptr;
  // The budget is set before any frame is decoded from this source.
  source->setPixelBudget(gfx::kDisplayPixelBudget);
  // Only GIF and WebP files animate: anything else is decoded once, not first here to count
  // its frames as well.
  const bool animates = source->format() == gfx::ImageFormat::GIF || source->format() == gfx::ImageFormat::WebP;
  // A still picture, or an animation with a single frame, is decoded straight from the data after
  // the source is released.
  if (!animates || source->count() <= 1) {
    source.reset();
    return gfx::Image::imageWithData(data, 1, gfx::kDisplayPixelBudget);
  }
  // An animation keeps only frame 0; if that fails, the picture is null and its box stays empty.
  auto first = source->createImageAtIndex(0);
  if (!first) return nullptr;
  // A screen past the pixel budget comes out reduced: the picture keeps its size in points.
  return gfx::Image::imageWithCGImage(first, 1, gfx::ImageOrientation::Up, source->pixelsShownBy(0, *first));
}

}  // namespace

RT_IMPLEMENT_PLATFORM(WebView) {
  c.property("scalesPageToFit", &WebView::scalesPageToFit, &WebView::setScalesPageToFit);
  c.property("mediaPlaybackRequiresUserAction", &WebView::mediaPlaybackRequiresUserAction,
             &WebView::setMediaPlaybackRequiresUserAction);
  c.property("loading", &WebView::isLoading);
}

void WebView::init(gfx::Rect frame) {
  View::init(frame);
  setBackgroundColor(gfx::Color::whiteColor());
  // The scroll view fills the web view; layoutSubviews keeps it the same size afterwards.
  scrollView_ = rt::make<WebPageScrollView>(gfx::RectMake(0, 0, frame.size.width, frame.size.height));
  scrollView_->setAlwaysBounceVertical(true);
  // The hooks capture a weak reference so the scroll view and the recognizer don't keep the web
  // view alive.
  Weak<WebView> weak = std::static_pointer_cast<WebView>(self());
  scrollView_->setLayoutHook([weak] {
    if (auto w = weak.lock()) w->placeTiles();
  });
  auto tap = rt::make<TapGestureRecognizer>();
  tap->addTarget(scrollView_, [weak](GestureRecognizer& g) {
    auto w = weak.lock();
    // Only a finished tap counts; its location is in the scroll view's coordinates, which include
    // the scroll offset.
    if (w && g.state() == GestureRecognizerState::Ended) w->tapped(g.locationInView(w->scrollView_.get()));
  });
  scrollView_->addGestureRecognizer(tap);
  addSubview(scrollView_);
  pictureQueue_ = dispatch::Queue::createSerial("com.kestrel.webview.pictures");
  // Completion handlers run on the main operation queue, so they change the view's state on the
  // main thread.
  session_ = fd::URLSession::sessionWithConfiguration(fd::URLSessionConfiguration::defaultSessionConfiguration(),
                                                      nullptr, fd::OperationQueue::mainQueue());
}

WebView::~WebView() {
  // Cancels fetches still running; their handlers also hold only weak references.
  if (session_) session_->invalidateAndCancel();
}

Ref<ScrollView> WebView::scrollView() const { return scrollView_; }

// ---- loading

void WebView::loadRequest(const Ref<fd::URLRequest>& request) {
  Entry e;
  e.kind = Entry::Kind::Request;
  // A null request becomes one with no URL, so fetch fails it with a bad-URL error instead of
  // reading through null.
  e.request = request ? request : fd::URLRequest::requestWithURL(nullptr);
  navigate(std::move(e), WebViewNavigationType::Other, -1);
}

void WebView::loadHTMLString(const rt::String& html, const Ref<fd::URL>& baseURL) {
  Entry e;
  e.kind = Entry::Kind::Text;
  e.html = html.utf8();
  e.baseURL = baseURL;
  navigate(std::move(e), WebViewNavigationType::Other, -1);
}

void WebView::loadData(const Ref<fd::Data>& data, const rt::String& MIMEType, const rt::String& textEncodingName,
                       const Ref<fd::URL>& baseURL) {
  Entry e;
  e.kind = Entry::Kind::Text;
  e.baseURL = baseURL;
  // A picture is shown as a page holding one img. Its internal address is answered from e.data by
  // the imageRequested hook that commit sets up.
  if (hasPrefix(MIMEType, "image/")) {
    e.data = data;
    e.html = "<html><body style=\"margin:0\"><img src=\"kd-data:picture\"></body></html>";
  } else if (hasPrefix(MIMEType, "text/") || hasPrefix(MIMEType, "application/xhtml")) {
    e.html = decodeText(data, textEncodingName.isEmpty() ? std::nullopt : std::optional<rt::String>(textEncodingName));
  } else {
    // Any other type becomes a request entry for the base address, or about:blank; with
    // kUnshowable it starts and then fails with a cannot-decode error.
    e.kind = Entry::Kind::Request;
    e.request = fd::URLRequest::requestWithURL(baseURL ? baseURL : fd::URL::URLWithString("about:blank"));
    e.baseURL = nullptr;
    navigate(std::move(e), WebViewNavigationType::Other, kUnshowable);
    return;
  }
  navigate(std::move(e), WebViewNavigationType::Other, -1);
}

Ref<fd::URLRequest> WebView::request() const {
  // The load under way comes first, then the current history entry; this is null before the first
  // load.
  const Entry* e = hasPending_ ? &pending_ : (index_ >= 0 ? &history_[static_cast<size_t>(index_)] : nullptr);
  if (!e) return nullptr;
  if (e->kind == Entry::Kind::Request) return e->request;
  return fd::URLRequest::requestWithURL(e->baseURL ? e->baseURL : fd::URL::URLWithString("about:blank"));
}

void WebView::navigate(Entry entry, WebViewNavigationType type, int64_t historyTarget) {
  // The delegate is asked about the same request that request() gives for this entry.
  Ref<fd::URLRequest> asked = entry.kind == Entry::Kind::Request
                                  ? entry.request
                                  : fd::URLRequest::requestWithURL(entry.baseURL ? entry.baseURL
                                                                                 : fd::URL::URLWithString("about:blank"));
  if (auto d = liveDelegate()) {
    // Only an explicit false refuses; a refused navigation leaves any load under way running.
    if (d->webViewShouldStartLoadWithRequest(*this, asked, type) == std::optional<bool>(false)) return;
  }
  // A load under way gives way to the new one, as a cancelled failure.
  if (loading_) stopLoading();
  const uint64_t generation = ++generation_;
  loading_ = true;
  started_ = false;
  pending_ = entry;
  pendingType_ = type;
  hasPending_ = true;
  Weak<WebView> weak = std::static_pointer_cast<WebView>(self());
  // The start is reported on a later main-queue turn, so a load call never reaches the delegate
  // before it returns.
  dispatch::mainQueue()->async([weak, generation, historyTarget] {
    auto w = weak.lock();
    // Dropped when a newer navigation, stopLoading or fail bumped generation_ in the meantime;
    // pending_ still holds this load's entry when it goes on.
    if (!w || generation != w->generation_) return;
    w->started_ = true;
    if (auto d = w->liveDelegate()) d->webViewDidStartLoad(*w);
    if (generation != w->generation_) return;  // the delegate stopped or replaced the load
    const Entry& e = w->pending_;
    if (historyTarget == kUnshowable) {
      w->fail(fd::makeURLError(fd::NSURLErrorCannotDecodeContentData, e.request->URL()), generation);
    } else if (e.kind == Entry::Kind::Request) {
      w->fetch(e.request, generation, historyTarget);
    } else {
      Entry copy = e;
      w->commit(copy, copy.html, copy.baseURL, historyTarget, generation);
    }
  });
}

void WebView::fetch(const Ref<fd::URLRequest>& request, uint64_t generation, int64_t historyTarget) {
  // A request with no URL fails with a bad-URL error and starts no task.
  if (!request->URL()) {
    fail(fd::makeURLError(fd::NSURLErrorBadURL, nullptr), generation);
    return;
  }
  Weak<WebView> weak = std::static_pointer_cast<WebView>(self());
  // Kept so that cancelTasks can cancel it.
  mainTask_ = session_->dataTaskWithRequest(
      request, [weak, generation, historyTarget](Ref<fd::Data> data, Ref<fd::URLResponse> response, Ref<fd::Error> error) {
        auto w = weak.lock();
        // A cancelled task still answers, but by then its generation is stale or loading_ is
        // false, so the answer is dropped.
        if (!w || generation != w->generation_ || !w->loading_) return;
        w->mainTask_ = nullptr;
        if (error) return w->fail(error, generation);
        auto http = std::dynamic_pointer_cast<fd::HTTPURLResponse>(response);
        // A status of 400 or more fails the load; answers that aren't HTTP have no status to
        // check.
        if (http && http->statusCode() >= 400) {
          auto url = response->URL();
          return w->fail(fd::makeURLError(fd::NSURLErrorBadServerResponse, url), generation);
        }
        Entry entry = w->pending_;
        // The response's URL, which follows redirects, is the base; otherwise the request's URL
        // is.
        Ref<fd::URL> base = response && response->URL() ? response->URL() : entry.request->URL();
        std::string html;
        // An answer with no MIME type is read as HTML.
        auto mime = response && response->MIMEType() ? *response->MIMEType() : rt::String("text/html");
        if (hasPrefix(mime, "image/")) {
          entry.data = data;
          html = "<html><body style=\"margin:0\"><img src=\"kd-data:picture\"></body></html>";
        } else if (hasPrefix(mime, "video/") || hasPrefix(mime, "audio/")) {
          // A stream opened directly shows as a page holding only its player.
          const char* tag = hasPrefix(mime, "video/") ? "video" : "audio";
          // The viewport asks for the device's width, so HTMLPage never scales this player page
          // down to the desktop width.
          html = std::string("<html><head><meta name=\"viewport\" content=\"width=device-width\"></head>"
                             "<body style=\"margin:0;background-color:black\"><") +
                 tag + " controls width=\"100%\" src=\"" + base->absoluteString().utf8() + "\"></" + tag +
                 "></body></html>";
        } else {
          // The encoding name comes from the response, falling back to UTF-8 inside decodeText.
          html = decodeText(data, response ? response->textEncodingName() : std::nullopt);
        }
        w->commit(entry, html, base, historyTarget, generation);
      });
  mainTask_->resume();
}

void WebView::commit(const Entry& entry, const std::string& html, Ref<fd::URL> baseURL, int64_t historyTarget,
                     uint64_t generation) {
  // The old page's player and tiles go before page_ is replaced.
  closeMedia();
  for (auto& [i, tile] : tiles_) tile->removeFromSuperview();
  tiles_.clear();
  pictureTasks_.clear();
  Weak<WebView> weak = std::static_pointer_cast<WebView>(self());
  HTMLDocumentContainer::Hooks hooks;
  Ref<fd::Data> inlinePicture = entry.data;
  // Called by the engine for each picture the page needs, with this load's generation attached.
  hooks.imageRequested = [weak, generation, inlinePicture](const std::string& url) {
    auto w = weak.lock();
    if (!w) return;
    if (url == "kd-data:picture" && inlinePicture) {
      // The picture of a picture load: answered once the page exists.
      dispatch::mainQueue()->async([weak, url, inlinePicture, generation] {
        if (auto v = weak.lock()) v->pictureArrived(url, inlinePicture, generation);
      });
      return;
    }
    w->requestPicture(url, generation);
  };
  hooks.anchorClicked = [weak](const std::string& url) {
    // Navigation replaces the page, so it waits until the engine's tap handling is over.
    dispatch::mainQueue()->async([weak, url] {
      if (auto w = weak.lock()) w->followLink(url);
    });
  };
  page_ = std::make_shared<HTMLPage>(html, baseURL, std::move(hooks));
  // An in-range target (reload, back, forward) replaces that entry. Otherwise the entries after
  // index_ are dropped and the new one appended. Example: 3 entries at index 0, then a link:
  // resize to 1, push, and index_ becomes 1.
  if (historyTarget >= 0 && historyTarget < static_cast<int64_t>(history_.size())) {
    index_ = historyTarget;
    history_[static_cast<size_t>(index_)] = entry;
  } else {
    history_.resize(static_cast<size_t>(index_ + 1));
    history_.push_back(entry);
    index_ = static_cast<int64_t>(history_.size()) - 1;
  }
  hasPending_ = false;
  // -1 matches no real width, so relayOut calls layOut in full.
  laidOutWidth_ = -1;
  relayOut();
  // A reloaded page stays where it was read (a pull-down header may still be settling);
  // any other page starts at its top.
  if (pendingType_ != WebViewNavigationType::Reload)
    scrollView_->setContentOffset(gfx::Point{0, -scrollView_->contentInset().top});
  // A page with no outstanding pictures finishes now; otherwise the last pictureDecoded finishes
  // it.
  finishIfSettled(generation);
}

void WebView::fail(Ref<fd::Error> error, uint64_t generation) {
  // Only the current load fails, and only once: bumping generation_ drops its remaining answers.
  if (generation != generation_ || !loading_) return;
  ++generation_;
  cancelTasks();
  loading_ = false;
  hasPending_ = false;
  if (auto d = liveDelegate()) d->webViewDidFailLoadWithError(*this, error);
}

void WebView::finishIfSettled(uint64_t generation) {
  // hasPending_ stays true until commit has run, so a load still fetching its page never finishes
  // here.
  if (generation != generation_ || !loading_ || !page_ || hasPending_) return;
  if (page_->container().pendingImageCount() > 0) return;
  loading_ = false;
  pictureTasks_.clear();
  // Autoplay is tried only when playback doesn't need a user's tap.
  if (!mediaNeedsUserAction_) {
    gfx::Rect box = gfx::RectZero;
    if (const HTMLMediaBox* media = page_->autoplayMedia(&box)) playMedia(*media, box);
  }
  if (auto d = liveDelegate()) d->webViewDidFinishLoad(*this);
}

void WebView::cancelTasks() {
  if (mainTask_) mainTask_->cancel();
  mainTask_ = nullptr;
  for (auto& t : pictureTasks_) t->cancel();
  pictureTasks_.clear();
}

void WebView::stopLoading() {
  if (!loading_) return;
  ++generation_;
  cancelTasks();
  loading_ = false;
  hasPending_ = false;
  // The delegate hears of a cancellation only when it heard the start; a load stopped before its
  // start block ran ends silently.
  if (started_) {
    auto url = pending_.kind == Entry::Kind::Request && pending_.request ? pending_.request->URL() : nullptr;
    if (auto d = liveDelegate()) d->webViewDidFailLoadWithError(*this, fd::makeURLError(fd::NSURLErrorCancelled, url));
  }
}

void WebView::reload() {
  // With a current entry, the reload targets index_ and so replaces that entry; a load that never
  // committed is sent again and appended.
  if (index_ >= 0) navigate(history_[static_cast<size_t>(index_)], WebViewNavigationType::Reload, index_);
  else if (hasPending_) navigate(pending_, WebViewNavigationType::Reload, -1);
}

void WebView::goBack() {
  // The target index makes commit land on the existing entry instead of cutting off the forward
  // history.
  if (canGoBack()) navigate(history_[static_cast<size_t>(index_ - 1)], WebViewNavigationType::BackForward, index_ - 1);
}

void WebView::goForward() {
  if (canGoForward())
    navigate(history_[static_cast<size_t>(index_ + 1)], WebViewNavigationType::BackForward, index_ + 1);
}

void WebView::followLink(const std::string& url) {
  // A link whose text doesn't parse as a URL is ignored.
  auto target = fd::URL::URLWithString(rt::String(url.c_str()));
  if (!target) return;
  Entry e;
  e.kind = Entry::Kind::Request;
  e.request = fd::URLRequest::requestWithURL(target);
  navigate(std::move(e), WebViewNavigationType::LinkClicked, -1);
}

// ---- pictures

void WebView::requestPicture(const std::string& url, uint64_t generation) {
  auto address = fd::URL::URLWithString(rt::String(url.c_str()));
  if (!address) {
    // An address that doesn't parse is still answered, asynchronously and with null data, so it
    // counts as settled.
    dispatch::mainQueue()->async([weak = Weak<WebView>(std::static_pointer_cast<WebView>(self())), url, generation] {
      if (auto w = weak.lock()) w->pictureArrived(url, nullptr, generation);
    });
    return;
  }
  Weak<WebView> weak = std::static_pointer_cast<WebView>(self());
  // The answer lets go of its task: a page keeps no finished load, nor the bytes it holds.
  auto sent = std::make_shared<const fd::URLSessionDataTask*>(nullptr);
  auto task = session_->dataTaskWithRequest(
      fd::URLRequest::requestWithURL(address),
      [weak, url, generation, sent](Ref<fd::Data> data, Ref<fd::URLResponse> response, Ref<fd::Error> error) {
        auto w = weak.lock();
        if (!w) return;
        std::erase_if(w->pictureTasks_, [&](const Ref<fd::URLSessionDataTask>& t) { return t.get() == *sent; });
        auto http = std::dynamic_pointer_cast<fd::HTTPURLResponse>(response);
        // An error or an HTTP failure becomes null data, which pictureDecoded receives as a null
        // image.
        if (error || (http && http->statusCode() >= 400)) data = nullptr;
        w->pictureArrived(url, data, generation);
      });
  *sent = task.get();
  pictureTasks_.push_back(task);
  task->resume();
}

void WebView::pictureArrived(const std::string& url, Ref<fd::Data> data, uint64_t generation) {
  Weak<WebView> weak = std::static_pointer_cast<WebView>(self());
  pictureQueue_->async([weak, url, data = std::move(data), generation] {
    // Only looked at here, never held: the view's last reference must not go on this thread.
    if (weak.expired()) return;
    Ref<gfx::Image> image = data ? pagePicture(data) : nullptr;
    dispatch::mainQueue()->async([weak, url, image, generation] {
      if (auto v = weak.lock()) v->pictureDecoded(url, image, generation);
    });
  });
}

void WebView::pictureDecoded(const std::string& url, Ref<gfx::Image> image, uint64_t generation) {
  if (!page_) return;
  // A picture that fails or does not decode leaves its box empty; the page still finishes.
  if (!page_->container().setImage(url, image)) return;
  // Only a decoded picture can change the layout; a failed one just stops being pending.
  if (image) relayOut();
  finishIfSettled(generation);
}

// ---- layout and drawing

void WebView::setFrame(gfx::Rect frame) {
  View::setFrame(frame);
  // layoutSubviews then resizes the scroll view and lays the page out again if the width changed.
  setNeedsLayout();
}

void WebView::setBounds(gfx::Rect bounds) {
  View::setBounds(bounds);
  setNeedsLayout();
}

void WebView::layoutSubviews() {
  gfx::Rect b = bounds();
  if (scrollView_->View::frame().size != b.size) scrollView_->setFrame(gfx::RectMake(0, 0, b.size.width, b.size.height));
  // A change in height alone only resizes the scroll view.
  if (page_ && b.size.width != laidOutWidth_) relayOut();
}

void WebView::setScalesPageToFit(bool on) {
  if (scalesPageToFit_ == on) return;
  scalesPageToFit_ = on;
  // Forces a full layOut, since the layout width and scale depend on this setting.
  laidOutWidth_ = -1;
  if (page_) relayOut();
}

void WebView::relayOut() {
  if (!page_) return;
  gfx::Rect b = bounds();
  // A new width goes through layOut; the same width only renders again, for example after a
  // picture arrives.
  if (b.size.width != laidOutWidth_) {
    page_->layOut(b.size.width, b.size.height, scalesPageToFit_);
    laidOutWidth_ = b.size.width;
  } else {
    page_->layOutAgain();
  }
  gfx::Size size = page_->size();
  // The content is at least as wide as the view.
  size.width = std::max(size.width, b.size.width);
  scrollView_->setContentSize(size);
  // The content changed, so every tile is made again; the player is closed because its box may
  // have moved.
  for (auto& [i, tile] : tiles_) tile->removeFromSuperview();
  tiles_.clear();
  placeTiles();
  if (mediaView_) closeMedia();
}

void WebView::placeTiles() {
  if (!page_ || !scrollView_) return;
  gfx::Size content = scrollView_->contentSize();
  if (content.height <= 0) return;
  gfx::Rect visible = scrollView_->bounds();
  // One extra band above and below the visible area. Example: content 3000 high, visible y 600 to
  // 1400: count 6, first max(0, 1-1) = 0, last min(5, 2+1) = 3, so bands 0 to 3.
  const int64_t count = static_cast<int64_t>(std::ceil(content.height / kTileHeight));
  const int64_t first = std::max<int64_t>(0, static_cast<int64_t>(std::floor(visible.origin.y / kTileHeight)) - 1);
  const int64_t last =
      std::min<int64_t>(count - 1, static_cast<int64_t>(std::floor(gfx::RectGetMaxY(visible) / kTileHeight)) + 1);
  // Tiles outside the range are removed; those inside are kept and not drawn again.
  for (auto it = tiles_.begin(); it != tiles_.end();) {
    if (it->first < first || it->first > last) {
      it->second->removeFromSuperview();
      it = tiles_.erase(it);
    } else {
      ++it;
    }
  }
  Weak<WebView> weak = std::static_pointer_cast<WebView>(self());
  for (int64_t i = first; i <= last; ++i) {
    if (tiles_.count(i)) continue;
    double top = static_cast<double>(i) * kTileHeight;
    auto tile = rt::make<WebPageTileView>(
        gfx::RectMake(0, top, content.width, std::min(kTileHeight, content.height - top)));
    tile->setBackgroundColor(gfx::Color::clearColor());
    tile->setUserInteractionEnabled(false);
    tile->setPainter([weak](gfx::Context& ctx, gfx::Rect pageRect) {
      auto w = weak.lock();
      if (w && w->page_) w->page_->draw(ctx, pageRect);
    });
    // Index 0 keeps the tiles below the scroll view's other subviews, such as the media player and
    // a refresh header.
    scrollView_->insertSubviewAtIndex(tile, 0);
    tiles_[i] = tile;
  }
}

gfx::Size WebView::pageSize() const { return page_ ? page_->size() : gfx::Size{0, 0}; }

rt::String WebView::pageTitle() const { return page_ ? rt::String(page_->title().c_str()) : rt::String(); }

// ---- taps and media

void WebView::tapped(gfx::Point point) {
  if (!page_) return;
  // The player over the element takes its own taps (pause, play); opening the element again
  // would start it over.
  if (mediaView_ && gfx::RectContainsPoint(mediaView_->frame(), point)) return;
  gfx::Rect box = gfx::RectZero;
  // Returns the media of a tapped media element; any other tap has already gone to the engine as a
  // click.
  const HTMLMediaBox* media = page_->tap(point, &box);
  if (media) playMedia(*media, box);
}

void WebView::playMedia(const HTMLMediaBox& media, gfx::Rect box) {
  // One player at a time; its box is in page points, inside the scroll view's content.
  closeMedia();
  auto url = fd::URL::URLWithString(rt::String(media.url.c_str()));
  if (!url) return;
  mediaView_ = rt::make<MediaPlayerView>(box, url, !media.isVideo);
  scrollView_->addSubview(mediaView_);
  mediaView_->player()->play();
}

void WebView::closeMedia() {
  if (!mediaView_) return;
  // Paused before it leaves the view.
  mediaView_->player()->pause();
  mediaView_->removeFromSuperview();
  mediaView_ = nullptr;
}

}  // namespace ui
