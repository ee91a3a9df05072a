#include "platform/ui/web/HTMLNestingCap.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/ui/web/GumboTree.h"
#include "platform/ui/web/HTMLOpenElementBound.h"
#include "platform/ui/web/HTMLTextStyling.h"

namespace ui {
namespace {

const GumboVector* childrenOf(const GumboNode* node) {
  if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
  if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) return &node->v.element.children;
  return nullptr;
}

const GumboNode* childAt(const GumboVector* children, unsigned i) {
  return static_cast<const GumboNode*>(children->data[i]);
}

bool isHTML(const GumboNode* node, GumboTag tag) {
  return (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) &&
         node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML && node->v.element.tag == tag;
}

bool hasDisplayStyle(const GumboElement& e) {
  const GumboAttribute* style = gumbo_get_attribute(&e.attributes, "style");
  if (!style || !style->value) return false;
  std::string value = style->value;
  for (char& c : value)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return value.find("display") != std::string::npos;
}

/// Whether the element ends a run of inline elements: an element the master style sheet
/// lays out as a block or a table part, unless its own style may set how it is displayed.
/// Any other element, unknown ones too, is taken as inline.
bool endsInlineRun(const GumboNode* node) {
  const GumboElement& e = node->v.element;
  if (e.tag_namespace != GUMBO_NAMESPACE_HTML) return false;
  switch (e.tag) {
    case GUMBO_TAG_HTML: case GUMBO_TAG_BODY: case GUMBO_TAG_P: case GUMBO_TAG_CENTER: case GUMBO_TAG_H1:
    case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6:
    case GUMBO_TAG_DIV: case GUMBO_TAG_SECTION: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER: case GUMBO_TAG_NAV: case GUMBO_TAG_ASIDE: case GUMBO_TAG_MAIN: case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_ADDRESS: case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_FORM:
    case GUMBO_TAG_FIELDSET: case GUMBO_TAG_DETAILS: case GUMBO_TAG_SUMMARY: case GUMBO_TAG_HR:
    case GUMBO_TAG_PRE: case GUMBO_TAG_XMP: case GUMBO_TAG_PLAINTEXT: case GUMBO_TAG_LISTING: case GUMBO_TAG_UL:
    case GUMBO_TAG_MENU: case GUMBO_TAG_DIR: case GUMBO_TAG_OL: case GUMBO_TAG_LI: case GUMBO_TAG_DD:
    case GUMBO_TAG_DL: case GUMBO_TAG_DT: case GUMBO_TAG_TABLE: case GUMBO_TAG_THEAD: case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TFOOT: case GUMBO_TAG_TR: case GUMBO_TAG_TD: case GUMBO_TAG_TH: case GUMBO_TAG_CAPTION:
      return !hasDisplayStyle(e);
    default:
      return false;
  }
}

/// Whether the parser made the element with no start tag asking: a formatting element opened
/// again in a later block, or a copy made as misnested formatting closed.
bool parserMade(const GumboNode* node) {
  return (node->parse_flags &
          (GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT | GUMBO_INSERTION_ADOPTION_AGENCY_CLONED)) != 0;
}

/// The run of inline elements that `node` ends or continues, given its parent's.
size_t inlineRunOf(const GumboNode* node, size_t parentRun) { return endsInlineRun(node) ? 0 : parentRun + 1; }

HTMLNesting measure(const GumboNode* document) {
  HTMLNesting m;
  if (!document) return m;
  struct Item {
    const GumboNode* node;
    size_t depth, tables, inlineRun;
  };
  std::vector<Item> stack{{document, 0, 0, 0}};
  while (!stack.empty()) {
    Item item = stack.back();
    stack.pop_back();
    m.depth = std::max(m.depth, item.depth);
    m.tableDepth = std::max(m.tableDepth, item.tables);
    // An empty element adds no pass over lines below it.
    const GumboVector* held = childrenOf(item.node);
    if (held && held->length > 0) m.inlineRun = std::max(m.inlineRun, item.inlineRun);
    if (const GumboVector* children = childrenOf(item.node)) {
      for (unsigned i = 0; i < children->length; ++i) {
        const GumboNode* child = childAt(children, i);
        if (child->type != GUMBO_NODE_ELEMENT && child->type != GUMBO_NODE_TEMPLATE) continue;
        ++m.elements;
        m.parserMade += parserMade(child);
        stack.push_back({child, item.depth + 1, item.tables + (isHTML(child, GUMBO_TAG_TABLE) ? 1 : 0),
                         inlineRunOf(child, item.inlineRun)});
      }
    }
  }
  return m;
}

std::string tagName(const GumboElement& element) {
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  GumboStringPiece piece = element.original_tag;
  gumbo_tag_from_original_text(&piece);
  std::string name(piece.data ? piece.data : "", piece.length);
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

void appendEscaped(std::string& out, const char* text, bool attribute) {
  for (const char* p = text; *p; ++p) {
    switch (*p) {
      case '&': out += "&amp;"; break;
      case '<': out += attribute ? "<" : "&lt;"; break;
      case '>': out += attribute ? ">" : "&gt;"; break;
      case '"': out += attribute ? "&quot;" : "\""; break;
      default: out += *p;
    }
  }
}

bool safeAttributeName(const char* name) {
  if (!name || !*name) return false;
  for (const char* p = name; *p; ++p) {
    char c = *p;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '"' || c == '\'' || c == '<' ||
        c == '>' || c == '/' || c == '=')
      return false;
  }
  return true;
}

bool isVoid(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_AREA: case GUMBO_TAG_BASE: case GUMBO_TAG_BASEFONT: case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_BR: case GUMBO_TAG_COL: case GUMBO_TAG_EMBED: case GUMBO_TAG_FRAME: case GUMBO_TAG_HR:
    case GUMBO_TAG_IMAGE: case GUMBO_TAG_IMG: case GUMBO_TAG_INPUT: case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_LINK: case GUMBO_TAG_META: case GUMBO_TAG_PARAM: case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK: case GUMBO_TAG_WBR:
      return true;
    default:
      return false;
  }
}

