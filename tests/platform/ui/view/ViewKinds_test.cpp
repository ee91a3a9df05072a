/*
 * Checks that view contents reach pixels, that an image view shows the right image for its state
 * and over time, and that views survive keyed archiving. Drawing tests render a view's layer tree
 * into an image context with `pixel` and compare the packed colour it reads, whose alpha sits in
 * the top byte, then red, green and blue. Archiving tests encode a tree, decode it, and compare
 * fields, subviews and shared references. The secure test also swaps one subview at encode time
 * through an archiver delegate, so the decoder meets a class it was not told to expect.
 */
#include <gtest/gtest.h>

#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/IndexSet.h"
#include "platform/foundation/threads/RunLoopDriver.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/controls/ImageView.h"

using namespace ui;

namespace {

// Makes a w by h image of one colour at scale 1, 4 by 4 unless sizes are given, by filling an
// image context and wrapping its bitmap.
Ref<gfx::Image> solid(const Ref<gfx::Color>& color, double w = 4, double h = 4) {
  auto ctx = gfx::Context::createForImage({w, h}, false, 1);
  ctx->setFillColor(color);
  ctx->fillRect({{0, 0}, {w, h}});
  return gfx::Image::imageWithCGImage(ctx->makeImage(), 1);
}

// Paints only the left half of its bounds red and has no background, so whatever lies behind its
// right half shows through; `draws` counts each call to drawRect so a test can tell a cached
// render from a redraw.
class Cross : public View {
  RT_CLASS(Cross, View)
 public:
  int draws = 0;
  void drawRect(gfx::Rect) override {
    ++draws;
    auto ctx = gfx::currentContext();
    ctx->setFillColor(gfx::Color::redColor());
    ctx->fillRect({{0, 0}, {bounds().size.width / 2, bounds().size.height}});
  }
};
RT_IMPLEMENT(Cross) {}

// Builds a context the size of the view's bounds at scale 1, so x and y are in points, and renders
// the view's layer with its sublayers into it.
uint32_t pixel(const Ref<View>& v, size_t x, size_t y) {
  auto ctx = gfx::Context::createForImage(v->bounds().size, false, 1);
  v->layer()->renderInContext(*ctx);
  return ctx->pixelAt(x, y);
}

}  // namespace

TEST(ViewKinds, BackgroundAndDrawRectReachThePixels) {
  auto root = rt::make<View>(gfx::RectMake(0, 0, 40, 20));
  root->setBackgroundColor(gfx::Color::blueColor());
  auto cross = rt::make<Cross>(gfx::RectMake(20, 0, 20, 20));
  root->addSubview(cross);
  cross->setNeedsDisplay();
  // The cross spans x 20 to 40 and paints x 20 to 30, so x 25 is red while x 5 and x 35 show the
  // root's blue.
  EXPECT_EQ(pixel(root, 5, 10), 0xFF0000FFu);   // background
  EXPECT_EQ(pixel(root, 25, 10), 0xFFFF0000u);  // the drawn half
  EXPECT_EQ(pixel(root, 35, 10), 0xFF0000FFu);  // undrawn half shows through
  int before = cross->draws;
  // A second render must reuse the cross's drawn contents, since nothing marked it as needing
  // display in between.
  pixel(root, 0, 0);
  EXPECT_EQ(cross->draws, before);  // cached until it needs display again
  // A hidden subview is left out of the render, so x 25 shows the root's blue again.
  cross->setHidden(true);
  EXPECT_EQ(pixel(root, 25, 10), 0xFF0000FFu);
}

TEST(ViewKinds, ImageViewShowsTheImageForItsState) {
  auto normal = solid(gfx::Color::redColor(), 10, 6), lit = solid(gfx::Color::greenColor());
  // With no frame given, the view takes the normal image's 10 by 6 size for its frame and
  // intrinsic size.
  auto iv = rt::make<ImageView>(normal, lit);
  EXPECT_EQ(iv->frame().size, gfx::SizeMake(10, 6));
  EXPECT_EQ(iv->intrinsicContentSize(), gfx::SizeMake(10, 6));
  EXPECT_FALSE(iv->isUserInteractionEnabled());
  EXPECT_EQ(iv->layer()->contents(), normal);
  iv->setHighlighted(true);
  EXPECT_EQ(iv->layer()->contents(), lit);
  EXPECT_EQ(pixel(iv, 5, 3), 0xFF00FF00u);
  iv->setContentMode(ViewContentMode::ScaleAspectFit);
  // Each content mode maps to a layer gravity; aspect fit becomes the resize-aspect gravity.
  EXPECT_EQ(iv->layer()->contentsGravity(), kCAGravityResizeAspect);
}

