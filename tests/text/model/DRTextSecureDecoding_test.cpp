// Each rich-text value, archived securely, is read back by a secure reader that names the
// value's class alone: what the value decodes of its own (colours, shadows, numbers, images,
// user info) comes with the names its own decoding gives.
#include <gtest/gtest.h>

#include "platform/foundation/Error.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Null.h"
#include "platform/foundation/values/Number.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Context.h"
#include "platform/typeset/AttributeNames.h"
#include "platform/typeset/AttributedString.h"
#include "platform/typeset/Font.h"
#include "platform/typeset/ParagraphStyle.h"
#include "platform/typeset/Shadow.h"
#include "text/model/DRTextArchiver.h"
#include "text/model/DRTextAttachment.h"
#include "text/model/DRTextAttribute.h"
#include "text/model/DRTextBackedString.h"
#include "text/model/DRTextBinding.h"
#include "text/model/DRTextBorder.h"
#include "text/model/DRTextDecoration.h"
#include "text/model/DRTextHighlight.h"
#include "text/model/DRTextRubyAnnotation.h"
#include "text/model/DRTextRunDelegate.h"
#include "text/model/DRTextShadow.h"
#include "tests/support/CraftedContainerArchives.h"
#include "tests/support/FlatChainArchives.h"

using namespace text;

namespace {

Ref<fd::Dictionary> userInfo() {
  return fd::Dictionary::create({{fd::box(rt::String("name")), fd::box(rt::String("禾岚"))},
                                 {fd::box(rt::String("count")), fd::Number::numberWithInt(3)},
                                 {fd::box(rt::String("list")), fd::Array::create({fd::Number::numberWithDouble(1.5)})}});
}

Ref<DRTextShadow> shadow() {
  auto s = DRTextShadow::shadowWithColor(gfx::Color::colorWithRed(0, 0, 1, 0.5), {1, 2}, 3);
  s->setSubShadow(DRTextShadow::shadowWithColor(gfx::Color::redColor(), {0, 1}, 1));
  return s;
}

Ref<gfx::Image> picture() {
  auto ctx = gfx::Context::createForImage({4, 3}, false, 1);
  ctx->setFillColor(gfx::Color::greenColor());
  ctx->fillRect({{0, 0}, {4, 3}});
  return gfx::Image::imageWithCGImage(ctx->makeImage(), 1);
}

Ref<fd::Data> archived(const rt::Id& object) {
  Ref<fd::Error> error;
  auto data = fd::KeyedArchiver::archivedDataWithRootObject(object, true, &error);
  EXPECT_TRUE(data) << (error ? error->description().utf8() : "");
  return data;
}

}  // namespace

TEST(DRTextSecureDecoding, EachValueIsReadByNamingItsOwnClass) {
  auto border = DRTextBorder::borderWithLineStyle(DRTextLineKindSingle, 2, gfx::Color::redColor());
  border->setFillColor(gfx::Color::greenColor());
  border->setShadow(shadow());
  auto attachment = DRTextAttachment::attachmentWithContent(picture());
  attachment->setUserInfo(userInfo());
  auto highlight = DRTextHighlight::highlightWithAttributes(nullptr);
  highlight->setColor(gfx::Color::redColor());
  highlight->setBorder(border);
  highlight->setUserInfo(userInfo());
  auto delegate = rt::make<DRTextRunDelegate>();
  delegate->setAscent(10);
  delegate->setWidth(12);
  delegate->setUserInfo(userInfo());
  auto ruby = rt::make<DRTextRubyAnnotation>();
  ruby->setTextBefore(u"かんじ");
  ruby->setSizeFactor(0.5);
  auto text = typeset::MutableAttributedString::create(u"禾岚 news");
  text->addAttribute(typeset::FontAttributeName, typeset::Font::systemFontOfSize(15), {0, 2});
  text->addAttribute(typeset::ForegroundColorAttributeName, gfx::Color::redColor(), {0, 7});
  auto style = typeset::MutableParagraphStyle::create();
  style->setLineSpacing(2);
  text->addAttribute(typeset::ParagraphStyleAttributeName, style->copy(), {3, 4});

  const rt::Id values[] = {shadow(),
                           DRTextDecoration::decorationWithStyle(DRTextLineKindDouble, fd::Number::numberWithInt(2),
                                                                 gfx::Color::blueColor()),
                           border,
                           attachment,
                           highlight,
                           DRTextBinding::bindingWithDeleteConfirm(true),
                           DRTextBackedString::stringWithString("☺"),
                           ruby,
                           delegate,
                           text->copy()};
  for (const rt::Id& value : values) {
    SCOPED_TRACE(value->className().utf8());
    auto data = archived(value);
    ASSERT_TRUE(data);
    Ref<fd::Error> error;
    rt::Id back = fd::KeyedUnarchiver::unarchivedObjectOfClass(value->getClass(), data, &error);
    ASSERT_TRUE(back) << (error ? error->description().utf8() : "");
    EXPECT_EQ(back->getClass(), value->getClass());
    // Whatever it holds came back: archived again, it is the same archive.
    auto again = archived(back);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isEqual(data.get()));
  }
}

