// A carousel at the head of a list that runs an animation (a refresh header closing) while the
// carousel takes new pictures, resizes or wraps around: every frame of the animation shows a
// picture across the carousel, never its bare background. Frames 40 ms apart.
#include <functional>
#include <string>

#include "CarouselFixture.h"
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

  /// The share of a band across the middle of the carousel that is not its grey background.
  double pictureShare(const Ref<gfx::BitmapImage>& shot) {
    gfx::Rect r = carousel->convertRectToView(carousel->bounds(), window.get());
    gfx::Rect band = gfx::RectMake(r.origin.x, gfx::RectGetMidY(r) - 10, r.size.width, 20);
    double scale = ui::Screen::mainScreen()->scale();
    double all = band.size.width * scale * band.size.height * scale;
    return inkIn(shot, band, 0xaaaaaa, 12) / all;
  }

  Ref<ui::TableView> list;
  Ref<WICycleScrollView> carousel;
};

TEST_F(CarouselInListAnimationTest, EveryFrameOfTheListsAnimationShowsAPicture) {
  struct Case {
    const char* name;
    std::function<void(CarouselInListAnimationTest&)> before;  // outside the animation
    std::function<void(CarouselInListAnimationTest&)> inside;  // in the list's animation block
  };
  const Case cases[] = {
      {"new pictures laid out in the animation", nullptr,
       [](auto& t) {
         t.carousel->setImagesGroup(pictures(3));
         t.list->setContentInset({10, 0, 0, 0});
         t.list->layoutIfNeeded();
       }},
      {"pictures given before, laid out in the animation",
       [](auto& t) { t.carousel->setImagesGroup(pictures(4)); },
       [](auto& t) {
         t.list->setContentInset({10, 0, 0, 0});
         t.list->layoutIfNeeded();
       }},
      {"resized and given pictures in one animation", nullptr,
       [](auto& t) {
         t.carousel->setFrame(gfx::RectMake(10, 10, 300, 170));
         t.carousel->setImagesGroup(pictures(3));
         t.list->layoutIfNeeded();
       }},
      {"new pictures over old ones in the animation",
       [](auto& t) {
         t.carousel->setImagesGroup(pictures(5));
         t.window->layoutIfNeeded();
         t.carousel->mainView()->setContentOffset({355 * 252, 0});
       },
       [](auto& t) {
         t.carousel->setImagesGroup(pictures(2));
         t.list->layoutIfNeeded();
       }},
      {"the timer's wrap-around in the animation",
       [](auto& t) {
         t.carousel->setImagesGroup(pictures(3));
         t.window->layoutIfNeeded();
         t.carousel->mainView()->setContentOffset({355 * 299, 0});
       },
       [](auto& t) { t.carousel->automaticScroll(); }},
  };
  int shots = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    build();
    if (c.before) c.before(*this);
    ui::ViewAnimation::animate(0.4, [&] { c.inside(*this); });
    for (int frame = 0; frame < 12; ++frame) {
      auto shot = shoot("carousel-in-list-animation-" + std::to_string(shots++));
      ASSERT_TRUE(shot);
      EXPECT_GT(pictureShare(shot), 0.95) << "frame " << frame << ": the carousel shows its background";
      advance(0.04);
    }
    settle();
  }
}

}  // namespace