TEST(ViewKinds, ImageViewPlaysItsFramesOnTheRunLoop) {
  // The virtual clock lets `advance` fire the frame timer at chosen times; the inner scope ends
  // the image view's life before the clock is reset.
  fd::RunLoopDriver::useVirtualClock();
  {
    auto frames = std::vector<Ref<gfx::Image>>{solid(gfx::Color::redColor()), solid(gfx::Color::greenColor()),
                                               solid(gfx::Color::blueColor())};
    auto iv = rt::make<ImageView>(gfx::RectMake(0, 0, 4, 4));
    iv->setAnimationImages(frames);
    iv->setAnimationDuration(0.3);
    iv->setAnimationRepeatCount(2);
    iv->startAnimating();
    EXPECT_TRUE(iv->isAnimating());
    EXPECT_EQ(iv->layer()->contents(), frames[0]);
    // Three frames over 0.3 seconds gives 0.1 seconds each, so just past 0.1 the second frame
    // shows.
    fd::RunLoopDriver::advance(0.1 + 1e-3);
    EXPECT_EQ(iv->layer()->contents(), frames[1]);
    // Two passes take 0.6 seconds, and about 0.601 have passed by now, so playback has stopped and
    // the layer holds no image.
    fd::RunLoopDriver::advance(0.5);
    EXPECT_FALSE(iv->isAnimating());  // two passes done
    EXPECT_EQ(iv->layer()->contents(), nullptr);
  }
  fd::RunLoopDriver::reset();
}

TEST(ViewKinds, TemplateImagesTakeTheTint) {
  // In a template image only the shape counts, so a black square takes the tint colour, and taking
  // a new tint redraws it.
  auto mask = solid(gfx::Color::blackColor())->imageWithRenderingMode(gfx::ImageRenderingMode::AlwaysTemplate);
  auto iv = rt::make<ImageView>(mask);
  iv->setTintColor(gfx::Color::redColor());
  EXPECT_EQ(pixel(iv, 2, 2), 0xFFFF0000u);
  iv->setTintColor(gfx::Color::greenColor());
  EXPECT_EQ(pixel(iv, 2, 2), 0xFF00FF00u);
}

TEST(ViewKinds, ViewsSurviveKeyedArchiving) {
  auto root = rt::make<View>(gfx::RectMake(10, 20, 100, 50));
  root->setTag(7);
  root->setAlpha(0.5);
  root->setBackgroundColor(gfx::Color::redColor());
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  root->setUserInteractionEnabled(false);
  auto image = solid(gfx::Color::greenColor(), 3, 2);
  auto iv = rt::make<ImageView>(image);
  iv->setTag(8);
  iv->setHighlighted(true);
  root->addSubview(iv);
  auto data = fd::KeyedArchiver::archivedDataWithRootObject(root);
  ASSERT_TRUE(data);
  auto back = rt::as<View>(fd::KeyedUnarchiver::unarchiveObjectWithData(data));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->frame(), gfx::RectMake(10, 20, 100, 50));
  EXPECT_EQ(back->tag(), 7);
  EXPECT_EQ(back->alpha(), 0.5);
  EXPECT_TRUE(back->backgroundColor()->isEqual(gfx::Color::redColor()));
  EXPECT_EQ(back->autoresizingMask(), root->autoresizingMask());
  EXPECT_FALSE(back->isUserInteractionEnabled());
  ASSERT_EQ(back->subviews().size(), 1u);
  auto iv2 = rt::as<ImageView>(back->subviews()[0]);
  ASSERT_TRUE(iv2);
  EXPECT_EQ(iv2->tag(), 8);
  EXPECT_TRUE(iv2->isHighlighted());
  ASSERT_TRUE(iv2->image());
  EXPECT_EQ(iv2->image()->size(), gfx::SizeMake(3, 2));
}

namespace {

// A view that keeps what it belongs to (here the array holding the view it is inside).
class OwnedView : public View {
  RT_CLASS(OwnedView, View)
 public:
  // Encoded and decoded under the key "owner", so a decoded view can refer back to an object that
  // holds it.
  rt::Id owner;
  void encodeWithCoder(fd::KeyedArchiver& coder) const override {
    View::encodeWithCoder(coder);
    coder.encodeObject(owner, rt::String("owner"));
  }
  bool initWithCoder(fd::KeyedUnarchiver& coder) override {
    if (!View::initWithCoder(coder)) return false;
    owner = coder.decodeObjectForKey(rt::String("owner"));
    return true;
  }
};
// Declares the class as conforming to NSCoding.
RT_IMPLEMENT(OwnedView) { c.protocol("NSCoding"); }

}  // namespace