bool isRawText(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_STYLE: case GUMBO_TAG_SCRIPT: case GUMBO_TAG_XMP: case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED: case GUMBO_TAG_NOFRAMES:
      return true;
    default:
      return false;
  }
}

bool isTablePart(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_CAPTION: case GUMBO_TAG_COLGROUP: case GUMBO_TAG_COL: case GUMBO_TAG_TBODY:
    case GUMBO_TAG_THEAD: case GUMBO_TAG_TFOOT: case GUMBO_TAG_TR: case GUMBO_TAG_TD: case GUMBO_TAG_TH:
      return true;
    default:
      return false;
  }
}

/// Elements that, moved empty beside the element at the cap, the parser would reject,
/// move on, or read as table structure outside a table, and list items (each would draw a
/// marker, and the engine styles them slowly that deep); what they held stays.
bool leftOutWhenFlat(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_TABLE: case GUMBO_TAG_HTML: case GUMBO_TAG_HEAD: case GUMBO_TAG_BODY:
    case GUMBO_TAG_FRAMESET: case GUMBO_TAG_FRAME: case GUMBO_TAG_A: case GUMBO_TAG_NOBR: case GUMBO_TAG_FORM:
    case GUMBO_TAG_BUTTON: case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_PLAINTEXT: case GUMBO_TAG_SELECT:
    case GUMBO_TAG_LI: case GUMBO_TAG_DD: case GUMBO_TAG_DT:
      return true;
    default:
      return isTablePart(tag);
  }
}

bool isList(const GumboNode* node) {
  return isHTML(node, GUMBO_TAG_UL) || isHTML(node, GUMBO_TAG_OL) || isHTML(node, GUMBO_TAG_MENU) ||
         isHTML(node, GUMBO_TAG_DIR);
}

/// The levels of elements in each table of the tree, the table's own included.
std::unordered_map<const GumboNode*, size_t> tableHeights(const GumboNode* document) {
  std::unordered_map<const GumboNode*, size_t> heights;
  struct Item {
    const GumboNode* node;
    unsigned next;
    size_t below;  // the levels of elements below the node so far
  };
  std::vector<Item> stack{{document, 0, 0}};
  while (!stack.empty()) {
    Item& top = stack.back();
    const GumboVector* children = childrenOf(top.node);
    if (children && top.next < children->length) {
      const GumboNode* child = childAt(children, top.next++);
      if (child->type == GUMBO_NODE_ELEMENT || child->type == GUMBO_NODE_TEMPLATE) stack.push_back({child, 0, 0});
      continue;
    }
    size_t height = top.below + 1;
    if (isHTML(top.node, GUMBO_TAG_TABLE)) heights[top.node] = height;
    stack.pop_back();
    if (!stack.empty()) stack.back().below = std::max(stack.back().below, height);
  }
  return heights;
}

