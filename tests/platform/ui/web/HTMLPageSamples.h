#pragma once
// Pages for the web view's tests: a maker of pages in the style of hand-written and older
// published ones, and what the parser's tree of a page says (the whole tree as text; each
// text's link).
#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace html_pages {

inline const GumboVector* kids(const GumboNode* n) {
  if (n->type == GUMBO_NODE_DOCUMENT) return &n->v.document.children;
  if (n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE) return &n->v.element.children;
  return nullptr;
}

inline std::string elementName(const GumboElement& e) {
  std::string name;
  if (e.tag != GUMBO_TAG_UNKNOWN) {
    name = gumbo_normalized_tagname(e.tag);
  } else {
    GumboStringPiece piece = e.original_tag;
    gumbo_tag_from_original_text(&piece);
    name.assign(piece.data ? piece.data : "", piece.length);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return std::to_string(e.tag_namespace) + ":" + name;
}

inline std::string attributesOf(const GumboElement& e) {
  std::vector<std::string> all;
  for (unsigned i = 0; i < e.attributes.length; ++i) {
    auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
    all.push_back(std::string(a->name) + "=" + a->value);
  }
  std::sort(all.begin(), all.end());
  std::string out;
  for (auto& a : all) out += " " + a;
  return out;
}

/// The whole tree as text: every element with its attributes, every text, in order.
inline std::string treeText(const GumboNode* document) {
  std::string out;
  struct Item { const GumboNode* node; int depth; bool close; };
  std::vector<Item> stack{{document, 0, false}};
  std::string pendingText;
  auto flush = [&] {
    if (!pendingText.empty()) out += "\"" + pendingText + "\"\n";
    pendingText.clear();
  };
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    if (it.close) { flush(); out += "/\n"; continue; }
    const GumboNode* n = it.node;
    if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
      pendingText += n->v.text.text;
      continue;
    }
    if (n->type == GUMBO_NODE_COMMENT) continue;
    flush();
    if (n->type != GUMBO_NODE_DOCUMENT) out += "<" + elementName(n->v.element) + attributesOf(n->v.element) + ">\n";
    stack.push_back({n, it.depth, true});
    const GumboVector* c = kids(n);
    for (unsigned i = c->length; i > 0; --i) stack.push_back({static_cast<const GumboNode*>(c->data[i - 1]), it.depth + 1, false});
  }
  flush();
  return out;
}

/// Each text's link: the address of the nearest `a` around it ("" when it has none, "-" when
/// that `a` has no address), runs of one link joined, space left out.
inline std::vector<std::pair<std::string, std::string>> linkedTexts(const GumboNode* document) {
  std::vector<std::pair<std::string, std::string>> out;
  struct Item { const GumboNode* node; std::string link; };
  std::vector<Item> stack{{document, ""}};
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    const GumboNode* n = it.node;
    if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_CDATA) {
      std::string t;
      for (const char* p = n->v.text.text; *p; ++p)
        if (!std::isspace(static_cast<unsigned char>(*p))) t += *p;
      if (t.empty()) continue;
      if (!out.empty() && out.back().second == it.link) out.back().first += t;
      else out.push_back({t, it.link});
      continue;
    }
    const GumboVector* c = kids(n);
    if (!c) continue;
    std::string link = it.link;
    if (n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == GUMBO_TAG_A && n->v.element.tag_namespace == GUMBO_NAMESPACE_HTML) {
      const GumboAttribute* href = gumbo_get_attribute(&n->v.element.attributes, "href");
      link = href ? std::string("@") + href->value : "-";
    }
    for (unsigned i = c->length; i > 0; --i) stack.push_back({static_cast<const GumboNode*>(c->data[i - 1]), link});
  }
  return out;
}

