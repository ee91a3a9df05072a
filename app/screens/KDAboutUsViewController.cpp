#include "app/screens/KDAboutUsViewController.h"

#include <algorithm>
#include <cmath>

#include "app/categories/Color+Category.h"
#include "app/service/KDRequest.h"
#include "app/utilities/KDTextPieces.h"
#include "app/utilities/QPUitools.h"
#include "platform/foundation/values/Null.h"
#include "platform/typeset/AttributeNames.h"
#include "platform/typeset/AttributedString.h"
#include "platform/typeset/ParagraphStyle.h"
#include "platform/typeset/StringDrawing.h"
#include "platform/ui/view/Screen.h"
#include "widgets/constraints/LCConstraintMaker.h"
#include "widgets/constraints/View+LCAdditions.h"

namespace app {

RT_IMPLEMENT(KDAboutUsViewController) {}

namespace {
constexpr double kFontSize = 14;
constexpr double kLineSpacing = 15;
// A piece is at most what a screen holds of lines or characters (whole paragraphs, or the lines
// of a paragraph that is longer), so that opening the page sets and draws about a screenful
// however dense its text: each label is drawn whole, and a line of pictures costs many times a
// line of letters. The floors keep an about text of a few
// paragraphs (a screen of letters is some 450) one piece, one label, as it always was.
constexpr size_t kMinPieceParagraphs = 8;
constexpr size_t kMinPieceCharacters = 1024;
}  // namespace

void KDAboutUsViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  auto size = ui::Screen::mainScreen()->bounds().size;
  topBar_ = addTopBar(*this, "关于我们", true);

  contentView_ = rt::make<ui::ScrollView>(gfx::Rect{{0, kTopBarHeight}, {size.width, size.height - kTopBarHeight}});
  view()->addSubview(contentView_);
  iconView_ = QPUitools::createImageViewForSupeView(*contentView_, gfx::Image::imageNamed("Icon@3x"));
  contentView_->setDelegate(Weak<ui::ScrollViewDelegate>(std::static_pointer_cast<KDAboutUsViewController>(self())));
  content_ = QPUitools::createLabelForSupeView(*contentView_, kFontSize, customTextBlackColor());
  content_->setNumberOfLines(0);
  content_->setTextAlignment(typeset::TextAlignment::Center);

  // The scroll view's content is sized from the label in fitContent: pinning the label's
  // bottom to the scroll view would squeeze a long text into the visible height instead.
  auto scroll = contentView_;
  auto root = view();
  auto icon = iconView_;
  widgets::lc_makeConstraints(*iconView_, [&](widgets::LCConstraintMaker& make) {
    make.top.equalTo(scroll).offset(20);
    make.centerX.equalTo(scroll);
  });
  widgets::lc_makeConstraints(*content_, [&](widgets::LCConstraintMaker& make) {
    make.top.equalTo(widgets::lc_bottom(*icon)).offset(10);
    make.left.equalTo(scroll).offset(10);
    make.right.equalTo(root).offset(-10);
  });
  getAbontUs();
}

void KDAboutUsViewController::viewDidLayoutSubviews() {
  BaseViewController::viewDidLayoutSubviews();
  fitContent();
}

fd::String KDAboutUsViewController::aboutText(const rt::Id& data) {
  // An answer without a text shows the version line alone rather than a null's description.
  fd::String body = data && !fd::Null::isNull(data) ? data->description() : fd::String();
  return fd::String::format("%@ \n\n %@", body, fd::String(kVersionLine));
}

void KDAboutUsViewController::getAbontUs() {
  Weak<KDAboutUsViewController> weak = std::static_pointer_cast<KDAboutUsViewController>(self());
  KDRequest::getAboutusSuccess(
      [weak](const rt::Id& data) {
        if (auto me = weak.lock()) me->showText(aboutText(data));
      },
      [](const fd::String&) {});
}

void KDAboutUsViewController::showText(const fd::String& text) {
  auto style = typeset::MutableParagraphStyle::create();
  style->setLineSpacing(kLineSpacing);
  style->setAlignment(typeset::TextAlignment::Center);
  auto attributed = typeset::MutableAttributedString::create(text);
  attributed->addAttribute(typeset::ParagraphStyleAttributeName, style, {0, attributed->length()});
  text_ = attributed;
  // The label's width as its constraints will make it; cutPieces runs again if it differs.
  cutPieces(std::max(contentView_->bounds().size.width - 20, kFontSize));
  view()->setNeedsLayout();
  view()->layoutIfNeeded();
  fitContent();
}

void KDAboutUsViewController::cutPieces(double width) {
  for (const auto& piece : pieces_)
    if (piece.label && piece.label != content_) piece.label->removeFromSuperview();
  pieces_.clear();
  laidOut_ = 0;
  pieceWidth_ = width;
  const std::u16string_view characters = text_->string().view();
  const double pitch = content_->font()->lineHeight() + kLineSpacing;
  const auto screenLines = static_cast<size_t>(contentView_->bounds().size.height / pitch);
  pieceLines_ = std::max(kMinPieceParagraphs, screenLines);
  pieceCharacters_ = std::max(kMinPieceCharacters, static_cast<size_t>(width / kFontSize) * screenLines);
  for (rt::Range range : paragraphPieces(characters, pieceLines_, pieceCharacters_))
    pieces_.push_back({range, estimatedHeight(range, width), nullptr});
  // The first piece is the label laid out on opening: a paragraph longer than a screen is cut
  // before the label measures it.
  if (!pieces_.empty()) cutToScreen(0, width);
  content_->setAttributedText(pieces_.size() > 1 ? text_->attributedSubstringFromRange(pieces_.front().range) : text_);
  if (!pieces_.empty()) pieces_.front().label = content_;
}

