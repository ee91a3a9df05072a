// A picture answer that never ends, from a server on 127.0.0.1: each download is refused at
// the answer limit, and the bytes it received are let go of once it has failed.
#include <httplib.h>

#include <atomic>
#include <string>

#include "image/web/WIWebImageManager.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/net/URLError.h"
#include "platform/foundation/net/URLRequest.h"
#include "tests/image/ImageTestFixture.h"
#include "tests/support/HeapInUse.h"

namespace imagetest {
namespace endless_answer {

class WIEndlessAnswerTest : public ImagePipelineTest {};

TEST_F(WIEndlessAnswerTest, EachDownloadFailsAtTheAnswerLimitAndKeepsNoneOfItsBytes) {
  auto manager = makeManager(makeCache("endless"));
  std::atomic<int> ended{0};
  scripted().route("/endless.jpg", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider(
        "image/jpeg",
        [block = std::string(256 << 10, '\x7f')](size_t, httplib::DataSink& sink) {
          return sink.write(block.data(), block.size());
        },
        [&](bool) { ++ended; });
  });
  const size_t before = testsupport::heapInUse();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Ref<fd::Error> error;
    bool done = false;
    manager->downloadImageWithURL(
        fd::URL::URLWithString(scripted().url("/endless.jpg?" + std::to_string(i))), 0, nullptr,
        [&](Ref<gfx::Image> image, Ref<fd::Error> e, image::WICacheType, bool finished, Ref<fd::URL>) {
          EXPECT_FALSE(image);
          if (!finished) return;
          error = e;
          done = true;
        });
    ASSERT_TRUE(pump([&] { return done; }, 60));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), fd::NSURLErrorDataLengthExceedsMaximum);
  }
  // Each held the answer limit once; none holds it now.
  EXPECT_TRUE(pump([&] { return ended.load() >= 3 && testsupport::heapInUse() < before + (16u << 20); }, 10))
      << "held " << (testsupport::heapInUse() - before) / (1 << 20) << " MiB after three refused answers of "
      << fd::kDefaultMaximumResponseDataLength / (1 << 20) << " MiB";
}

}  // namespace endless_answer
}  // namespace imagetest
