#pragma once
// The about page: the application's icon, the about text the content service returns and the
// version line, in a scroll view that grows with the text. A long text is shown as a column of
// labels of whole lines (paragraphs, or lines of a paragraph longer than a screen), each laid
// out when the scrolling first comes near it, so opening the page costs about what a screenful
// costs whatever the text's length.
#include <vector>

#include "app/shell/BaseViewController.h"
#include "app/shell/KDTopBar.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/lists/ScrollView.h"

namespace app {

class KDAboutUsViewController : public BaseViewController, public ui::ScrollViewDelegate {
  RT_CLASS(KDAboutUsViewController, BaseViewController)
 public:
  static constexpr const char* kVersionLine = "版本:V1.24";

  void init() {}
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

  /// Asks the content service for the text; a failure leaves only the icon.
  void getAbontUs();
  /// The label's text for the service's answer.
  static fd::String aboutText(const rt::Id& data);

  const Ref<ui::ScrollView>& contentView() const { return contentView_; }
  const Ref<ui::ImageView>& iconView() const { return iconView_; }
  /// The label of the text's first piece: the whole text unless it is long.
  const Ref<ui::Label>& content() const { return content_; }
  /// The labels of the pieces laid out so far, `content()` first.
  std::vector<Ref<ui::Label>> pieceLabels() const;
  /// How many pieces the text is cut into.
  size_t pieceCount() const { return pieces_.size(); }
  const KDTopBar& topBar() const { return topBar_; }

  void scrollViewDidScroll(ui::ScrollView& s) override;

 private:
  struct Piece {
    rt::Range range;
    double estimate = 0;  // height and the spacing after it, until laid out
    Ref<ui::Label> label;
    double top = 0;
    double height = 0;  // exact, not rounded as the label's frame is
  };
  void showText(const fd::String& text);
  /// Cuts the text into pieces for labels `width` wide, the first one set as `content()`.
  void cutPieces(double width);
  /// Cuts the piece at `index` after its first screen of lines when it is longer.
  void cutToScreen(size_t index, double width);
  double estimatedHeight(rt::Range range, double width) const;
  /// The text of `range` as the labels set it.
  Ref<typeset::AttributedString> measuredText(rt::Range range) const;
  /// Lays out the pieces down to a quarter screen below what shows; the scroll view's content reaches
  /// 10 points below the text (its pieces not yet laid out counted by estimate).
  void fitContent();
  void layOutPiece(size_t index, double top, double width);

  Ref<ui::ScrollView> contentView_;
  Ref<ui::ImageView> iconView_;
  Ref<ui::Label> content_;
  KDTopBar topBar_;
  Ref<typeset::AttributedString> text_;
  std::vector<Piece> pieces_;
  size_t laidOut_ = 0;
  double pieceWidth_ = 0;
  size_t pieceLines_ = 0;       // lines or paragraphs a piece holds at most
  size_t pieceCharacters_ = 0;  // UTF-16 units past which a piece closes
  bool fitting_ = false;
};

}  // namespace app
