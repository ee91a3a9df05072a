// Loads cancelled while their downloads wait to decode, through both pipelines: they leave the
// decode gate's line without decoding, then or later, and a picture asked for next is decoded
// with no cancelled one ahead of it.
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "image/web/ImageView+WebCache.h"
#include "image/web2/DRImageCache.h"
#include "image/web2/DRWebImageManager.h"
#include "image/web2/ImageView+DRWebImage.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/threads/OperationQueue.h"
#include "platform/graphics/DecodeGate.h"
#include "platform/ui/controls/ImageView.h"
#include "tests/image/ImageTestFixture.h"
#include "tests/image/ProgressiveJpeg.h"
#include "tests/support/ImageFileBuilders.h"

namespace imagetest {
namespace cancelled_loads {

using namespace image;

testsupport::Reply jpegReply(const std::string& bytes) {
  testsupport::Reply reply;
  reply.contentType = "image/jpeg";
  reply.body = bytes;
  return reply;
}

// A decode on a thread of its own that fills the process's gate (one larger than its bound
// runs alone) until let go, so that every other decode waits its turn meanwhile.
class GateFilled {
 public:
  GateFilled() {
    thread_ = std::thread([this] {
      auto turn = gfx::DecodeGate::shared().enter(gfx::DecodeGate::shared().bytesAtOnce() + 1);
      entered_.set_value();
      leave_.get_future().wait();
    });
    entered_.get_future().wait();
  }
  ~GateFilled() {
    letGo();
    thread_.join();
  }
  void letGo() {
    if (!left_) leave_.set_value();
    left_ = true;
  }

 private:
  std::promise<void> entered_, leave_;
  bool left_ = false;
  std::thread thread_;
};

class CancelledLoadsTest : public ImagePipelineTest {};

TEST_F(CancelledLoadsTest, LoadsCancelledWhileWaitingToDecodeNeverDecodeAndDoNotHoldUpTheNext) {
  auto& server = scripted();
  constexpr int kGallery = 8;
  server.route("/gallery.jpg", jpegReply(progressiveJPEG(1600, 1200)));
  const auto next = testsupport::writeJpeg(64, 48, false, 90, [](uint32_t x, uint32_t y) { return x * 4 << 16 | y * 5; });
  server.route("/next.jpg", jpegReply(std::string(next.begin(), next.end())));
  WIWebImageManager::sharedManager()->setImageCache(makeCache("cancelled"));
  WIWebImageManager::sharedManager()->setImageDownloader(WIWebImageDownloader::create());
  auto drManager = DRWebImageManager::create(DRImageCache::create(fd::String(home + "/dr-cancelled")),
                                             fd::OperationQueue::create());
  struct Case {
    const char* name;
    std::function<void(const Ref<ui::ImageView>&, const std::string&, std::function<void(bool)>)> load;
    std::function<void(const Ref<ui::ImageView>&)> cancel;
  };
  const std::vector<Case> cases = {
      {"first pipeline",
       [](const Ref<ui::ImageView>& view, const std::string& url, std::function<void(bool)> arrived) {
         wi_setImageWithURL(*view, fd::URL::URLWithString(url), nullptr, 0, nullptr,
                            [arrived](Ref<gfx::Image> image, Ref<fd::Error>, WICacheType, rt::Id) {
                              arrived(bool(image));
                            });
       },
       [](const Ref<ui::ImageView>& view) { wi_cancelCurrentImageLoad(*view); }},
      {"second pipeline",
       [&](const Ref<ui::ImageView>& view, const std::string& url, std::function<void(bool)> arrived) {
         dr_setImageWithURL(view, fd::URL::URLWithString(url), nullptr, 0, drManager, nullptr, nullptr,
                            [arrived](const Ref<gfx::Image>& image, const Ref<fd::URL>&, DRWebImageFrom,
                                      DRWebImageStage stage, const Ref<fd::Error>&) {
                              if (stage != DRWebImageStage::Progress) arrived(bool(image));
                            });
       },
       [](const Ref<ui::ImageView>& view) { dr_cancelCurrentImageRequest(view); }},
  };
  gfx::DecodeGate& gate = gfx::DecodeGate::shared();
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = "?round=" + std::to_string(round++) + "&n=";
    auto filled = std::make_unique<GateFilled>();
    std::vector<Ref<ui::ImageView>> gallery;
    int galleryPictures = 0;
    for (int i = 0; i < kGallery; ++i) {
      gallery.push_back(rt::make<ui::ImageView>(gfx::Rect{{0, 0}, {400, 300}}));
      c.load(gallery.back(), server.url("/gallery.jpg" + tag + std::to_string(i)),
             [&](bool picture) { galleryPictures += picture; });
    }
    // Downloaded, and waiting to decode (those a pipeline queues behind a waiting decode
    // are in too, the files being small).
    ASSERT_TRUE(pump([&] { return gate.decodesWaiting() > 0; }));
    pump([] { return false; }, 1);
    const uint64_t turns = gate.turnsGiven();
    for (auto& view : gallery) c.cancel(view);
    // Out of the line at once, though the gate is still full.
    EXPECT_TRUE(pump([&] { return gate.decodesWaiting() == 0; }, 5)) << gate.decodesWaiting() << " still waiting";
    filled->letGo();
    filled.reset();
    // Nor do they decode once there is room, or come later.
    pump([] { return false; }, 1);
    EXPECT_EQ(gate.turnsGiven(), turns);
    EXPECT_EQ(galleryPictures, 0);
    // The next picture is decoded with none of them ahead of it.
    auto view = rt::make<ui::ImageView>(gfx::Rect{{0, 0}, {64, 48}});
    bool arrived = false, picture = false;
    c.load(view, server.url("/next.jpg" + tag), [&](bool made) { arrived = true, picture = made; });
    ASSERT_TRUE(pump([&] { return arrived; }));
    EXPECT_TRUE(picture);
    EXPECT_EQ(gate.decodesWaiting(), 0u);
  }
}

}  // namespace cancelled_loads
}  // namespace imagetest
