#include "platform/ui/web/HTMLNestingCap.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/ui/web/GumboTree.h"
#include "platform/ui/web/HTMLOpenElementBound.h"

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

class Writer {
 public:
  explicit Writer(const HTMLNestingLimits& limits) : limits_(limits) {}

  std::string write(const GumboNode* document) {
    out_.clear();
    if (!document) return out_;
    const GumboDocument& d = document->v.document;
    if (d.has_doctype) writeDoctype(d);
    stack_.push_back({document, 0, 0, 0, 0, false, false, false, ""});
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      const GumboVector* children = childrenOf(top.node);
      if (!children || top.next >= children->length) {
        out_ += top.end;
        stack_.pop_back();
        continue;
      }
      const GumboNode* child = childAt(children, top.next++);
      Frame parent = top;  // `top` goes when a frame is pushed
      switch (child->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
          if (parent.raw && !parent.flat)
            out_ += child->v.text.text;
          else
            appendEscaped(out_, child->v.text.text, false);
          break;
        case GUMBO_NODE_COMMENT:
          if (!parent.flat) writeComment(child->v.text.text);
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
    size_t depth;   // of this element in the output; the document is at 0
    size_t tables;  // tables around and with this element
    size_t inlineRun;  // inline elements written directly inside one another, this one last
    bool flat;      // children go beside the element at the cap, each empty
    bool blockTable;  // inside a table drawn as blocks
    bool raw;       // text is written as it is
    std::string end;
  };

  void openElement(const GumboNode* node, const Frame& parent) {
    const GumboElement& e = node->v.element;
    bool html = e.tag_namespace == GUMBO_NAMESPACE_HTML;
    GumboTag tag = html ? e.tag : GUMBO_TAG_UNKNOWN;
    Frame frame{node, 0, parent.depth, parent.tables, parent.inlineRun, parent.flat, parent.blockTable, false, ""};
    std::string name = tagName(e);
    if (tag == GUMBO_TAG_TABLE) {
      frame.tables = parent.tables + 1;
      // Its cells must sit above the cap, so that what they hold has room there.
      if (frame.tables > limits_.maxTableDepth || parent.depth + 4 > limits_.maxDepth) frame.blockTable = true;
    }
    if (parent.flat && leftOutWhenFlat(tag)) {
      stack_.push_back(frame);  // its children still come, in place
      return;
    }
    if (frame.blockTable && (tag == GUMBO_TAG_TABLE || isTablePart(tag))) {
      if (tag == GUMBO_TAG_COL || tag == GUMBO_TAG_COLGROUP) return;  // columns hold nothing to show
      name = "div";
    }
    if (tag == GUMBO_TAG_PLAINTEXT) name = "pre";  // its text would swallow the end tags after it
    bool isVoidTag = html && isVoid(tag);
    out_ += '<';
    out_ += name;
    for (unsigned i = 0; i < e.attributes.length; ++i) {
      auto* attribute = static_cast<const GumboAttribute*>(e.attributes.data[i]);
      if (!safeAttributeName(attribute->name)) continue;
      out_ += ' ';
      out_ += attribute->name;
      out_ += "=\"";
      appendEscaped(out_, attribute->value, true);
      out_ += '"';
    }
    out_ += '>';
    std::string end = isVoidTag ? "" : "</" + name + ">";
    if (parent.flat) {
      out_ += end;
      stack_.push_back(frame);
      return;
    }
    frame.depth = parent.depth + 1;
    frame.inlineRun = inlineRunOf(node, parent.inlineRun);
    if (frame.inlineRun > limits_.maxInlineRun && !isVoidTag && !isRawText(tag) && tag != GUMBO_TAG_TEXTAREA &&
        tag != GUMBO_TAG_TITLE) {
      // Past the run of inline elements: empty, what it held after it, in the same parent.
      out_ += end;
      frame.depth = parent.depth;
      frame.inlineRun = parent.inlineRun;
      stack_.push_back(frame);
      return;
    }
    if (frame.depth >= limits_.maxDepth) {
      // The deepest allowed level: what the element holds goes after it.
      out_ += end;
      frame.flat = true;
      stack_.push_back(frame);
      return;
    }
    if (isVoidTag) return;
    if ((tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_TEXTAREA || tag == GUMBO_TAG_LISTING) && e.children.length > 0) {
      const GumboNode* first = childAt(&e.children, 0);
      if ((first->type == GUMBO_NODE_TEXT || first->type == GUMBO_NODE_WHITESPACE) && first->v.text.text[0] == '\n')
        out_ += '\n';  // the parser drops one leading line break there
    }
    frame.raw = html && isRawText(tag);
    frame.end = std::move(end);
    stack_.push_back(std::move(frame));
  }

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
  std::string out_;
  std::vector<Frame> stack_;
};

bool within(const HTMLNesting& m, const HTMLNestingLimits& limits) {
  return m.depth <= limits.maxDepth && m.tableDepth <= limits.maxTableDepth && m.inlineRun <= limits.maxInlineRun &&
         m.errors < limits.maxErrors;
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
  bool changed = false;
  std::string bounded = boundOpenElements(html, limits.maxOpenElements, &changed, limits.maxActiveFormatting);
  auto doc = std::make_unique<GumboTree>(bounded, static_cast<int>(limits.maxErrors));
  HTMLNesting m = measure(doc->document());
  m.errors = doc->errorCount();
  if (!changed && within(m, limits)) return html;
  Writer writer(limits);
  // Written out, a tree parses back to itself but for what the parser moves; a few rounds
  // settle that.
  // The parsed tree points into the text it was parsed from.
  std::string texts[2];
  for (int round = 0; round < 3; ++round) {
    std::string& text = texts[round % 2];
    text = writer.write(doc->document());
    doc = std::make_unique<GumboTree>(text, static_cast<int>(limits.maxErrors));
    m = measure(doc->document());
    m.errors = doc->errorCount();
    if (within(m, limits)) return text;
  }
  return textOnly(doc->document());
}

}  // namespace ui