// Elements a reader sees as apart from what is around them: their edges part words.
inline bool partsWords(const GumboNode* n) {
  if (n->type != GUMBO_NODE_ELEMENT || n->v.element.tag_namespace != GUMBO_NAMESPACE_HTML) return false;
  switch (n->v.element.tag) {
    case GUMBO_TAG_BODY: case GUMBO_TAG_P: case GUMBO_TAG_DIV: case GUMBO_TAG_H1: case GUMBO_TAG_H2:
    case GUMBO_TAG_H3: case GUMBO_TAG_UL: case GUMBO_TAG_OL: case GUMBO_TAG_LI: case GUMBO_TAG_DL:
    case GUMBO_TAG_DT: case GUMBO_TAG_DD: case GUMBO_TAG_TABLE: case GUMBO_TAG_TBODY: case GUMBO_TAG_TR:
    case GUMBO_TAG_TD: case GUMBO_TAG_TH: case GUMBO_TAG_CAPTION: case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_PRE: case GUMBO_TAG_BR: case GUMBO_TAG_HR: case GUMBO_TAG_CENTER:
      return true;
    default:
      return false;
  }
}

inline bool unshown(const GumboNode* n) {
  if (n->type != GUMBO_NODE_ELEMENT) return false;
  switch (n->v.element.tag) {
    case GUMBO_TAG_HEAD: case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_TITLE:
      return true;
    default:
      return false;
  }
}

/// The words a reader sees, in order: the tree's text but that of scripts, styles and the
/// head, parted at white space and at the edges of blocks and line breaks.
inline std::vector<std::string> wordsOf(const GumboNode* document) {
  std::string text;
  struct Item {
    const GumboNode* node;
    bool close;
  };
  std::vector<Item> stack{{document, false}};
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    const GumboNode* n = it.node;
    if (it.close || partsWords(n)) text += ' ';
    if (it.close) continue;
    if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
      text += n->v.text.text;
      continue;
    }
    if (unshown(n)) continue;
    const GumboVector* c = kids(n);
    if (!c) continue;
    if (partsWords(n)) stack.push_back({n, true});
    for (unsigned i = c->length; i > 0; --i) stack.push_back({static_cast<const GumboNode*>(c->data[i - 1]), false});
  }
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

/// Whether the engine's words are the page's, in order, none joined to the next: the page's
/// text with a line break at most where there was none (a left-out tag that the parser would
/// have ignored). Empty when they are; else where they first part, with the words around it.
inline std::string wordsKept(const std::vector<std::string>& engine, const std::vector<std::string>& page) {
  std::string joined, want;
  std::vector<size_t> ends, wantEnds;
  for (const std::string& w : engine) ends.push_back((joined += w).size());
  for (const std::string& w : page) wantEnds.push_back((want += w).size());
  size_t at = 0;
  while (at < joined.size() && at < want.size() && joined[at] == want[at]) ++at;
  size_t e = 0, p = 0;
  if (at == joined.size() && at == want.size()) {
    for (; p < wantEnds.size(); ++p) {
      while (e < ends.size() && ends[e] < wantEnds[p]) ++e;
      if (e == ends.size() || ends[e] != wantEnds[p]) break;  // two of the page's words joined
    }
    if (p == wantEnds.size()) return "";
  } else {
    while (p < wantEnds.size() && wantEnds[p] <= at) ++p;
    while (e < ends.size() && ends[e] <= at) ++e;
  }
  auto around = [](const std::vector<std::string>& v, size_t i) {
    std::string out;
    for (size_t k = i > 3 ? i - 3 : 0; k < std::min(v.size(), i + 4); ++k) out += (k == i ? " [" : " ") + v[k] + (k == i ? "]" : "");
    return out;
  };
  return "page word " + std::to_string(p) + " of " + std::to_string(page.size()) + ": engine" + around(engine, e) +
         " / page" + around(page, p);
}

/// A page as hand-written and older publishing systems write them: paragraphs, headings,
/// lists, tables, formatting and links, end tags left out now and then, XHTML-style
/// self-closed tags, markers (cells, captions, objects, marquees), under 40 open elements.
class PageMaker {
 public:
  explicit PageMaker(uint32_t seed) : rng_(seed) {}