// A container view with two subviews, one holding the array that holds the container: the
// container adds each subview it decodes, and gets both.
TEST(ViewKinds, AContainerWhoseSubviewHoldsTheRootArrayKeepsItsSubviews) {
  auto container = rt::make<View>(gfx::RectMake(0, 0, 100, 100));
  auto plain = rt::make<View>(gfx::RectMake(0, 0, 10, 10));
  auto owned = rt::make<OwnedView>();
  owned->setTag(9);
  container->addSubview(plain);
  container->addSubview(owned);
  auto root = fd::Array::create({container});
  // Closes a loop: the array holds the container, the container holds this view, and this view
  // holds the array.
  owned->owner = root;
  auto data = fd::KeyedArchiver::archivedDataWithRootObject(root);
  ASSERT_TRUE(data);
  // Cleared once archived, so the original array and view no longer refer to each other.
  owned->owner = nullptr;
  auto back = rt::as<fd::Array>(fd::KeyedUnarchiver::unarchiveObjectWithData(data));
  ASSERT_TRUE(back);
  auto readContainer = rt::as<View>(back->firstObject());
  ASSERT_TRUE(readContainer);
  ASSERT_EQ(readContainer->subviews().size(), 2u);
  auto readOwned = rt::as<OwnedView>(readContainer->subviews()[1]);
  ASSERT_TRUE(readOwned);
  EXPECT_EQ(readOwned->tag(), 9);
  // The decoded owner must be the very array the unarchiver returned, not a second copy of it.
  EXPECT_EQ(readOwned->owner, rt::Id(back));
  readOwned->owner = nullptr;
}

namespace {

// Archives the view as a crafted archive would hold it: with `stand` in place of its subview.
class SubviewStandIn : public fd::KeyedArchiverDelegate {
 public:
  SubviewStandIn(Ref<View> subview, rt::Id stand) : subview_(std::move(subview)), stand_(std::move(stand)) {}
  // Gives the archiver `stand` wherever it would encode the chosen subview, and every other object
  // unchanged.
  rt::Id willEncodeObject(fd::KeyedArchiver&, const rt::Id& object) override { return object == subview_ ? stand_ : object; }

 private:
  Ref<View> subview_;
  rt::Id stand_;
};

}  // namespace

TEST(ViewKinds, AnImageViewDecodesSecurelyByItsOwnClassAndItsSubviewsOnlyAsViews) {
  auto root = rt::make<ImageView>(solid(gfx::Color::greenColor(), 3, 2));
  root->setBackgroundColor(gfx::Color::redColor());
  auto sub = rt::make<ImageView>(solid(gfx::Color::blueColor(), 2, 2));
  root->addSubview(sub);
  Ref<fd::Error> error;
  // Passing true asks for secure coding; `error` receives the reason if archiving fails.
  auto data = fd::KeyedArchiver::archivedDataWithRootObject(root, true, &error);
  ASSERT_TRUE(data);
  // Only ImageView is named as allowed, yet its subviews decode, being views.
  auto back = rt::as<ImageView>(fd::KeyedUnarchiver::unarchivedObjectOfClass(ImageView::classObject(), data, &error));
  ASSERT_TRUE(back) << (error ? error->description().utf8() : "");
  EXPECT_EQ(back->image()->size(), gfx::SizeMake(3, 2));
  EXPECT_TRUE(back->backgroundColor()->isEqual(gfx::Color::redColor()));
  ASSERT_EQ(back->subviews().size(), 1u);
  EXPECT_EQ(rt::as<ImageView>(back->subviews()[0])->image()->size(), gfx::SizeMake(2, 2));

  // An index set where the subviews are: named by no decode on its way, it refuses the whole.
  auto archiver = rt::make<fd::KeyedArchiver>(true);
  // Puts an index set holding index 3 where the subview would be encoded.
  auto standIn = std::make_shared<SubviewStandIn>(sub, fd::IndexSet::indexSetWithIndex(3));
  archiver->setDelegate(standIn);
  archiver->encodeObject(root, "root");
  archiver->finishEncoding();
  error = nullptr;
  // Secure decoding refuses the whole archive, not just the one subview, and the error names the
  // class it met.
  EXPECT_FALSE(fd::KeyedUnarchiver::unarchivedObjectOfClass(ImageView::classObject(), archiver->encodedData(), &error));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->description().contains("NSIndexSet")) << error->description().utf8();
}