double KDAboutUsViewController::estimatedHeight(rt::Range range, double width) const {
  // Until a piece is laid out its height is guessed from its paragraphs and characters: only
  // the scroll view's length depends on the guess, and it is corrected as the pieces come.
  const std::u16string_view characters = text_->string().view();
  const double pitch = content_->font()->lineHeight() + kLineSpacing;
  size_t lines = 0, run = 0;
  for (size_t i = range.location; i < range.end(); ++i) {
    ++run;
    if (characters[i] != u'\n' && i + 1 < range.end()) continue;
    lines += 1 + static_cast<size_t>(static_cast<double>(run) * kFontSize / width);
    run = 0;
  }
  return static_cast<double>(lines) * pitch;
}

Ref<typeset::AttributedString> KDAboutUsViewController::measuredText(rt::Range range) const {
  // As the label sets it: its font under the text's own style.
  Ref<typeset::AttributedString> part = text_->attributedSubstringFromRange(range);
  auto measured = typeset::MutableAttributedString::create(part->string());
  measured->addAttribute(typeset::FontAttributeName, content_->font(), {0, measured->length()});
  measured->addAttribute(typeset::ParagraphStyleAttributeName,
                         part->attributeAtIndex(typeset::ParagraphStyleAttributeName, 0, nullptr),
                         {0, measured->length()});
  return measured;
}

void KDAboutUsViewController::cutToScreen(size_t index, double width) {
  Piece& piece = pieces_[index];
  if (piece.range.length <= pieceCharacters_) return;
  const size_t cut = lineCut(*measuredText(piece.range), width, pieceLines_, pieceCharacters_);
  if (cut == 0 || cut >= piece.range.length) return;
  const rt::Range rest{piece.range.location + cut, piece.range.length - cut};
  piece.range.length = cut;
  piece.estimate = estimatedHeight(piece.range, width);
  pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(index) + 1, Piece{rest, estimatedHeight(rest, width), nullptr});
}

std::vector<Ref<ui::Label>> KDAboutUsViewController::pieceLabels() const {
  std::vector<Ref<ui::Label>> labels;
  for (size_t i = 0; i < pieces_.size() && pieces_[i].label; ++i) labels.push_back(pieces_[i].label);
  if (labels.empty() && content_) labels.push_back(content_);
  return labels;
}

void KDAboutUsViewController::scrollViewDidScroll(ui::ScrollView&) { fitContent(); }

void KDAboutUsViewController::layOutPiece(size_t index, double top, double width) {
  Piece& piece = pieces_[index];
  // Measured without rounding: the next piece starts where the whole text's next line would.
  piece.height = typeset::layOutLabel(*measuredText(piece.range), {width, 1e7}, 0, content_->lineBreakMode()).size.height;
  piece.top = top;
  if (!piece.label) {
    piece.label = QPUitools::createLabelForSupeView(*contentView_, kFontSize, customTextBlackColor());
    piece.label->setNumberOfLines(0);
    piece.label->setTextAlignment(typeset::TextAlignment::Center);
    piece.label->setAttributedText(text_->attributedSubstringFromRange(piece.range));
  }
  if (piece.label != content_)
    piece.label->setFrame({{content_->frame().origin.x, top}, {width, std::ceil(piece.height)}});
}

void KDAboutUsViewController::fitContent() {
  // Setting the content size can scroll, which calls back here.
  if (!contentView_ || !content_ || fitting_) return;
  fitting_ = true;
  double width = contentView_->bounds().size.width;
  double bottom = content_->frame().origin.y + content_->frame().size.height + 10;
  if (pieces_.size() > 1) {
    const double labelWidth = content_->frame().size.width;
    if (labelWidth != pieceWidth_) {
      // Another width sets other lines: the text is cut again and every piece laid out again.
      cutPieces(labelWidth);
    }
    if (laidOut_ == 0) {
      layOutPiece(0, content_->frame().origin.y, labelWidth);
      laidOut_ = 1;
    }
    // A quarter screen beyond what shows: scrolling sets the next small piece before it comes
    // into view, and opening draws little more than the screen.
    const double reach = contentView_->contentOffset().y + 1.25 * contentView_->bounds().size.height;
    for (; laidOut_ < pieces_.size(); ++laidOut_) {
      const Piece& above = pieces_[laidOut_ - 1];
      const double top = above.top + above.height + kLineSpacing;
      if (top > reach) break;
      cutToScreen(laidOut_, labelWidth);
      layOutPiece(laidOut_, top, labelWidth);
    }
    const Piece& last = pieces_[laidOut_ - 1];
    bottom = last.top + std::ceil(last.height) + 10;
    for (size_t i = laidOut_; i < pieces_.size(); ++i) bottom += pieces_[i].estimate;
  }
  contentView_->setContentSize({width, std::max(bottom, 0.0)});
  fitting_ = false;
}

}  // namespace app