TEST(DRTextSecureDecoding, EachDecodeIsHeldToTheClassesItNames) {
  // An attachment's user info is plain values; an attachment as a value inside it is not,
  // though the attachment itself is named by the caller (or by the rich-text reader).
  auto attachment = DRTextAttachment::attachmentWithContent(nullptr);
  attachment->setUserInfo(fd::Dictionary::create(
      {{fd::box(rt::String("inner")), DRTextAttachment::attachmentWithContent(nullptr)}}));
  auto data = archived(attachment);
  ASSERT_TRUE(data);
  Ref<fd::Error> error;
  EXPECT_FALSE(fd::KeyedUnarchiver::unarchivedObjectOfClass(DRTextAttachment::classObject(), data, &error));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->description().contains("DRTextAttachment") && error->description().contains("not allowed"))
      << error->description().utf8();
  EXPECT_FALSE(DRTextUnarchiver::unarchiveObjectWithData(data));
  // With plain values in its user info, the same attachment reads back, and so do a highlight
  // and a run delegate whose user infos hold a link and a null, as pasted text carries them.
  attachment->setUserInfo(userInfo());
  error = nullptr;
  EXPECT_TRUE(
      fd::KeyedUnarchiver::unarchivedObjectOfClass(DRTextAttachment::classObject(), archived(attachment), &error))
      << (error ? error->description().utf8() : "");
  auto linked = fd::Dictionary::create({{fd::box(rt::String("link")), fd::URL::URLWithString("https://example.org/a")},
                                        {fd::box(rt::String("none")), fd::Null::null()}});
  auto highlight = DRTextHighlight::highlightWithAttributes(nullptr);
  highlight->setUserInfo(linked);
  auto delegate = rt::make<DRTextRunDelegate>();
  delegate->setUserInfo(linked);
  for (const rt::Id& value : {rt::Id(highlight), rt::Id(delegate)}) {
    SCOPED_TRACE(value->className().utf8());
    auto data = archived(value);
    EXPECT_TRUE(DRTextUnarchiver::unarchiveObjectWithData(data));
    error = nullptr;
    EXPECT_TRUE(fd::KeyedUnarchiver::unarchivedObjectOfClass(value->getClass(), data, &error))
        << (error ? error->description().utf8() : "");
  }

  // A shadow holding a border where its sub-shadow is: the border is named by no one.
  auto withBorder = shadow();
  auto archiver = rt::make<fd::KeyedArchiver>(true);
  struct Swap : fd::KeyedArchiverDelegate {
    rt::Id from, to;
    rt::Id willEncodeObject(fd::KeyedArchiver&, const rt::Id& o) override { return o == from ? to : o; }
  };
  auto swap = std::make_shared<Swap>();
  swap->from = withBorder->subShadow();
  swap->to = DRTextBorder::borderWithFillColor(gfx::Color::redColor(), 2);
  archiver->setDelegate(swap);
  archiver->encodeObject(withBorder, "root");
  archiver->finishEncoding();
  error = nullptr;
  EXPECT_FALSE(fd::KeyedUnarchiver::unarchivedObjectOfClass(DRTextShadow::classObject(), archiver->encodedData(), &error));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->description().contains("DRTextBorder")) << error->description().utf8();
}