/// Start tags the bound pass renamed, by their offset in the text the tree was parsed from.
using RenamedTags = std::unordered_map<size_t, std::string>;

/// Elements whose content is not shown as text, left out whole past the element budget.
bool unshownContent(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_HEAD: case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_TITLE: case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_IFRAME: case GUMBO_TAG_NOEMBED: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_SELECT:
      return true;
    default:
      return false;
  }
}

/// Levels real pages nest to at most: an outline too deep for the cap nests this far.
constexpr size_t kOutlineDepth = 32;

class Writer {
 public:
  /// At most `budget` elements are written, and at most `allowance` of them made by the parser
  /// or copied here; the rest of the tree is written as its text.
  Writer(const HTMLNestingLimits& limits, const RenamedTags& renamed, size_t budget, size_t allowance)
      : limits_(limits), renamed_(renamed), budget_(budget), allowance_(allowance) {}

  /// The tree of `document`, parsed from `source`, written out within the caps.
  std::string write(const GumboNode* document, const char* source) {
    out_.clear();
    source_ = source;
    if (!document) return out_;
    const GumboDocument& d = document->v.document;
    if (d.has_doctype) writeDoctype(d);
    runs_.assign(1, Run{0, nullptr, {}, {}});
    written_ = writtenMade_ = skipped_ = copies_ = 0;
    tableHeights_ = tableHeights(document);
    measureNeeds(document);
    spent_ = false;
    stack_.push_back({document, 0, 0, false, false, false, false, false, 0, "", nullptr, nullptr});
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      const GumboVector* children = childrenOf(top.node);
      if (!children || top.next >= children->length) {
        close(top);
        stack_.pop_back();
        continue;
      }
      const GumboNode* child = childAt(children, top.next++);
      Frame parent = top;  // `top` goes when a frame is pushed
      switch (child->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
          writeText(child, parent);
          break;
        case GUMBO_NODE_COMMENT:
          if (!parent.flat && !spent_) {
            beforeContent(parent);
            writeComment(child->v.text.text);
          }
          break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
          openElement(child, parent);
          break;
        default:
          break;
      }
    }
    return out_;
  }

 private:
  struct Frame {
    const GumboNode* node;
    unsigned next;
    size_t tables;      // tables around and with this element
    bool flat;          // children go beside the element at the cap, each empty
    bool dropped;       // past the element budget: no tags, what it holds in place
    bool blockTable;    // inside a table drawn as blocks
    bool raw;           // text is written as it is
    bool inRun;         // an inline element whose tags its run writes
    size_t run;         // the run of inline elements its children are in
    std::string end;    // written as it closes, unless its run writes it
    const GumboNode* link;         // the nearest `a` around its children in the page
    const GumboNode* writtenLink;  // flat: the nearest `a` written around what it holds
    bool transparent = false;      // left out for room below: no tags, what it holds in place
  };
  struct RunItem {
    const GumboNode* node;
    std::string start, end;
    bool everWritten = false;  // written again, it is a copy
  };
  /// Inline elements directly inside one another under one block. Past the cap on their run
  /// only those nearest the content are written open: on the way down the outer ones are
  /// closed and the nearest opened again, so each text keeps the elements that decide its
  /// look, and always its own link.
  struct Run {
    size_t baseDepth;                // of the block that holds the run
    const GumboNode* baseLink;       // the nearest `a` written around the block
    std::vector<RunItem> items;      // the page's inline elements down to here
    std::vector<size_t> written;     // those written open, outermost first
  };

  size_t depthIn(const Run& run) const { return run.baseDepth + run.written.size(); }

  const GumboNode* writtenLinkIn(const Run& run) const {
    for (size_t k = run.written.size(); k > 0; --k)
      if (isHTML(run.items[run.written[k - 1]].node, GUMBO_TAG_A)) return run.items[run.written[k - 1]].node;
    return run.baseLink;
  }

  /// Content is about to be written in the run: its innermost element must be written open,
  /// with enough of those around it. Elements are written as content first needs them, so
  /// within the cap the page comes out as it went in.
  void beforeContent(const Frame& at) {
    if (at.flat || spent_) return;
    Run& run = runs_[at.run];
    size_t n = run.items.size();
    if (n == 0) return;
    // Short of copies to spend, a short run is left as it is rather than opened again.
    size_t low = credit() > 0 ? std::min(n, limits_.maxInlineRun / 3) : 0;
    if (!run.written.empty() && run.written.back() == n - 1 && run.written.size() >= low) return;
    size_t next = run.written.empty() ? 0 : run.written.back() + 1;
    size_t total = run.written.size() + (n - next);
    if (total <= limits_.maxInlineRun && total >= low && run.baseDepth + total < limits_.maxDepth) {
      // Those written before, closed by a copy opened again, are copied only as far as the
      // credit goes, and links always: the innermost and the text's own link.
      std::vector<size_t> open;
      size_t copies = 0, made = 0;
      for (size_t k = next; k < n; ++k) {
        bool copy = run.items[k].everWritten;
        if (copy && k + 1 < n && !isHTML(run.items[k].node, GUMBO_TAG_A) && copies >= credit()) continue;
        copies += copy;
        made += copy || parserMade(run.items[k].node);
        open.push_back(k);
      }
      if (!take(open.size(), made)) return;
      copies_ += copies;
      for (size_t k : open) {
        out_ += run.items[k].start;
        run.items[k].everWritten = true;
        run.written.push_back(k);
      }
      return;
    }
    reopen(run, limits_.maxInlineRun * 2 / 3);
  }

  /// Copies the writer may still make: one for each element of the tree it left out so far, so
  /// that what it writes never holds more elements than the tree.
  size_t credit() const { return skipped_ > copies_ ? skipped_ - copies_ : 0; }

  /// Closes what the run has written open and opens its `count` innermost elements again, and
  /// the nearest link among the others. Elements written again are copies the page did not
  /// have, so no more are opened than the elements of the tree so far left unwritten.
  void reopen(Run& run, size_t count) {
    size_t n = run.items.size();
    size_t first = n - std::max<size_t>(1, std::min(count, n));
    auto copiesFrom = [&](size_t from) {
      size_t c = 0;
      for (size_t k = from; k < n; ++k) c += run.items[k].everWritten;
      return c;
    };
    size_t link = n, keep = 0;
    bool linkKept = false;
    for (;;) {  // `first` only grows, by at most the run cap
      link = n;
      for (size_t k = first; k > 0 && link == n; --k)
        if (isHTML(run.items[k - 1].node, GUMBO_TAG_A)) link = k - 1;
      // A link written open stays open with what is around it, rather than be copied.
      keep = 0;
      if (link < n)
        for (size_t p = 0; p < run.written.size() && run.written[p] <= link; ++p) keep = p + 1;
      linkKept = keep > 0 && run.written[keep - 1] == link;
      size_t held = keep + (link < n && !linkKept ? 1 : 0);  // open around the innermost ones
      size_t room = limits_.maxInlineRun > held ? limits_.maxInlineRun - held : 1;
      room = run.baseDepth + held + 2 < limits_.maxDepth ? std::min(room, limits_.maxDepth - run.baseDepth - held - 2) : 1;
      size_t next = std::max(first, n - std::min(room, n));
      while (next + 1 < n && copiesFrom(next) > credit()) ++next;
      if (next == first) break;
      first = next;
    }
    std::vector<size_t> open(run.written.begin(), run.written.begin() + static_cast<long>(keep));
    if (link < n && !linkKept) open.push_back(link);
    for (size_t k = first; k < n; ++k) open.push_back(k);
    size_t made = 0;
    for (size_t i = keep; i < open.size(); ++i)
      made += run.items[open[i]].everWritten || parserMade(run.items[open[i]].node);
    if (!take(open.size() - keep, made)) return;
    for (size_t k = run.written.size(); k > keep; --k) out_ += run.items[run.written[k - 1]].end;
    for (size_t i = keep; i < open.size(); ++i) {
      RunItem& item = run.items[open[i]];
      copies_ += item.everWritten;
      item.everWritten = true;
      out_ += item.start;
    }
    run.written = std::move(open);
  }

  /// Counts `n` elements as written, `made` of them made by the parser or copies, unless that
  /// passes the budget or the allowance: then none is written from here on, and the rest of
  /// the tree is written as its text.
  bool take(size_t n, size_t made) {
    if (spent_ || written_ + n > budget_ || writtenMade_ + made > allowance_) {
      spent_ = true;
      return false;
    }
    written_ += n;
    writtenMade_ += made;
    return true;
  }

  /// A line break where tags left out parted words, unless they are apart already: the engine
  /// makes an element of every white space character.
  void partWords() {
    char last = out_.empty() ? '\n' : out_.back();
    if (last != ' ' && last != '\n' && last != '\t' && last != '\r' && last != '\f') out_ += '\n';
  }

  void close(const Frame& frame) {
    if (frame.end == "\n") {  // a block left out
      partWords();
      return;
    }
    if (frame.dropped) {
      out_ += frame.end;
      return;
    }
    if (frame.inRun) {
      Run& run = runs_[stack_[stack_.size() - 2].run];
      size_t index = run.items.size() - 1;
      if (!run.written.empty() && run.written.back() == index) {
        out_ += run.items[index].end;
        run.written.pop_back();
      }
      skipped_ += !run.items[index].everWritten;
      run.items.pop_back();
      return;
    }
    out_ += frame.end;
    if (stack_.size() > 1 && frame.run != stack_[stack_.size() - 2].run) runs_.pop_back();
  }

  void writeText(const GumboNode* text, const Frame& parent) {
    if (parent.flat && !spent_) {
      // Past the deepest level the text keeps its own link, written around it alone.
      bool wrap = parent.link != parent.writtenLink && parent.link && !parent.writtenLink && take(1, 1);
      if (wrap) out_ += startTag(parent.link->v.element, "a");
      appendEscaped(out_, text->v.text.text, false);
      if (wrap) out_ += "</a>";
      return;
    }
    beforeContent(parent);
    if (parent.raw)
      out_ += text->v.text.text;
    else
      appendEscaped(out_, text->v.text.text, false);
  }

  std::string startTag(const GumboElement& e, const std::string& name) const {
    std::string tag = "<" + name;
    for (unsigned i = 0; i < e.attributes.length; ++i) {
      auto* attribute = static_cast<const GumboAttribute*>(e.attributes.data[i]);
      if (!safeAttributeName(attribute->name)) continue;
      tag += ' ';
      tag += attribute->name;
      tag += "=\"";
      appendEscaped(tag, attribute->value, true);
      tag += '"';
    }
    return tag + '>';
  }

  std::string nameOf(const GumboElement& e) const {
    if (e.tag == GUMBO_TAG_UNKNOWN && e.original_tag.data && source_ && e.original_tag.data >= source_) {
      auto it = renamed_.find(static_cast<size_t>(e.original_tag.data - source_));
      if (it != renamed_.end()) return it->second;
    }
    return tagName(e);
  }

  void openElement(const GumboNode* node, const Frame& parent) {
    const GumboElement& e = node->v.element;
    bool html = e.tag_namespace == GUMBO_NAMESPACE_HTML;
    GumboTag tag = html ? e.tag : GUMBO_TAG_UNKNOWN;
    Frame frame{node, 0, parent.tables, parent.flat, false, parent.blockTable, false, false, parent.run, "",
                isHTML(node, GUMBO_TAG_A) ? node : parent.link, parent.writtenLink};
    if (spent_) {
      drop(frame, tag);
      return;
    }
    std::string name = nameOf(e);
    if (tag == GUMBO_TAG_TABLE) {
      frame.tables = parent.tables + 1;
      // Its cells must sit above the cap, so that what they hold has room there. A table that
      // holds elements past the cap is drawn as blocks too: the engine lays a table's cells out
      // several times over, and what the cap leaves there can be the rest of the page.
      size_t at = insertionDepth(parent);
      if (frame.tables > limits_.maxTableDepth || at + 4 > limits_.maxDepth || at + tableHeights_[node] > limits_.maxDepth)
        frame.blockTable = true;
    }
    if (!parent.flat && makesRoom(node, parent, &frame.run)) {
      ++skipped_;
      frame.dropped = frame.transparent = true;
      stack_.push_back(std::move(frame));
      return;
    }
    if (parent.flat && leftOutWhenFlat(tag)) {
      // Its children still come, in place, apart from what is around them if it is a block.
      ++skipped_;
      if (endsInlineRun(node)) {
        partWords();
        frame.end = "\n";
      }
      stack_.push_back(frame);
      return;
    }
    if (frame.blockTable && (tag == GUMBO_TAG_TABLE || isTablePart(tag))) {
      if (tag == GUMBO_TAG_COL || tag == GUMBO_TAG_COLGROUP) {
        ++skipped_;
        return;  // columns hold nothing to show
      }
      name = "div";
    }
    if (tag == GUMBO_TAG_PLAINTEXT) name = "pre";  // its text would swallow the end tags after it
    bool isVoidTag = html && isVoid(tag);
    std::string start = startTag(e, name);
    std::string end = isVoidTag ? "" : "</" + name + ">";
    if (parent.flat) {
      if (!take(1, parserMade(node))) return drop(frame, tag);
      out_ += start + end;
      stack_.push_back(frame);
      return;
    }
    bool leaf = e.children.length == 0 || isRawText(tag) || tag == GUMBO_TAG_TEXTAREA || tag == GUMBO_TAG_TITLE;
    bool inRun = !endsInlineRun(node) && !leaf;
    Run& run = runs_[parent.run];
    // An inline element holding others is written when content needs it, with as many of those
    // around it as the run may hold; one that only holds inline elements costs nothing.
    bool deferred = inRun && run.baseDepth + 2 < limits_.maxDepth;
    if (!deferred) beforeContent(parent);
    size_t depth = depthIn(run) + 1;
    if (inRun && (deferred || depth < limits_.maxDepth)) {
      run.items.push_back({node, std::move(start), std::move(end)});
      frame.inRun = true;
      stack_.push_back(std::move(frame));
      return;
    }
    if (depth >= limits_.maxDepth && tag == GUMBO_TAG_A) {
      // An empty link there would part the link from its text: the text is written inside a
      // copy of it instead, as past the cap.
      ++skipped_;
      frame.flat = true;
      frame.writtenLink = writtenLinkIn(run);
      stack_.push_back(frame);
      return;
    }
    if (!take(1, parserMade(node))) return drop(frame, tag);
    if (depth >= limits_.maxDepth) {
      // The deepest allowed level: what the element holds goes after it.
      out_ += start + end;
      frame.flat = true;
      frame.writtenLink = writtenLinkIn(run);
      stack_.push_back(frame);
      return;
    }
    if (isVoidTag) {
      out_ += start;
      return;
    }
    std::string lead;
    if ((tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_TEXTAREA || tag == GUMBO_TAG_LISTING) && e.children.length > 0) {
      const GumboNode* first = childAt(&e.children, 0);
      if ((first->type == GUMBO_NODE_TEXT || first->type == GUMBO_NODE_WHITESPACE) && first->v.text.text[0] == '\n')
        lead = "\n";  // the parser drops one leading line break there
    }
    frame.raw = html && isRawText(tag);
    out_ += start + lead;
    frame.end = std::move(end);
    if (!leaf || endsInlineRun(node)) {
      runs_.push_back(Run{depth, writtenLinkIn(run), {}, {}});
      frame.run = runs_.size() - 1;
    }
    stack_.push_back(std::move(frame));
  }

  /// Whether the element only styles text: an element the bound pass renamed is one when its
  /// own name says so.
  bool onlyStyles(const GumboNode* node) const {
    const GumboElement& e = node->v.element;
    if (e.tag_namespace != GUMBO_NAMESPACE_HTML) return false;
    const char* name = nullptr;
    if (e.tag != GUMBO_TAG_UNKNOWN) {
      name = gumbo_normalized_tagname(e.tag);
    } else if (e.original_tag.data && source_ && e.original_tag.data >= source_) {
      auto it = renamed_.find(static_cast<size_t>(e.original_tag.data - source_));
      if (it != renamed_.end()) name = it->second.c_str();
    }
    return name && onlyStylesText(name) && !hasDisplayStyle(e);
  }

  /// Levels an element needs below it: of elements that do not only style text, and for a
  /// list, those its deepest item needs (the item, and what it holds but the lists directly in
  /// it, which can be laid beside it).
  struct Need {
    size_t below = 0;
    size_t item = 0;
  };

  /// The needs of each element that only styles text and of each list.
  void measureNeeds(const GumboNode* document) {
    needs_.clear();
    struct Item {
      const GumboNode* node;
      unsigned next;
      size_t below;  // levels of elements that do not only style text, below the node
      size_t own;    // the same, but for lists directly in it (through elements that only style)
      size_t item;   // the most levels an item below needs
    };
    std::vector<Item> stack{{document, 0, 0, 0, 0}};
    while (!stack.empty()) {
      Item& top = stack.back();
      const GumboVector* children = childrenOf(top.node);
      if (children && top.next < children->length) {
        const GumboNode* child = childAt(children, top.next++);
        if (child->type == GUMBO_NODE_ELEMENT || child->type == GUMBO_NODE_TEMPLATE) stack.push_back({child, 0, 0, 0, 0});
        continue;
      }
      Item done = top;
      stack.pop_back();
      if (stack.empty()) break;
      const GumboNode* node = done.node;
      bool styles = onlyStyles(node), list = isList(node);
      size_t item = isHTML(node, GUMBO_TAG_LI) ? std::max(done.item, done.own + 1) : done.item;
      if (styles || list) needs_[node] = {done.below, item};
      size_t levels = done.below + (styles ? 0 : 1);
      Item& parent = stack.back();
      parent.below = std::max(parent.below, levels);
      parent.own = std::max(parent.own, list ? 0 : styles ? done.own : levels);
      parent.item = std::max(parent.item, item);
    }
  }

  /// Whether the element is left out so that what carries meaning below it keeps its levels
  /// within the cap (`run` then says where what it holds goes). An element that only styles
  /// text goes when the elements below it would not fit under it. A list in a list item is
  /// laid in the list around that item, the item closed before it, when its items would not
  /// fit, or when what it holds would not and it is as deep as real pages nest; the lists in
  /// its items are laid there too. So every item keeps a list, and those of an outline deeper
  /// than the cap sit where the engine reaches them quickly (it looks each one's style up
  /// through every element above it).
  bool makesRoom(const GumboNode* node, const Frame& parent, size_t* run) {
    auto found = needs_.find(node);
    if (found == needs_.end()) return false;
    const Need& need = found->second;
    const Run& around = runs_[parent.run];
    if (onlyStyles(node)) {
      // Inline, it may be written anywhere in its run up to the run's cap.
      size_t depth = around.baseDepth + std::min(around.items.size() + 1, limits_.maxInlineRun);
      return depth + need.below >= limits_.maxDepth;
    }
    // The item it is in, with nothing written open between, itself in a list.
    size_t at = stack_.size();
    while (at > 0 && stack_[at - 1].transparent && !isList(stack_[at - 1].node)) --at;
    if (at < 2) return false;
    Frame& item = stack_[at - 1];
    const Frame& list = stack_[at - 2];
    if (!isHTML(item.node, GUMBO_TAG_LI) || item.inRun || item.flat || item.dropped || !isList(list.node) ||
        list.flat || !runs_[item.run].written.empty())
      return false;
    size_t depth = depthIn(around) + 1;
    bool laid = list.transparent, fits = depth + need.below < limits_.maxDepth;
    if (!laid && (fits || (depth + need.item < limits_.maxDepth && depth < kOutlineDepth))) return false;
    out_ += item.end;  // nothing when a list before closed it already
    item.end.clear();
    *run = list.run;
    return true;
  }

  /// Past the budget: the element's tags go, a block's leave a line break so that words stay
  /// apart, and what it holds is written in place (none of it where nothing would show).
  void drop(Frame& frame, GumboTag tag) {
    spent_ = true;
    if (unshownContent(tag)) return;
    frame.dropped = true;
    frame.raw = false;
    bool block = endsInlineRun(frame.node) || tag == GUMBO_TAG_BR || tag == GUMBO_TAG_HR;
    if (block) partWords();
    frame.end = block ? "\n" : "";
    stack_.push_back(std::move(frame));
  }

  size_t insertionDepth(const Frame& at) const { return at.flat ? limits_.maxDepth : depthIn(runs_[at.run]); }

  void writeDoctype(const GumboDocument& d) {
    auto quoted = [](const char* s) {
      std::string v = s ? s : "";
      char q = v.find('"') == std::string::npos ? '"' : '\'';
      if (q == '\'' && v.find('\'') != std::string::npos) return std::string();
      return q + v + q;
    };
    out_ += "<!DOCTYPE ";
    out_ += d.name && *d.name ? d.name : "html";
    bool hasPublic = d.public_identifier && *d.public_identifier;
    bool hasSystem = d.system_identifier && *d.system_identifier;
    if (hasPublic) {
      out_ += " PUBLIC " + quoted(d.public_identifier);
      if (hasSystem) out_ += " " + quoted(d.system_identifier);
    } else if (hasSystem) {
      out_ += " SYSTEM " + quoted(d.system_identifier);
    }
    out_ += ">";
  }

  void writeComment(const char* text) {
    std::string t = text ? text : "";
    if (t.find("-->") != std::string::npos || t.find("--!>") != std::string::npos || t.rfind(">", 0) == 0 ||
        t.rfind("->", 0) == 0 || (!t.empty() && t.back() == '-'))
      return;
    out_ += "<!--" + t + "-->";
  }

  const HTMLNestingLimits& limits_;
  const RenamedTags& renamed_;
  const char* source_ = nullptr;
  std::string out_;
  std::vector<Frame> stack_;
  std::vector<Run> runs_;
  std::unordered_map<const GumboNode*, size_t> tableHeights_;
  std::unordered_map<const GumboNode*, Need> needs_;
  size_t budget_;
  size_t allowance_;
  size_t written_ = 0;      // start tags written
  size_t writtenMade_ = 0;  // of those, elements the parser made, and copies
  size_t skipped_ = 0;  // elements of the tree left out
  size_t copies_ = 0;   // elements written again
  bool spent_ = false;
};