  std::string page() {
    out_.clear();
    open_.clear();
    links_ = 0;
    if (chance(0.3)) out_ += chance(0.5) ? "<!DOCTYPE html>" : "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">";
    if (chance(0.5)) out_ += "<html><head><title>t</title></head><body>";
    int tokens = 20 + pick(220);
    for (int i = 0; i < tokens; ++i) step();
    while (!open_.empty()) close();
    return out_;
  }

 private:
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  std::string word() {
    static const char* words[] = {"alpha", "beta", "gamma", "delta", "news", "page", "text", "more", "link", "item", "\u6587\u5b57"};
    return words[pick(11)];
  }
  void open(const std::string& name, const std::string& attrs = "") {
    out_ += "<" + name + attrs + ">";
    open_.push_back(name);
  }
  void close() {
    std::string name = open_.back();
    open_.pop_back();
    if (chance(0.7)) out_ += "</" + name + ">";
  }
  void step() {
    int r = pick(100);
    if (open_.size() >= 30) { close(); return; }
    if (r < 28) {
      out_ += word();
      if (chance(0.5)) out_ += " ";
    } else if (r < 40) {
      static const char* blocks[] = {"p", "div", "h2", "h3", "blockquote", "center", "li", "dd", "dt", "pre"};
      std::string b = blocks[pick(10)];
      if (b == "li" && chance(0.5)) open(chance(0.5) ? "ul" : "ol");
      if (chance(0.2)) { out_ += "<" + b + "/>"; return; }
      open(b, chance(0.2) ? " class=\"c" + std::to_string(pick(5)) + "\"" : "");
    } else if (r < 62) {
      static const char* formatting[] = {"b", "i", "em", "strong", "u", "s", "small", "big", "tt", "code", "strike", "nobr", "span", "font", "font"};
      std::string f = formatting[pick(15)];
      std::string attrs;
      if (f == "font") attrs = chance(0.5) ? " color=\"#" + std::to_string(100000 + pick(900000)) + "\"" : " face=\"f" + std::to_string(pick(4)) + "\"";
      else if (chance(0.2)) attrs = " class=\"k" + std::to_string(pick(6)) + "\"";
      open(f, attrs);
    } else if (r < 72) {
      if (chance(0.35)) {
        std::string anchor = "<a name=\"s" + std::to_string(links_++) + "\"";
        if (chance(0.5)) { out_ += anchor + "/>"; return; }
        open("a", anchor.substr(2));
        return;
      }
      open("a", " href=\"/p/" + std::to_string(links_++) + "\"");
    } else if (r < 80) {
      if (!open_.empty()) close();
    } else if (r < 84) {
      // An end tag for something further down, or for nothing open.
      if (!open_.empty() && chance(0.7)) {
        size_t k = static_cast<size_t>(pick(static_cast<int>(open_.size())));
        out_ += "</" + open_[k] + ">";
      } else {
        static const char* any[] = {"b", "p", "div", "a", "font", "td", "span"};
        out_ += std::string("</") + any[pick(7)] + ">";
      }
    } else if (r < 89) {
      static const char* voids[] = {"<br>", "<br/>", "<br />", "<img src=\"x.png\"/>", "<hr/>", "<hr>", "<input type=\"text\"/>", "<wbr>"};
      out_ += voids[pick(8)];
    } else if (r < 94) {
      int tables = 0;
      for (auto& o : open_) tables += o == "table";
      if (tables >= 3) return;
      open("table", chance(0.3) ? " border=\"1\"" : "");
      if (chance(0.3)) { open("caption"); out_ += word(); close(); }
      open("tr");
      open(chance(0.8) ? "td" : "th");
    } else if (r < 97) {
      bool inTable = std::find(open_.begin(), open_.end(), "tr") != open_.end();
      if (inTable) {
        while (open_.back() != "tr") close();
        if (chance(0.3)) { close(); open("tr"); }
        open("td");
      } else {
        open(chance(0.5) ? "object" : "marquee");
      }
    } else {
      out_ += chance(0.5) ? "<!-- note -->" : "&amp; &lt;";
    }
  }

  std::mt19937 rng_;
  std::string out_;
  std::vector<std::string> open_;
  int links_ = 0;
};

}  // namespace html_pages
