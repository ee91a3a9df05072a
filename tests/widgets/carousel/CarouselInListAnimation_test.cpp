// A carousel at the head of a list that runs an animation (a refresh header closing) while the
// carousel takes new pictures, resizes or wraps around: every frame of the animation shows a
// picture across the carousel, never its bare background. Frames 40 ms apart.
#include <cstdlib>
#include <functional>
#include <string>

#include "CarouselFixture.h"
#include "platform/ui/host/Host.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/view/Screen.h"
#include "platform/ui/view/ViewAnimation.h"

using namespace widgets;
using widgets::testing::CarouselTest;
using widgets::testing::pictures;

namespace {

class CarouselInListAnimationTest : public CarouselTest {
 protected:
  /// A fresh list in the window with a carousel in its header.
  void build() {
    if (list) list->removeFromSuperview();
    list = rt::make<ui::TableView>(gfx::RectMake(0, 64, 375, 603), ui::TableViewStyle::Plain);
    auto header = rt::make<ui::View>(gfx::RectMake(0, 0, 375, 200));
    carousel = rt::make<WICycleScrollView>(gfx::RectMake(10, 10, 355, 180));
    header->addSubview(carousel);
    list->setTableHeaderView(header);
    window->addSubview(list);
    window->layoutIfNeeded();
  }

  /// Draws a frame and answers the share of a band across the middle of the carousel that is
  /// not its grey background.
  double pictureShare() {
    ui::HeadlessHost host(ui::Screen::mainScreen());
    Ref<ui::Window> w = window;
    host.setWindowSource([w] { return std::vector<Ref<ui::Window>>{w}; });
    host.renderFrame();
    gfx::Rect r = carousel->convertRectToView(carousel->bounds(), window.get());
    const double scale = ui::Screen::mainScreen()->scale();
    auto near = [](uint32_t p, int shift) { return std::abs(static_cast<int>((p >> shift) & 0xff) - 0xaa) <= 12; };
    size_t unlike = 0, all = 0;
    for (auto y = static_cast<size_t>((gfx::RectGetMidY(r) - 10) * scale); y < (gfx::RectGetMidY(r) + 10) * scale; ++y)
      for (auto x = static_cast<size_t>(r.origin.x * scale); x < gfx::RectGetMaxX(r) * scale; ++x, ++all) {
        uint32_t p = host.compositor().pixelAt(x, y);
        if (!(near(p, 16) && near(p, 8) && near(p, 0))) ++unlike;
      }
    return all ? static_cast<double>(unlike) / static_cast<double>(all) : 0;
  }

  Ref<ui::TableView> list;
  Ref<WICycleScrollView> carousel;
};

TEST_F(CarouselInListAnimationTest, EveryFrameOfTheListsAnimationShowsAPicture) {
  struct Case {
    const char* name;
    std::function<void()> before;  // outside the animation
    std::function<void()> inside;  // in the list's animation block
  };
  const Case cases[] = {
      {"new pictures laid out in the animation", nullptr,
       [this] {
         carousel->setImagesGroup(pictures(3));
         list->setContentInset({10, 0, 0, 0});
         list->layoutIfNeeded();
       }},
      {"pictures given before, laid out in the animation",
       [this] { carousel->setImagesGroup(pictures(4)); },
       [this] {
         list->setContentInset({10, 0, 0, 0});
         list->layoutIfNeeded();
       }},
      {"resized and given pictures in one animation", nullptr,
       [this] {
         carousel->setFrame(gfx::RectMake(10, 10, 300, 170));
         carousel->setImagesGroup(pictures(3));
         list->layoutIfNeeded();
       }},
      {"new pictures over old ones in the animation",
       [this] {
         carousel->setImagesGroup(pictures(5));
         window->layoutIfNeeded();
         carousel->mainView()->setContentOffset({355 * 252, 0});
       },
       [this] {
         carousel->setImagesGroup(pictures(2));
         list->layoutIfNeeded();
       }},
      {"the timer's wrap-around in the animation",
       [this] {
         carousel->setImagesGroup(pictures(3));
         window->layoutIfNeeded();
         carousel->mainView()->setContentOffset({355 * 299, 0});
       },
       [this] { carousel->automaticScroll(); }},
  };
  int shots = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    build();
    if (c.before) c.before();
    ui::ViewAnimation::animate(0.4, c.inside);
    for (int frame = 0; frame < 12; ++frame) {
      EXPECT_GT(pictureShare(), 0.95) << "frame " << frame << ": the carousel shows its background";
      if (std::getenv("KD_ARTIFACT_DIR")) shoot("carousel-in-list-animation-" + std::to_string(shots++));
      advance(0.04);
    }
    settle();
  }
}

}  // namespace
