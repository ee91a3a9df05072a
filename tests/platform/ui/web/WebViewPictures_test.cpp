// A web view's pictures from a server on 127.0.0.1: decoded off the main thread to what the
// page draws (one frame of an animation), and the bytes of answers refused as too long let go
// of at once, while the page still waits for other pictures.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <string>

#include "platform/foundation/threads/RunLoopDriver.h"
#include "platform/ui/layer/Transaction.h"
#include "platform/ui/web/WebView.h"
#include "tests/support/HeapInUse.h"
#include "tests/support/TestServer.h"

// A namespace of its own: test programs compile several files as one.
namespace web_view_pictures_test {

namespace {

using testsupport::heapInUse;

void put16(std::string& out, uint32_t v) {
  out += char(v & 0xff);
  out += char((v >> 8) & 0xff);
}

// A GIF whose canvas is `width` x `height` and whose frames each paint one pixel: 23 bytes a
// frame, each decoded to the whole canvas.
std::string craftedGif(uint32_t width, uint32_t height, size_t frames) {
  std::string out = "GIF89a";
  put16(out, width);
  put16(out, height);
  out += std::string("\x80\x00\x00", 3);
  out += std::string("\x00\x00\x00\xff\xff\xff", 6);
  for (size_t i = 0; i < frames; ++i) {
    out += std::string("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);
    out += std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
    out += std::string("\x02\x02\x44\x01\x00", 5);
  }
  out += '\x3b';
  return out;
}

std::string page(const std::vector<std::string>& pictures) {
  std::string html = "<html><body style=\"margin:0\">";
  for (const auto& p : pictures) html += "<img src=\"" + p + "\">";
  return html + "</body></html>";
}

class WebViewPicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    web = rt::make<ui::WebView>(gfx::RectMake(0, 0, 800, 600));
    // Bytes for ever, in chunks, until the client lets go.
    server.route("/endless.png", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider(
          "image/png",
          [block = std::string(256 << 10, '\x7f')](size_t, httplib::DataSink& sink) {
            return sink.write(block.data(), block.size());
          },
          [this](bool) { ++endedAnswers; });
    });
    testsupport::Reply held;
    held.contentType = "image/png";
    held.body = "x";
    held.stallAfter = 0;
    server.route("/held.png", held);
  }
  void TearDown() override {
    if (web) web->stopLoading();
    web = nullptr;
    ui::Transaction::flush();
    fd::RunLoopDriver::runUntilIdle();
  }
  void loadPage(const std::string& html) {
    web->loadHTMLString(rt::String(html.c_str()), fd::URL::URLWithString(rt::String(server.url("/").c_str())));
  }

  testsupport::TestServer server;
  std::atomic<int> endedAnswers{0};
  Ref<ui::WebView> web;
};

}  // namespace

TEST_F(WebViewPicturesTest, PicturesRefusedAsTooLongLetGoOfTheirBytesWhileThePageWaits) {
  const size_t before = heapInUse();
  // The held picture keeps the page loading, and so its list of picture loads alive.
  loadPage(page({"/endless.png", "/endless.png?2", "/endless.png?3", "/held.png"}));
  ASSERT_TRUE(fd::RunLoopDriver::runUntil([&] { return endedAnswers.load() >= 3; }, 60));
  // Each answer was refused at the answer limit (64 MiB), so each held that much once; what
  // is left once they have been heard of is what a page holds, far below one of them.
  constexpr size_t kBound = 16u << 20;
  EXPECT_TRUE(fd::RunLoopDriver::runUntil([&] { return heapInUse() < before + kBound; }, 10))
      << "held " << (heapInUse() - before) / (1 << 20) << " MiB after three refused answers";
  EXPECT_TRUE(web->isLoading());
}

TEST_F(WebViewPicturesTest, AnAnimatedPictureCostsThePageItsFirstFrameOnly) {
  // 136 frames of 700 x 700: 266 MB decoded whole, 1.9 MB for the one frame a page draws.
  testsupport::Reply gif;
  gif.contentType = "image/gif";
  gif.body = craftedGif(700, 700, 136);
  server.route("/frames.gif", gif);
  const size_t before = heapInUse();
  loadPage(page({"/frames.gif"}));
  ASSERT_TRUE(fd::RunLoopDriver::runUntil([&] { return !web->isLoading(); }, 60));
  // The picture arrived and sized its box.
  EXPECT_GE(web->pageSize().height, 700);
  EXPECT_LT(heapInUse(), before + (32u << 20)) << "held " << (heapInUse() - before) / (1 << 20) << " MiB";
}

TEST_F(WebViewPicturesTest, AViewGoneWhilePicturesDecodeIsLeftAlone) {
  testsupport::Reply gif;
  gif.contentType = "image/gif";
  gif.body = craftedGif(4000, 4000, 2);
  server.route("/large.gif", gif);
  loadPage(page({"/large.gif", "/large.gif?2", "/large.gif?3"}));
  ASSERT_TRUE(fd::RunLoopDriver::runUntil([&] { return server.requestCount() >= 3; }, 30));
  web = nullptr;
  ui::Transaction::flush();
  // Decodes already queued finish on their own and find no view to answer.
  fd::RunLoopDriver::runUntil([] { return false; }, 2);
  // The pictures still load in a view that stays.
  web = rt::make<ui::WebView>(gfx::RectMake(0, 0, 800, 600));
  loadPage(page({"/large.gif"}));
  ASSERT_TRUE(fd::RunLoopDriver::runUntil([&] { return !web->isLoading(); }, 60));
  EXPECT_GE(web->pageSize().height, 4000);
}

}  // namespace web_view_pictures_test