TEST(DRTextSecureDecoding, APastedItemReachingOneListManyTimesReadsAtOnce) {
  // Thousands of lists each holding the same long list, each listed twice: a pasted item of a
  // few hundred kilobytes that reaches one list thousands of times.
  constexpr size_t kLists = 4000, kStrings = 4000;
  std::vector<rt::Id> strings, lists;
  for (size_t i = 0; i < kStrings; ++i) strings.push_back(fd::box(rt::String::format("s%zu", i)));
  auto shared = fd::Array::create(std::move(strings));
  for (size_t i = 0; i < 2 * kLists; ++i)
    lists.push_back(i < kLists ? rt::Id(fd::Array::create({shared})) : lists[i - kLists]);
  auto data = archived(fd::Array::create(std::move(lists)));
  auto back = rt::as<fd::Array>(DRTextUnarchiver::unarchiveObjectWithData(data));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->count(), 2 * kLists);
  auto first = rt::as<fd::Array>(back->objectAtIndex(0));
  ASSERT_TRUE(first && first->count() == 1);
  EXPECT_EQ(rt::as<fd::Array>(back->objectAtIndex(2 * kLists - 1))->objectAtIndex(0), first->objectAtIndex(0));
  EXPECT_EQ(rt::as<fd::Array>(first->objectAtIndex(0))->count(), kStrings);
}

TEST(DRTextSecureDecoding, APastedItemHoldingContainersAsMembersOrKeysReadsAtOnce) {
  // Two equal chains of forty levels that share their levels, then thousands of distinct
  // arrays of one count. Compared pair by pair each time met, the chains would take 2^40
  // steps; hashed by their count alone, each array would be compared with every earlier one.
  for (auto holder : testsupport::kEveryHolder) {
    SCOPED_TRACE(testsupport::nameOf(holder));
    rt::Id back = DRTextUnarchiver::unarchiveObjectWithData(testsupport::equalChainsArchive(holder, 40));
    ASSERT_TRUE(back);
    EXPECT_EQ(testsupport::heldCount(back), 1u);
  }
  constexpr int kArrays = 8000;
  const std::pair<testsupport::ArrayShape, testsupport::HeldIn> cases[] = {
      {testsupport::ArrayShape::OneElement, testsupport::HeldIn::Dictionary},
      {testsupport::ArrayShape::Nested, testsupport::HeldIn::MutableSet},
      {testsupport::ArrayShape::MiddleOfFive, testsupport::HeldIn::Set},
      {testsupport::ArrayShape::SixDeep, testsupport::HeldIn::MutableSet},
  };
  for (const auto& [shape, holder] : cases) {
    SCOPED_TRACE(testsupport::nameOf(shape) + " as " + testsupport::nameOf(holder));
    rt::Id back = DRTextUnarchiver::unarchiveObjectWithData(testsupport::distinctArraysArchive(holder, shape, kArrays));
    ASSERT_TRUE(back);
    EXPECT_EQ(testsupport::heldCount(back), static_cast<size_t>(kArrays));
    EXPECT_TRUE(testsupport::holds(back, testsupport::distinctArray(shape, 7)));
  }
}

TEST(DRTextSecureDecoding, APastedItemMakesNoGraphDeeperThanItsBudgetHoweverItIsListed) {
  // Every level listed flat, innermost first, is read one step below the top: the depth of
  // what is made is what counts. The list, 98 levels and the string at the bottom stay read.
  struct Case {
    const char* name;
    Ref<fd::Data> data;
    bool read;
  };
  const Case cases[] = {
      {"a chain of 98 listed flat", testsupport::flatChainArchive(98), true},
      {"a chain of 99 listed flat", testsupport::flatChainArchive(99), false},
      {"a chain of 5000 listed flat", testsupport::flatChainArchive(5000), false},
      {"two equal chains of 5000 in one set", testsupport::twinChainsInOneSetArchive(5000), false},
      {"every level of two equal chains of 97 in one set", testsupport::everyLevelInOneSetArchive(97), true},
      {"every level of two equal chains of 3000 in one set", testsupport::everyLevelInOneSetArchive(3000), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.data);
    rt::Id back = DRTextUnarchiver::unarchiveObjectWithData(c.data);
    EXPECT_EQ(back != nullptr, c.read);
    if (auto set = rt::as<fd::Set>(back)) {
      EXPECT_EQ(set->count(), 97u);
    } else if (auto list = rt::as<fd::Array>(back)) {
      EXPECT_EQ(list->count(), 98u);
    }
  }
}