bool within(const HTMLNesting& m, const HTMLNestingLimits& limits, size_t maxElements) {
  return m.elements <= maxElements && m.parserMade <= limits.maxParserMadeElements && m.depth <= limits.maxDepth &&
         m.tableDepth <= limits.maxTableDepth && m.inlineRun <= limits.maxInlineRun && m.errors < limits.maxErrors;
}

/// The page's text alone, for a tree that would not come within the caps.
std::string textOnly(const GumboNode* document) {
  std::string out = "<html><body>";
  std::vector<const GumboNode*> stack{document};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_CDATA) {
      appendEscaped(out, node->v.text.text, false);
      out += ' ';
    } else if (const GumboVector* children = childrenOf(node)) {
      for (unsigned i = children->length; i > 0; --i) stack.push_back(childAt(children, i - 1));
    }
  }
  return out + "</body></html>";
}

}  // namespace

HTMLNesting measureNesting(const std::string& html, size_t maxErrors) {
  GumboTree doc(html, static_cast<int>(maxErrors));
  HTMLNesting m = measure(doc.document());
  m.errors = doc.errorCount();
  return m;
}

std::string htmlForEngine(const std::string& html, const HTMLNestingLimits& limits) {
  size_t budget = limits.maxElements, allowance = limits.maxParserMadeElements;
  // The bound pass counts what the parser makes approximately: it stops a little short, so that
  // the parsed tree is within the bounds and what it holds is written as it is.
  // Elements that only style text and would open past the depth cap would be flattened there
  // anyway; left out before parsing, they leave the room to the bound to what carries meaning.
  BoundedMarkup bounded = boundOpenElements(html, limits.maxOpenElements, limits.maxActiveFormatting,
                                            budget - budget / 16, allowance - allowance / 16, limits.maxDepth);
  auto doc = std::make_unique<GumboTree>(bounded.html, static_cast<int>(limits.maxErrors));
  HTMLNesting m = measure(doc->document());
  m.errors = doc->errorCount();
  if (within(m, limits, budget)) {
    if (!bounded.changed) return html;
    // The rest of the page as its text is markup the engine can read as it is.
    if (bounded.cutOnly) return std::move(bounded.html);
  }
  // What the engine reads never holds more elements than the parser's tree of the page.
  budget = std::min(budget, m.elements);
  RenamedTags renamed(bounded.renamed.begin(), bounded.renamed.end()), none;
  // Written out, a tree parses back to itself but for what the parser moves; a few rounds
  // settle that. The parsed tree points into the text it was parsed from.
  std::string texts[2];
  const std::string* parsed = &bounded.html;
  for (int round = 0; round < 3; ++round) {
    std::string& text = texts[round % 2];
    text = Writer(limits, round == 0 ? renamed : none, budget, allowance).write(doc->document(), parsed->data());
    doc = std::make_unique<GumboTree>(text, static_cast<int>(limits.maxErrors));
    parsed = &text;
    m = measure(doc->document());
    m.errors = doc->errorCount();
    if (within(m, limits, budget)) return text;
  }
  return textOnly(doc->document());
}

}  // namespace ui
