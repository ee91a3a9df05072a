/*
 * Renders layer trees into a pixel buffer and checks chosen pixels to test backgrounds and
 * stacking order, corner masks, transforms, group opacity, contents gravity, partial strokes,
 * shadows, PNG output, skipped static frames and partial redraws of changed frames. Each test runs
 * on a virtual clock that the fixture switches on in SetUp. TearDown commits the open transaction
 * and then resets the driver, so animation time moves only through explicit advance calls. Pixel
 * checks go through at(), which scales point coordinates to pixels. Incremental frames are judged
 * by differingFromAWholeRedraw, which draws the same tree afresh and counts pixels that differ.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "platform/foundation/threads/RunLoopDriver.h"
#include "platform/graphics/ImageContext.h"
#include "platform/foundation/values/ValueBox.h"
#include "platform/ui/layer/Animation.h"
#include "platform/ui/layer/Compositor.h"
#include "platform/ui/layer/DisplayLink.h"
#include "platform/ui/layer/ShapeLayer.h"
#include "platform/ui/layer/Transaction.h"

using namespace ui;

namespace {

// Packed ARGB with alpha in the top byte, as the alpha check (>> 24) and the red channel reads (>>
// 16) below rely on.
constexpr uint32_t kRed = 0xffff0000, kBlue = 0xff0000ff, kWhite = 0xffffffff;

// The colour reference is moved into the layer, so the caller's handle is left empty after the
// call.
Ref<Layer> colored(gfx::Rect frame, Ref<gfx::Color> color) {
  auto l = Layer::layer();
  l->setFrame(frame);
  l->setBackgroundColor(std::move(color));
  return l;
}

class CompositorTest : public ::testing::Test {
 protected:
  void SetUp() override { fd::RunLoopDriver::useVirtualClock(); }
  void TearDown() override {
    // Commits whatever the test left pending while the driver is still set up, and only then
    // resets it for the next test.
    Transaction::flush();
    fd::RunLoopDriver::reset();
  }
  // Pixel at a point (in points) of a 100x100 @2 frame.
  uint32_t at(const Compositor& c, double x, double y) {
    // The cast truncates, so at scale 2 the point (15, 15) reads pixel (30, 30) and the point
    // (11.7, 0) reads pixel (23, 0).
    return c.pixelAt(static_cast<size_t>(x * c.scale()), static_cast<size_t>(y * c.scale()));
  }
  // Pixels of the frame that differ from a fresh frame of `root` drawn whole, beyond the step
  // by which clipped drawing may round an antialiased edge.
  static int differingFromAWholeRedraw(const Compositor& frame, Layer& root) {
    // A new compositor with no previous frame has to draw every pixel, so its output serves as the
    // reference for the incremental frame.
    Compositor fresh(frame.size(), frame.scale());
    fresh.render(root);
    int differing = 0;
    for (size_t y = 0; y < frame.pixelHeight(); ++y)
      for (size_t x = 0; x < frame.pixelWidth(); ++x)
        for (int shift = 0; shift < 32; shift += 8) {
          int a = static_cast<int>((frame.pixelAt(x, y) >> shift) & 0xFF);
          int b = static_cast<int>((fresh.pixelAt(x, y) >> shift) & 0xFF);
          if (std::abs(a - b) > 2) {
            ++differing;
            break;
          }
        }
    return differing;
  }
};

}  // namespace

TEST_F(CompositorTest, BackgroundsAndOrder) {
  Compositor c({100, 100}, 2);
  EXPECT_EQ(c.pixelWidth(), 200u);
  auto root = colored(gfx::RectMake(0, 0, 100, 100), gfx::Color::whiteColor());
  root->addSublayer(colored(gfx::RectMake(10, 10, 40, 40), gfx::Color::redColor()));
  root->addSublayer(colored(gfx::RectMake(30, 30, 40, 40), gfx::Color::blueColor()));
  // The red layer spans 10..50 and the blue layer spans 30..70, so the point (35, 35) lies where
  // the two overlap.
  c.render(*root);
  EXPECT_EQ(at(c, 5, 5), kWhite);
  EXPECT_EQ(at(c, 15, 15), kRed);
  EXPECT_EQ(at(c, 35, 35), kBlue);  // later sublayer on top
  // A higher zPosition lifts red above blue even though red comes first among the sublayers.
  root->sublayers()[0]->setZPosition(1);
  c.render(*root);
  EXPECT_EQ(at(c, 35, 35), kRed);
}

TEST_F(CompositorTest, RoundedCornersAreTransparentWhenMasked) {
  Compositor c({100, 100}, 2);
  // The root has no background, so any pixel that no layer covers keeps an alpha of zero.
  auto root = Layer::layer();
  root->setFrame(gfx::RectMake(0, 0, 100, 100));
  auto card = colored(gfx::RectMake(10, 10, 80, 80), gfx::Color::redColor());
  card->setCornerRadius(20);
  auto child = colored(gfx::RectMake(0, 0, 80, 80), gfx::Color::blueColor());
  card->addSublayer(child);
  root->addSublayer(card);
  c.render(*root);
  // Without masksToBounds the corner radius does not clip the sublayers, and the square blue child
  // fills the rounded corner.
  EXPECT_EQ(at(c, 11, 11), kBlue);  // unmasked child covers the corner
  card->setMasksToBounds(true);
  c.render(*root);
  // At scale 2, pixel (22, 22) is the point (11, 11). The corner arc is centred at (30, 30) with
  // radius 20, and that point lies about 26.9 from the centre, so it is cut away.
  EXPECT_EQ(c.pixelAt(22, 22) >> 24, 0u);  // corner outside the arc
  EXPECT_EQ(at(c, 50, 50), kBlue);
  // The point (50, 11) sits on the top edge between the two arcs, which span 10..30 and 70..90, so
  // it is not clipped.
  EXPECT_EQ(at(c, 50, 11), kBlue);  // straight edge keeps its pixels
}

TEST_F(CompositorTest, TransformedLayerLandsInItsPlace) {
  Compositor c({100, 100}, 2);
  auto root = colored(gfx::RectMake(0, 0, 100, 100), gfx::Color::whiteColor());
  auto bar = colored(gfx::RectMake(40, 10, 20, 80), gfx::Color::redColor());  // vertical bar
  root->addSublayer(bar);
  // The rotation turns the bar about its centre (50, 50), so the bar now spans x 10..90 and y
  // 40..60. That puts (15, 50) inside it and (50, 15) outside.
  bar->setTransform(gfx::Transform3DMakeRotation(M_PI / 2, 0, 0, 1));  // horizontal around (50, 50)
  c.render(*root);
  EXPECT_EQ(at(c, 15, 50), kRed);
  EXPECT_EQ(at(c, 50, 15), kWhite);
  // The translation replaces the rotation rather than adding to it, so the bar spans x 70..90 and
  // its old place at (50, 50) turns white.
  bar->setTransform(gfx::Transform3DMakeTranslation(30, 0, 0));
  c.render(*root);
  EXPECT_EQ(at(c, 85, 50), kRed);
  EXPECT_EQ(at(c, 50, 50), kWhite);
  // Perspective tilt keeps the centre and narrows nothing to zero.
  auto t = gfx::Transform3DIdentity;
  // Setting m34 to -1/500 adds perspective with the eye 500 points away. A 45° turn about the y
  // axis then leaves the centre in place.
  t.m34 = -1.0 / 500;
  bar->setTransform(gfx::Transform3DRotate(t, M_PI / 4, 0, 1, 0));
  c.render(*root);
  EXPECT_EQ(at(c, 50, 50), kRed);
}

TEST_F(CompositorTest, OpacityBorderAndMask) {
  // The scale is 1, so the pixelAt calls below read point coordinates directly.
  Compositor c({100, 100}, 1);
  auto root = colored(gfx::RectMake(0, 0, 100, 100), gfx::Color::whiteColor());
  auto half = colored(gfx::RectMake(0, 0, 50, 50), gfx::Color::blackColor());
  // Black at half opacity over white gives about 128 in each colour channel.
  half->setOpacity(0.5);
  auto bordered = colored(gfx::RectMake(50, 50, 50, 50), gfx::Color::whiteColor());
  bordered->setBorderWidth(4);
  bordered->setBorderColor(gfx::Color::blueColor());
  auto masked = colored(gfx::RectMake(50, 0, 50, 50), gfx::Color::redColor());
  auto mask = colored(gfx::RectMake(0, 0, 25, 50), gfx::Color::blackColor());
  // The mask is placed in the masked layer's own coordinates, so only its left 25 points, x 50..75
  // on screen, keep their red.
  masked->setMask(mask);
  root->addSublayer(half);
  root->addSublayer(bordered);
  root->addSublayer(masked);
  c.render(*root);
  uint32_t grey = c.pixelAt(10, 10);
  EXPECT_NEAR(static_cast<int>((grey >> 16) & 0xff), 128, 2);
  // The border is drawn inside the bounds, so x 51 falls within the 4-point band that starts at
  // 50, while (75, 75) shows the white interior.
  EXPECT_EQ(c.pixelAt(51, 75), kBlue);
  EXPECT_EQ(c.pixelAt(75, 75), kWhite);
  EXPECT_EQ(c.pixelAt(60, 25), kRed);
  EXPECT_EQ(c.pixelAt(90, 25), kWhite);  // masked away
}

TEST_F(CompositorTest, ATranslucentLayerShowsAllItHoldsBeyondItsBounds) {
  // The group a translucent layer draws into covers its sublayers and their shadows too.
  Compositor c({100, 100}, 2);
  auto root = colored(gfx::RectMake(0, 0, 100, 100), gfx::Color::whiteColor());
  auto faded = colored(gfx::RectMake(10, 10, 20, 20), gfx::Color::blackColor());
  faded->setOpacity(0.5);
  auto child = colored(gfx::RectMake(30, 30, 30, 30), gfx::Color::blueColor());  // outside its parent
  child->setShadowColor(gfx::Color::blackColor());
  child->setShadowOffset({20, 0});
  child->setShadowRadius(0);
  child->setShadowOpacity(1);
  faded->addSublayer(child);
  root->addSublayer(faded);
  c.render(*root);
  auto channel = [](uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xff); };
  uint32_t grey = at(c, 15, 15), blue = at(c, 45, 45), shadow = at(c, 85, 45);
  // Red over the halved black and halved blue both come out near 128, while blue stays 255 over
  // white, since both the blue layer and the white background give it full blue.
  EXPECT_NEAR(channel(grey, 16), 128, 2);
  EXPECT_NEAR(channel(blue, 16), 128, 2);  // half blue over white
  EXPECT_EQ(channel(blue, 0), 255);
  EXPECT_NEAR(channel(shadow, 16), 128, 2);  // the shadow beyond the child, halved too
  EXPECT_NEAR(channel(shadow, 0), 128, 2);
  EXPECT_EQ(at(c, 95, 95), kWhite);
}

TEST_F(CompositorTest, ContentsFollowGravityAndRect) {
  // A 2x1 image: left half red, right half blue.
  auto ctx = gfx::Context::createForImage({2, 1}, false, 1);
  ctx->setRGBFillColor(1, 0, 0, 1);
  ctx->fillRect(gfx::RectMake(0, 0, 1, 1));
  ctx->setRGBFillColor(0, 0, 1, 1);
  ctx->fillRect(gfx::RectMake(1, 0, 1, 1));
  auto image = ctx->makeImage();
  Compositor c({100, 100}, 1);
  auto root = colored(gfx::RectMake(0, 0, 100, 100), gfx::Color::whiteColor());
  auto l = Layer::layer();
  l->setFrame(gfx::RectMake(0, 0, 100, 100));
  l->setContents(image);
  // Nearest-neighbour magnification keeps the two halves hard-edged rather than blending them
  // across the layer, so single pixels compare exactly.
  l->setMagnificationFilter(kCAFilterNearest);
  root->addSublayer(l);
  c.render(*root);
  // The default gravity stretches the image over the whole 100x100 layer, so the left half is red
  // at every height, y 90 included.
  EXPECT_EQ(c.pixelAt(10, 90), kRed);  // resize fills the bounds
  EXPECT_EQ(c.pixelAt(90, 10), kBlue);
  // Aspect fit places the 2:1 image at 100x50, centred at y 25..75, and leaves white above and
  // below it.
  l->setContentsGravity(kCAGravityResizeAspect);
  c.render(*root);
  EXPECT_EQ(c.pixelAt(10, 10), kWhite);  // letterboxed: 100x50 in the middle
  EXPECT_EQ(c.pixelAt(10, 50), kRed);
  l->setContentsGravity(kCAGravityResize);
  // contentsRect is in unit coordinates, so (0.5, 0, 0.5, 1) takes the image's right half and
  // stretches it over the whole layer.
  l->setContentsRect(gfx::RectMake(0.5, 0, 0.5, 1));  // right half only
  c.render(*root);
  EXPECT_EQ(c.pixelAt(10, 50), kBlue);
}

TEST_F(CompositorTest, StaticFramesAreSkippedUntilSomethingChanges) {
  Compositor c({50, 50}, 1);
  auto root = colored(gfx::RectMake(0, 0, 50, 50), gfx::Color::whiteColor());
  auto child = colored(gfx::RectMake(0, 0, 10, 10), gfx::Color::redColor());
  root->addSublayer(child);
  // render returns whether it drew anything. The second call finds no change, so framesDrawn
  // counts only the first.
  EXPECT_TRUE(c.render(*root));
  EXPECT_FALSE(c.render(*root));
  EXPECT_EQ(c.framesDrawn(), 1u);
  // A property change on any layer in the tree is enough to make the next render draw again.
  child->setBackgroundColor(gfx::Color::blueColor());
  EXPECT_TRUE(c.render(*root));
  EXPECT_EQ(c.pixelAt(5, 5), kBlue);
}

TEST_F(CompositorTest, ShapeLayerFillsAndStrokesPartially) {
  Compositor c({100, 100}, 1);
  auto root = colored(gfx::RectMake(0, 0, 100, 100), gfx::Color::whiteColor());
  auto shape = ShapeLayer::layer();
  shape->setFrame(gfx::RectMake(0, 0, 100, 100));
  auto path = gfx::MutablePath::create();
  path->moveToPoint(0, 50);
  path->addLineToPoint(100, 50);
  shape->setPath(path);
  // With no fill, only the 6-point stroke along the line at y 50 draws.
  shape->setFillColor(nullptr);
  shape->setStrokeColor(gfx::Color::redColor());
  shape->setLineWidth(6);
  // strokeEnd 0.5 draws the first half of the path's length, x 0..50, and later strokeStart 0.5
  // with strokeEnd 1 draws only x 50..100.
  shape->setStrokeEnd(0.5);
  root->addSublayer(shape);
  c.render(*root);
  EXPECT_EQ(c.pixelAt(25, 50), kRed);
  EXPECT_EQ(c.pixelAt(75, 50), kWhite);
  shape->setStrokeStart(0.5);
  shape->setStrokeEnd(1);
  c.render(*root);
  EXPECT_EQ(c.pixelAt(25, 50), kWhite);
  EXPECT_EQ(c.pixelAt(75, 50), kRed);
}

TEST_F(CompositorTest, RenderInContextDrawsTheTreeAtTheContextsOrigin) {
  // The layer's frame sits at (200, 200), but renderInContext draws it at the context's origin, so
  // it fills the 20x20 image.
  auto l = colored(gfx::RectMake(200, 200, 20, 20), gfx::Color::redColor());
  l->addSublayer(colored(gfx::RectMake(10, 0, 10, 20), gfx::Color::blueColor()));
  gfx::beginImageContextWithOptions({20, 20}, false, 2);
  l->renderInContext(*gfx::currentContext());
  auto image = gfx::imageFromCurrentImageContext();
  gfx::endImageContext();
  ASSERT_TRUE(image);
  auto bitmap = image->CGImage();
  EXPECT_EQ(bitmap->width(), 40u);
  // At scale 2 the red layer covers pixel x 0..19 and the blue sublayer covers x 20..39. Masking
  // with 0xffffff compares RGB only, and (35, 5) falls in the blue part.
  EXPECT_EQ(bitmap->pixel(5, 5) & 0xffffff, bitmap->pixel(5, 30) & 0xffffff);
  EXPECT_NE(bitmap->pixel(5, 5), bitmap->pixel(35, 5));
}

TEST_F(CompositorTest, WritesPng) {
  Compositor c({10, 10}, 2);
  auto root = colored(gfx::RectMake(0, 0, 10, 10), gfx::Color::redColor());
  c.render(*root);
  auto dir = std::filesystem::temp_directory_path() / "uia_compositor_png";
  std::filesystem::create_directories(dir);
  auto file = dir / "frame.png";
  ASSERT_TRUE(c.writePNG(rt::String(file.string().c_str())));
  EXPECT_GT(std::filesystem::file_size(file), 0u);
  // writePNG reports failure by returning false when the directory does not exist, rather than
  // throwing.
  EXPECT_FALSE(c.writePNG("/nonexistent-dir/frame.png"));
  std::filesystem::remove_all(dir);
}

TEST_F(CompositorTest, ShadowFallsAtItsOffset) {
  Compositor c({100, 100}, 1);
  auto root = colored(gfx::RectMake(0, 0, 100, 100), gfx::Color::whiteColor());
  auto card = colored(gfx::RectMake(10, 10, 40, 40), gfx::Color::whiteColor());
  card->setShadowColor(gfx::Color::blackColor());
  card->setShadowOffset({20, 20});
  // A shadow radius of 0 gives a hard edge, so the shadow covers exactly 30..70 and (60, 60),
  // outside the card, is opaque black.
  card->setShadowRadius(0);
  card->setShadowOpacity(1);
  root->addSublayer(card);
  c.render(*root);
  EXPECT_EQ(c.pixelAt(60, 60), 0xff000000u);  // shadow beyond the card
  EXPECT_EQ(c.pixelAt(20, 20), kWhite);      // the card covers its own shadow
  EXPECT_EQ(c.pixelAt(80, 20), kWhite);
}

TEST_F(CompositorTest, ChangedFramesDrawOnlyTheDamageAndMatchAFullRedraw) {
  // Each property change then applies at the next render instead of starting an implicit
  // animation, so every step's damage is known at once.
  Transaction::setDisableActions(true);  // changes land at once; no implicit animations
  auto root = colored(gfx::RectMake(0, 0, 100, 100), gfx::Color::whiteColor());
  std::vector<Ref<Layer>> cells;
  for (int i = 0; i < 16; ++i) {
    // The cells form a 4x4 grid of 20-point squares, one to each 25-point slot, each inset by 2.
    // Every third index gets rounded corners, and indices 0, 5, 10 and 15 get blurred shadows.
    auto cell = colored(gfx::RectMake((i % 4) * 25 + 2, (i / 4) * 25 + 2, 20, 20),
                        gfx::Color::colorWithRed(i / 16.0, 0.5, 1 - i / 16.0, 1));
    cell->setCornerRadius(i % 3 == 0 ? 6 : 0);
    if (i % 5 == 0) {
      cell->setShadowOpacity(0.5);
      cell->setShadowColor(gfx::Color::blackColor());
      cell->setShadowOffset({2, 3});
      cell->setShadowRadius(2);
    }
    cell->addSublayer(colored(gfx::RectMake(4, 4, 8, 8), gfx::Color::redColor()));
    root->addSublayer(cell);
    cells.push_back(cell);
  }
  auto shape = ShapeLayer::layer();
  // The frame has zero size, but the ellipse and its stroke reach 20 points up and to the left of
  // the layer's origin. The damage therefore has to come from the drawn path, not from the bounds.
  shape->setFrame(gfx::RectMake(60, 60, 0, 0));  // the path reaches far beyond the bounds
  auto path = gfx::MutablePath::create();
  path->addEllipseInRect(gfx::RectMake(-20, -20, 30, 30));
  shape->setPath(path);
  shape->setStrokeColor(gfx::Color::blackColor());
  shape->setLineWidth(3);
  root->addSublayer(shape);

  Compositor incremental({100, 100}, 2);
  incremental.render(*root);
  struct Step {
    const char* name;
    std::function<void()> change;
    // An upper bound on how much gets redrawn, as a share of the frame's pixel count.
    double maxDrawnFraction;  // of the frame's pixels
  };
  const Step steps[] = {
      {"recolour one cell", [&] { cells[5]->setBackgroundColor(gfx::Color::greenColor()); }, 0.1},
      {"move a cell", [&] { cells[6]->setPosition({80, 12}); }, 0.3},
      {"hide a cell with a shadow", [&] { cells[10]->setHidden(true); }, 0.1},
      {"move a sublayer out of its cell", [&] { cells[1]->sublayers()[0]->setPosition({-10, 30}); }, 0.2},
      {"remove a cell", [&] { cells[3]->removeFromSuperlayer(); }, 0.1},
      {"add a cell", [&] { root->addSublayer(colored(gfx::RectMake(40, 40, 10, 10), gfx::Color::blackColor())); }, 0.1},
      {"move a cell to another parent", [&] { cells[0]->addSublayer(cells[15]); }, 0.6},
      // Stroked paths count their widest possible miter joins.
      {"move the shape", [&] { shape->setPosition({70, 65}); }, 0.6},
      {"rotate a cell", [&] { cells[12]->setAffineTransform(gfx::AffineTransformMakeRotation(0.5)); }, 0.2},
      // A loupe or snapshot draws the tree into a picture of its own, shifted and enlarged:
      // that must not change what the next frame believes is on the screen.
      {"capture the tree elsewhere, then recolour a cell",
       [&] {
         gfx::beginImageContextWithOptions({60, 40}, false, 2);
         auto ctx = gfx::currentContext();
         // The capture context is shifted and scaled 1.5x, a transform unlike the compositor's.
         ctx->translateCTM(-30, -45);
         ctx->scaleCTM(1.5, 1.5);
         root->renderInContext(*ctx);
         gfx::endImageContext();
         cells[9]->setBackgroundColor(gfx::Color::yellowColor());
       },
       0.1},
      {"move a cell after another capture", [&] {
         gfx::beginImageContextWithOptions({30, 30}, false, 1);
         root->renderInContext(*gfx::currentContext());
         gfx::endImageContext();
         cells[2]->setPosition({40, 90});
       },
       0.6},
  };
  // A 100x100 frame at scale 2 has 40,000 pixels. A limit of 0.1 allows 4,000 of them, about a
  // 63x63-pixel square.
  double framePixels = 200.0 * 200.0;
  for (const auto& step : steps) {
    step.change();
    ASSERT_TRUE(incremental.render(*root)) << step.name;
    gfx::Rect drawn = incremental.lastDrawnArea();
    // Comparing the drawn area with a pixel count assumes lastDrawnArea is measured in pixels.
    EXPECT_LE(drawn.size.width * drawn.size.height, step.maxDrawnFraction * framePixels) << step.name;
    // Besides staying within the bound, each step's frame must match a full redraw within the
    // tolerance of the helper.
    EXPECT_EQ(differingFromAWholeRedraw(incremental, *root), 0) << step.name;
  }
  // Restores implicit actions for the tests that run after this one.
  Transaction::setDisableActions(false);
}

// A sheet slides down the frame by an animation while a layer on it changes between the
// animation's ticks (a pressed button springing on its own display link): the frames drawn for
// the button's sake draw the sheet where it has moved to by then, so they must also clear where
// it was. When the slide has ended, the frame is what a whole redraw draws.
TEST_F(CompositorTest, FramesDrawnBetweenTheTicksOfAnAnimationLeaveNoTraceOfIt) {
  Transaction::setDisableActions(true);
  auto root = colored(gfx::RectMake(0, 0, 100, 100), gfx::Color::whiteColor());
  auto sheet = colored(gfx::RectMake(0, 0, 100, 20), gfx::Color::darkGrayColor());
  auto button = colored(gfx::RectMake(4, 4, 12, 12), gfx::Color::redColor());
  sheet->addSublayer(button);
  root->addSublayer(sheet);
  Compositor frame({100, 100}, 2);
  frame.render(*root);
  // An explicit animation of position from y 10 down to y 90 over 0.5 s.
  auto slide = BasicAnimation::animationWithKeyPath("position");
  slide->setFromValue(fd::ValueBox::valueWith(gfx::Point{50, 10}));
  slide->setToValue(fd::ValueBox::valueWith(gfx::Point{50, 90}));
  slide->setDuration(0.5);
  // The model value is set to the end point, so the sheet stays at y 90 once the animation is
  // removed.
  sheet->setPosition({50, 90});
  sheet->addAnimation(slide, "slide");
  // Half a tick at a time: every other frame comes between two ticks, for the button alone.
  for (int i = 0; i < 70; ++i) {
    // Each step advances half a refresh period. At the 60 Hz the display link tests expect, 70
    // steps cover about 0.58 s, which is past the 0.5 s slide.
    fd::RunLoopDriver::advance(0.5 / DisplayLink::kRefreshRate);
    // The colour alternates every step, so each render, including those between ticks, has
    // something to draw.
    button->setBackgroundColor(i % 2 ? gfx::Color::redColor() : gfx::Color::orangeColor());
    frame.render(*root);
  }
  ASSERT_FALSE(sheet->hasAnimations()) << "the slide has ended";
  // One more frame after the slide has ended, so the comparison covers the state with no animation
  // at all.
  frame.render(*root);
  EXPECT_EQ(differingFromAWholeRedraw(frame, *root), 0);
  Transaction::setDisableActions(false);
}
