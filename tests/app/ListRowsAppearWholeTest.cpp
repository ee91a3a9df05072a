// The list screens whose rows arrive while their refresh header closes: every frame drawn
// from the moment the rows are loaded shows each row, and everything inside it, at its full
// size and in its place. Frames are drawn 40 ms apart on the virtual clock; with
// KD_ARTIFACT_DIR set each one is written out for a person to look at.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/screens/KDActivitListViewController.h"
#include "app/screens/KDscenicListViewController.h"
#include "platform/ui/lists/ListReloadHook.h"
#include "tests/app/TravelFixture.h"

namespace {

using fd::RunLoopDriver;

// Layers in `layer`'s tree whose drawn size or place is not yet their own, each named by its
// depth below the row.
void displacedLayers(const ui::Layer& layer, int depth, std::vector<std::string>& out) {
  auto shown = layer.presentationLayer();
  if (shown->bounds().size != layer.bounds().size || shown->position() != layer.position()) {
    out.push_back("depth " + std::to_string(depth) + ": drawn " + std::to_string(shown->bounds().size.width) + "x" +
                  std::to_string(shown->bounds().size.height) + ", is " + std::to_string(layer.bounds().size.width) +
                  "x" + std::to_string(layer.bounds().size.height));
  }
  for (auto& s : layer.sublayers()) displacedLayers(*s, depth + 1, out);
}

class ListRowsAppearWholeTest : public apptest::TravelTest {
 protected:
  // Shows `screen`, lets its header open and ask for the rows, waits (the virtual clock
  // still) for the rows to be loaded, then draws a burst of frames checking every row.
  void burstAfterRows(const Ref<ui::ViewController>& screen, ui::TableView* (*table)(ui::ViewController&),
                      const std::string& name) {
    int64_t loaded = -1;
    auto token = ui::ListReloadHook::shared().addObserver([&](ui::ScrollView&, int64_t count) { loaded = count; });
    auto nav = rt::make<app::QPNavigationController>(screen);
    window->setRootViewController(nav);
    window->layoutIfNeeded();
    // The answer comes in real time: each step waits a little for it before the clock moves on.
    for (int i = 0; i < 1500 && loaded < 0; ++i) {
      host.renderFrame();
      if (RunLoopDriver::runUntil([&] { return loaded >= 0; }, 0.05)) break;
      RunLoopDriver::advance(0.04);
    }
    ui::ListReloadHook::shared().removeObserver(token);
    ASSERT_GT(loaded, 0);
    ui::TableView& list = *table(*screen);
    for (int frame = 0; frame < 12; ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      host.renderFrame();
      if (frame == 0) {
        ASSERT_FALSE(list.visibleCells().empty());
      }
      for (auto& cell : list.visibleCells()) {
        std::vector<std::string> displaced;
        displacedLayers(*cell->layer(), 0, displaced);
        if (!displaced.empty()) {
          ADD_FAILURE() << "row " << list.indexPathForCell(cell.get())->row() << ", " << displaced.size()
                        << " layers displaced, the first at " << displaced[0];
        }
      }
      shoot(name + "-" + std::to_string(frame) + ".png");
      RunLoopDriver::advance(0.04);
    }
    settle();
  }
};

TEST_F(ListRowsAppearWholeTest, RowsAreWholeInEveryFrameFromTheirArrival) {
  startSampleService();
  struct Case {
    const char* name;
    std::function<Ref<ui::ViewController>()> make;
    ui::TableView* (*table)(ui::ViewController&);
  };
  auto travel = [](const char* trs, const char* title) {
    return [trs, title]() -> Ref<ui::ViewController> {
      auto channel = rt::make<app::KDAppchannelModel>();
      channel->trs_channel_id = trs;
      channel->title = title;
      auto list = rt::make<app::KDscenicListViewController>();
      list->setModel(channel);
      return list;
    };
  };
  auto travelTable = [](ui::ViewController& c) {
    return dynamic_cast<app::KDscenicListViewController&>(c).contentView().get();
  };
  const std::vector<Case> cases = {
      {"sights", travel("11616", "景点"), travelTable},
      {"food", travel("11617", "美食"), travelTable},
      {"activities", [] { return Ref<ui::ViewController>(rt::make<app::KDActivitListViewController>()); },
       [](ui::ViewController& c) { return dynamic_cast<app::KDActivitListViewController&>(c).contentView().get(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    burstAfterRows(c.make(), c.table, c.name);
    window->setRootViewController(nullptr);
    ui::Transaction::flush();
  }
}

}  // namespace
