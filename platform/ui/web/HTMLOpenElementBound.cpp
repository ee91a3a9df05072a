#include "platform/ui/web/HTMLOpenElementBound.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "platform/ui/web/HTMLTextStyling.h"

namespace ui {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool oneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

// The parser's element categories that decide how far start and end tags reach.
enum Kind : unsigned {
  kSpecial = 1,       // stops an end tag of another name
  kBoundary = 2,      // ends the scope that most end tags look in
  kFormatting = 4,    // kept on the list of active formatting elements
  kClosesP = 8,       // closes an open paragraph
  kVoid = 16,         // never open
  kRawText = 32,      // holds text only, up to its own end tag
  kHeading = 64,
  kTableScope = 128,  // ends the scope that table end tags look in
  kMarker = 256,      // puts a marker on the list while open
  kBlock = 512,       // ends a run of inline elements
  kHeadOnly = 1024,   // handled as the head's, never opened in the body
};

unsigned kindOf(const std::string& n) {
  unsigned k = 0;
  if (oneOf(n, {"address", "applet", "area", "article", "aside", "base", "basefont", "bgsound", "blockquote",
                "body", "br", "button", "caption", "center", "col", "colgroup", "dd", "details", "dir", "div",
                "dl", "dt", "embed", "fieldset", "figcaption", "figure", "footer", "form", "frame", "frameset",
                "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hgroup", "hr", "html", "iframe", "img",
                "input", "keygen", "li", "link", "listing", "main", "marquee", "menu", "meta", "nav", "noembed",
                "noframes", "object", "ol", "p", "param", "plaintext", "pre", "script", "section",
                "select", "source", "style", "summary", "table", "tbody", "td", "template", "textarea", "tfoot",
                "th", "thead", "title", "tr", "track", "ul", "wbr", "xmp"}))
    k |= kSpecial;
  if (oneOf(n, {"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template"})) k |= kBoundary;
  if (oneOf(n, {"applet", "caption", "td", "th", "marquee", "object", "template"})) k |= kMarker;
  if (oneOf(n, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"}))
    k |= kFormatting;
  if (oneOf(n, {"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl",
                "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "ol", "p",
                "section", "summary", "ul", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "listing", "form", "hr",
                "li", "dd", "dt", "xmp"}))
    k |= kClosesP;
  if (oneOf(n, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img",
                "input", "isindex", "keygen", "link", "meta", "param", "source", "track", "wbr", "html", "head",
                "body", "frameset", "colgroup"}))
    k |= kVoid;  // html, head and body merge into the ones the parser made; never nested
  if (oneOf(n, {"script", "style", "xmp", "iframe", "noembed", "noframes", "textarea", "title"})) k |= kRawText;
  if (oneOf(n, {"h1", "h2", "h3", "h4", "h5", "h6"})) k |= kHeading;
  if (oneOf(n, {"html", "table", "template"})) k |= kTableScope;
  if (oneOf(n, {"html", "body", "p", "center", "h1", "h2", "h3", "h4", "h5", "h6", "div", "section", "article",
                "header", "footer", "nav", "aside", "main", "figure", "figcaption", "address", "blockquote", "form",
                "fieldset", "details", "summary", "hr", "pre", "xmp", "plaintext", "listing", "ul", "menu", "dir",
                "ol", "li", "dd", "dl", "dt", "table", "thead", "tbody", "tfoot", "tr", "td", "th", "caption"}))
    k |= kBlock;
  if (oneOf(n, {"base", "basefont", "bgsound", "link", "meta", "noframes", "script", "style", "template", "title"}))
    k |= kHeadOnly;
  return k;
}

/// One tag's attributes as the parser compares them: names lowered, the first of a name
/// kept, sorted, so that two tags alike to the parser get the same text.
std::string attributeKey(const std::string& html, size_t at, size_t end) {
  std::vector<std::pair<std::string, std::string>> attributes;
  while (at < end) {
    char c = html[at];
    if (isSpace(c) || c == '/' || c == '>') {
      ++at;
      continue;
    }
    std::string name(1, lower(c));
    ++at;
    while (at < end && !isSpace(html[at]) && html[at] != '/' && html[at] != '>' && html[at] != '=')
      name += lower(html[at++]);
    while (at < end && isSpace(html[at])) ++at;
    std::string value;
    if (at < end && html[at] == '=') {
      ++at;
      while (at < end && isSpace(html[at])) ++at;
      if (at < end && (html[at] == '"' || html[at] == '\'')) {
        size_t close = html.find(html[at], at + 1);
        if (close == std::string::npos || close > end) close = end;
        value.assign(html, at + 1, close - at - 1);
        at = close + 1;
      } else {
        while (at < end && !isSpace(html[at]) && html[at] != '>') value += html[at++];
      }
    }
    bool seen = false;
    for (auto& [n, v] : attributes) seen = seen || n == name;
    if (!seen) attributes.emplace_back(std::move(name), std::move(value));
  }
  std::sort(attributes.begin(), attributes.end());
  std::string key;
  for (auto& [n, v] : attributes) {
    key += n;
    key += '\0';
    key += v;
    key += '\0';
  }
  return key;
}

class Bounder {
 public:
  Bounder(const std::string& html, size_t maxOpen, size_t maxFormatting, size_t maxElements, size_t maxParserMade,
          size_t maxOpenStyling)
      : html_(html), maxOpen_(maxOpen), maxOpenStyling_(std::min(maxOpen, maxOpenStyling)),
        maxFormatting_(maxFormatting), maxElements_(maxElements), maxParserMade_(maxParserMade) {}

  BoundedMarkup run() {
    size_t i = 0, n = html_.size();
    quirks_ = !startsWithHTMLDoctype();
    while (i < n) {
      if ((created_ >= maxElements_ || parserMade_ >= maxParserMade_) && !inRawText_) {
        cutRest(i);
        break;
      }
      size_t j = html_.find('<', i);
      text(i, j == std::string::npos ? n : j);
      if (j == std::string::npos || j + 1 >= n) break;
      if (size_t past = pastCommentOrDeclaration(j); past != j) {
        if (past == std::string::npos) break;
        i = past;
      } else if (html_[j + 1] == '/' && j + 2 < n && isAlpha(html_[j + 2])) {
        size_t end = tagEnd(j + 2, nullptr);
        if (end == std::string::npos) break;
        endTag(nameAt(j + 2), j, end);
        inRawText_ = false;
        i = end;
      } else if (isAlpha(html_[j + 1])) {
        bool selfClosing = false;
        size_t end = tagEnd(j + 1, &selfClosing);
        if (end == std::string::npos) break;
        std::string name = nameAt(j + 1);
        if (name == "plaintext" && !inSelect()) break;  // the rest is text
        i = startTag(name, j, end, selfClosing);
      } else {
        text(j, j + 1);
        i = j + 1;
      }
    }
    BoundedMarkup out;
    out.elements = created_;
    out.parserMade = parserMade_;
    out.cut = cut_;
    out.cutOnly = cut_ && edits_.size() == 1;
    if (edits_.empty()) {
      out.html = html_;
      return out;
    }
    out.changed = true;
    std::sort(edits_.begin(), edits_.end(), [](const Edit& a, const Edit& b) { return a.from < b.from; });
    out.html.reserve(html_.size() + edits_.size() * 4);
    size_t from = 0;
    for (const Edit& e : edits_) {
      out.html.append(html_, from, e.from - from);
      if (e.renamedStart) out.renamed.emplace_back(out.html.size() - 1, e.name);
      out.html += e.with;
      from = e.to;
    }
    out.html.append(html_, from, std::string::npos);
    return out;
  }

 private:
  struct Open {
    int tag;
    unsigned kind;
    int key;        // a formatting element's tag and attributes, as the parser compares them
    uint32_t id;
    size_t runFormatting;  // formatting elements in the run of inline elements this one ends
  };
  struct Entry {
    int tag;
    int key;
    uint32_t id;          // 0 for a marker
    uint32_t originalId;  // the element its start tag opened
    size_t startTag;      // where that start tag is in the markup
  };
  struct Edit {
    size_t from, to;
    std::string with;
    bool renamedStart;
    std::string name;
  };

  bool startsWithHTMLDoctype() const {
    size_t at = 0;
    while (at < html_.size() && isSpace(html_[at])) ++at;
    if (html_.size() - at < 14) return false;
    std::string head;
    for (size_t k = at; k < at + 14; ++k) head += lower(html_[k]);
    if (head.compare(0, 9, "<!doctype") != 0) return false;
    size_t end = html_.find('>', at);
    std::string doctype;
    for (size_t k = at + 9; k < std::min(end, html_.size()); ++k) doctype += lower(html_[k]);
    size_t name = doctype.find_first_not_of(" \t\n\r\f");
    if (name == std::string::npos || doctype.compare(name, 4, "html") != 0) return false;
    // Legacy public identifiers the parser reads in quirks mode.
    bool system = doctype.find("system") != std::string::npos || countQuotes(doctype) >= 4;
    if (doctype.find("-//w3c//dtd html 4.01 transitional") != std::string::npos && !system) return false;
    if (doctype.find("-//w3c//dtd html 4.01 frameset") != std::string::npos && !system) return false;
    for (const char* legacy : {"-//w3c//dtd html 3", "-//w3c//dtd html 4.0 ", "-//ietf//dtd html", "-//w3o//",
                               "-//netscape", "-//microsoft", "-//softquad", "-//webtechs"})
      if (doctype.find(legacy) != std::string::npos) return false;
    return true;
  }
  static int countQuotes(const std::string& s) {
    return static_cast<int>(std::count(s.begin(), s.end(), '"') + std::count(s.begin(), s.end(), '\''));
  }

  std::string nameAt(size_t at) const {
    std::string name;
    for (; at < html_.size() && !isSpace(html_[at]) && html_[at] != '/' && html_[at] != '>'; ++at)
      name += lower(html_[at]);
    return name;
  }

  /// Just past the comment, doctype or processing instruction whose '<' is at `j` (followed by
  /// at least one character), npos when the markup ends inside it, or `j` when none starts there.
  size_t pastCommentOrDeclaration(size_t j) const {
    if (html_.compare(j, 4, "<!--") == 0) {
      size_t end = html_.find("-->", j + 4);
      return end == std::string::npos ? end : end + 3;
    }
    if (html_[j + 1] == '!' || html_[j + 1] == '?') {
      size_t end = html_.find('>', j + 1);
      return end == std::string::npos ? end : end + 1;
    }
    return j;
  }

  /// Just past the tag's '>' (quoted values may hold '>'), or npos when the markup ends first.
  size_t tagEnd(size_t at, bool* selfClosing) const {
    size_t n = html_.size();
    while (at < n && !isSpace(html_[at]) && html_[at] != '/' && html_[at] != '>') ++at;
    while (at < n) {
      char c = html_[at];
      if (c == '>') return at + 1;
      if (isSpace(c)) { ++at; continue; }
      if (c == '/') {
        if (at + 1 < n && html_[at + 1] == '>') {
          if (selfClosing) *selfClosing = true;
          return at + 2;
        }
        ++at;
        continue;
      }
      ++at;  // an attribute name, its first character may be '='
      while (at < n && !isSpace(html_[at]) && html_[at] != '/' && html_[at] != '>' && html_[at] != '=') ++at;
      while (at < n && isSpace(html_[at])) ++at;
      if (at < n && html_[at] == '=') {
        ++at;
        while (at < n && isSpace(html_[at])) ++at;
        if (at < n && (html_[at] == '"' || html_[at] == '\'')) {
          size_t close = html_.find(html_[at], at + 1);
          if (close == std::string::npos) return std::string::npos;
          at = close + 1;
        } else {
          while (at < n && !isSpace(html_[at]) && html_[at] != '>') ++at;
        }
      }
    }
    return std::string::npos;
  }

  int intern(const std::string& s, std::unordered_map<std::string, int>& table) {
    return table.emplace(s, static_cast<int>(table.size())).first->second;
  }
  int tagId(const std::string& name) {
    int id = intern(name, tags_);
    if (static_cast<size_t>(id) == kinds_.size()) {
      kinds_.push_back(kindOf(name));
      names_.push_back(name);
    }
    return id;
  }
  unsigned kind(int tag) const { return kinds_[static_cast<size_t>(tag)]; }
  const std::string& names(int tag) const { return names_[static_cast<size_t>(tag)]; }

  // --- The stack of open elements.

  void push(int tag, int key) {
    unsigned k = kind(tag);
    size_t run = (open_.empty() || (open_.back().kind & kBlock)) ? 0 : open_.back().runFormatting;
    if (k & kBlock) run = 0;
    if (k & kFormatting) ++run;
    open_.push_back({tag, k, key, ++nextId_, run});
    ++created_;
    if (k & kFormatting) onStack_.insert(nextId_);
    if (names(tag) == "select") ++selects_;
    if (names(tag) == "svg" || names(tag) == "math") ++foreign_;
    if (k & kMarker) {
      markers_.push_back(list_.size());
      list_.push_back({tag, -1, 0, 0, 0});
    }
  }

  void popOne() {
    Open top = open_.back();
    open_.pop_back();
    if (top.kind & kFormatting) onStack_.erase(top.id);
    if (names(top.tag) == "select") --selects_;
    if (names(top.tag) == "svg" || names(top.tag) == "math") --foreign_;
    if (top.kind & kMarker) clearToMarker();
  }

  /// Pops down to and with the entry at `index`; formatting elements closed on the way stay
  /// on the list.
  void popTo(size_t index) {
    while (open_.size() > index) popOne();
  }

  bool inSelect() const { return selects_ > 0; }

  /// The index of the nearest open `tag` that a scope check finds, or npos.
  size_t findInScope(int tag, unsigned stopKinds, int alsoStop = -1) const {
    for (size_t k = open_.size(); k > 0; --k) {
      const Open& e = open_[k - 1];
      if (e.tag == tag) return k - 1;
      if ((e.kind & stopKinds) || e.tag == alsoStop) return std::string::npos;
    }
    return std::string::npos;
  }

  size_t stackIndexOf(uint32_t id) const {
    for (size_t k = open_.size(); k > 0; --k)
      if (open_[k - 1].id == id) return k - 1;
    return std::string::npos;
  }

  void closeP() {
    size_t at = findInScope(pTag_, kBoundary, buttonTag_);
    if (at != std::string::npos) popTo(at);
  }

  // --- The list of active formatting elements.

  // Entries are only ever taken out after the last marker, so markers keep their places.
  size_t afterLastMarker() const { return markers_.empty() ? 0 : markers_.back() + 1; }

  size_t listIndexOf(uint32_t id) const {
    for (size_t k = list_.size(); k > 0; --k) {
      if (list_[k - 1].id == id) return k - 1;
      if (list_[k - 1].id == 0) break;
    }
    return std::string::npos;
  }

  void clearToMarker() {
    while (!list_.empty()) {
      bool marker = list_.back().id == 0;
      list_.pop_back();
      if (marker) {
        markers_.pop_back();
        break;
      }
    }
  }

  bool lingering(const Entry& e) const { return e.id != 0 && !onStack_.count(e.id); }

  /// The parser opens again each entry after the last marker or open one.
  void reconstruct() {
    if (list_.empty() || !lingering(list_.back())) return;
    size_t first = list_.size() - 1;
    while (first > 0 && lingering(list_[first - 1])) --first;
    for (size_t k = first; k < list_.size(); ++k) {
      push(list_[k].tag, list_[k].key);
      list_[k].id = open_.back().id;
    }
    parserMade_ += list_.size() - first;
    bound();
  }

  /// The parser opens the whole list again in every block after; past the bound the oldest
  /// entry goes, so what the text is nearest to stays.
  void bound() {
    while (!open_.empty() &&
           (open_.back().runFormatting > maxFormatting_ || list_.size() - afterLastMarker() > 2 * maxFormatting_))
      if (!evictOldest()) break;
  }

  /// Adds the element just pushed; of four alike after the last marker the earliest goes.
  void addFormatting(size_t startTag) {
    const Open& e = open_.back();
    size_t from = afterLastMarker(), alike = 0, earliest = 0;
    for (size_t k = list_.size(); k > from; --k)
      if (list_[k - 1].tag == e.tag && list_[k - 1].key == e.key) {
        ++alike;
        earliest = k - 1;
      }
    if (alike >= 3) list_.erase(list_.begin() + static_cast<long>(earliest));
    list_.push_back({e.tag, e.key, e.id, e.id, startTag});
  }

  /// The parser's handling of a misnested formatting end tag, as far as the stack and the list go.
  void adopt(int tag) {
    if (!open_.empty() && open_.back().tag == tag && listIndexOf(open_.back().id) == std::string::npos) {
      popOne();
      return;
    }
    for (int outer = 0; outer < 8; ++outer) {
      size_t from = afterLastMarker(), fi = std::string::npos;
      for (size_t k = list_.size(); k > from; --k)
        if (list_[k - 1].tag == tag) {
          fi = k - 1;
          break;
        }
      if (fi == std::string::npos) {
        otherEndTag(tag);
        return;
      }
      uint32_t feId = list_[fi].id;
      size_t fs = stackIndexOf(feId);
      if (fs == std::string::npos) {
        list_.erase(list_.begin() + static_cast<long>(fi));
        return;
      }
      for (size_t k = fs + 1; k < open_.size(); ++k)
        if (open_[k].kind & kBoundary) return;  // not in scope
      size_t fb = std::string::npos;
      for (size_t k = fs + 1; k < open_.size(); ++k)
        if (open_[k].kind & kSpecial) {
          fb = k;
          break;
        }
      if (fb == std::string::npos) {
        popTo(fs);
        if (size_t at = listIndexOf(feId); at != std::string::npos) list_.erase(list_.begin() + static_cast<long>(at));
        return;
      }
      size_t bookmark = fi + 1;
      size_t node = fb;
      bool lastIsFurthest = true;
      for (int inner = 1;; ++inner) {
        --node;
        if (node == fs) break;
        size_t entry = (open_[node].kind & kFormatting) ? listIndexOf(open_[node].id) : std::string::npos;
        if (inner > 3 && entry != std::string::npos) {
          list_.erase(list_.begin() + static_cast<long>(entry));
          if (entry < bookmark) --bookmark;
          entry = std::string::npos;
        }
        if (entry == std::string::npos) {
          if (open_[node].kind & kFormatting) onStack_.erase(open_[node].id);
          open_.erase(open_.begin() + static_cast<long>(node));
          --fb;
          continue;
        }
        // Replaced by a copy, in the list and on the stack.
        ++created_;
        ++parserMade_;
        onStack_.erase(open_[node].id);
        open_[node].id = ++nextId_;
        onStack_.insert(nextId_);
        list_[entry].id = nextId_;
        if (lastIsFurthest) bookmark = entry + 1;
        lastIsFurthest = false;
      }
      // A copy of the formatting element goes just inside the furthest block.
      ++created_;
      ++parserMade_;
      Open copy = open_[fs];
      copy.id = ++nextId_;
      onStack_.erase(feId);
      onStack_.insert(copy.id);
      Entry entry = list_[fi];
      entry.id = copy.id;
      list_.insert(list_.begin() + static_cast<long>(bookmark), entry);
      if (size_t at = listIndexOf(feId); at != std::string::npos) list_.erase(list_.begin() + static_cast<long>(at));
      open_.insert(open_.begin() + static_cast<long>(fb) + 1, copy);
      open_.erase(open_.begin() + static_cast<long>(fs));
    }
  }

  void otherEndTag(int tag) {
    for (size_t k = open_.size(); k > 0; --k) {
      const Open& e = open_[k - 1];
      if (e.tag == tag) {
        popTo(k - 1);
        return;
      }
      if (e.kind & kSpecial) return;
    }
  }

  // --- Tokens.

  bool inTableText() const {
    if (open_.empty()) return false;
    const std::string& current = names(open_.back().tag);
    return current == "table" || current == "tbody" || current == "thead" || current == "tfoot" || current == "tr";
  }

  void text(size_t from, size_t to) {
    if (from >= to || inSelect()) return;
    bool space = true;
    for (size_t k = from; k < to && space; ++k) space = isSpace(html_[k]);
    if (space && (inTableText() || !inBody_)) return;
    inBody_ = true;
    reconstruct();
  }

  void cut(size_t from, size_t to, int tag) {
    leaveOut(from, to, names(tag));
    ++dropped_[tag];
  }

  size_t startTag(const std::string& name, size_t from, size_t end, bool selfClosing) {
    int tag = tagId(name);
    unsigned k = kind(tag);
    if (k & kRawText) {
      ++created_;
      inRawText_ = true;  // up to its end tag, which comes next
      if (name == "xmp") {
        closeP();
        reconstruct();
      }
      return rawTextEnd(name, end);
    }
    if (k & kHeadOnly) {
      ++created_;
      return end;
    }
    if (name == "html" || name == "head" || name == "body" || name == "frameset") {
      if (name == "body") inBody_ = true;
      return end;
    }
    inBody_ = true;
    if (inSelect()) {
      // Only these reach the parser inside a list of options.
      if (name == "option" || name == "optgroup") {
        if (!open_.empty() && names(open_.back().tag) == "option") popOne();
        if (name == "optgroup" && !open_.empty() && names(open_.back().tag) == "optgroup") popOne();
      } else if (name == "select" || name == "input" || name == "keygen" || name == "textarea") {
        size_t at = findInScope(tagId("select"), kTableScope);
        if (at != std::string::npos) popTo(at);
        if (name != "select") return startTag(name, from, end, selfClosing);
        return end;
      } else {
        return end;
      }
    }
    if (k & kVoid) {
      ++created_;
      if (name == "area" || name == "br" || name == "embed" || name == "img" || name == "image" || name == "keygen" ||
          name == "wbr" || name == "input")
        reconstruct();
      if (name == "hr") closeP();
      return end;
    }
    if (foreign_ > 0 && selfClosing) {
      ++created_;
      return end;
    }
    if (k & kClosesP) closeP();
    bool reconstructs = !(k & (kClosesP | kBlock));
    if (name == "li" || name == "dd" || name == "dt") {
      for (size_t i = open_.size(); i > 0; --i) {
        const Open& e = open_[i - 1];
        const std::string& other = names(e.tag);
        if (other == name || (name != "li" && (other == "dd" || other == "dt"))) {
          popTo(i - 1);
          break;
        }
        if ((e.kind & kSpecial) && other != "address" && other != "div" && other != "p") break;
      }
    } else if (k & kHeading) {
      if (!open_.empty() && (open_.back().kind & kHeading)) popOne();
    } else if (name == "option" || name == "optgroup") {
      if (!open_.empty() && names(open_.back().tag) == "option") popOne();
    } else if (name == "td" || name == "th" || name == "tr" || name == "tbody" || name == "thead" ||
               name == "tfoot" || name == "caption" || name == "table") {
      if (!tablePart(name)) return end;
      reconstructs = false;
    } else if (name == "button") {
      size_t at = findInScope(tag, kBoundary);
      if (at != std::string::npos) popTo(at);
    } else if (name == "a") {
      size_t from2 = afterLastMarker();
      for (size_t i = list_.size(); i > from2; --i)
        if (list_[i - 1].tag == tag) {
          uint32_t earlier = list_[i - 1].id;
          adopt(tag);
          if (size_t at = listIndexOf(earlier); at != std::string::npos)
            list_.erase(list_.begin() + static_cast<long>(at));
          if (size_t at = stackIndexOf(earlier); at != std::string::npos) {
            onStack_.erase(earlier);
            open_.erase(open_.begin() + static_cast<long>(at));
          }
          break;
        }
    } else if (name == "nobr") {
      reconstruct();
      if (findInScope(tag, kBoundary) != std::string::npos) adopt(tag);
    } else if (name == "svg" || name == "math") {
      reconstruct();
      if (selfClosing) {
        ++created_;
        return end;
      }
    }
    if (reconstructs) reconstruct();
    // Past the bound on open elements the start tag is left out; the elements the parser
    // would open again for the next text count as open. Elements that only style text go
    // first, so that what carries meaning keeps the room to the bound.
    // A link may pass the bound by one: each ends the one before it (above), so they never
    // pile up, and the text past the bound keeps its link.
    size_t open = open_.size() + pendingReconstruction();
    if (open >= maxOpen_ + (name == "a" ? 1 : 0) || (open >= maxOpenStyling_ && onlyStyles(name, from, end))) {
      cut(from, end, tag);
      return end;
    }
    if (k & kFormatting) {
      push(tag, keyOf(name, from, end));
      addFormatting(from);
      bound();
      return end;
    }
    push(tag, -1);
    return end;
  }

  bool onlyStyles(const std::string& name, size_t from, size_t end) const {
    return onlyStylesText(name) && !mentionsDisplay(std::string_view(html_).substr(from, end - from));
  }

  /// Takes the oldest entry but a link off the list by renaming its start tag: the parser keeps
  /// that element where it stands and opens it nowhere else.
  bool evictOldest() {
    size_t from = afterLastMarker();
    for (size_t k = from; k + 1 < list_.size(); ++k) {
      Entry e = list_[k];
      if (names(e.tag) == "a") continue;
      list_.erase(list_.begin() + static_cast<long>(k));
      std::string name = names(e.tag);  // a copy: naming the renamed tag may grow the table
      edits_.push_back({e.startTag + 1, e.startTag + 1 + name.size(),
                        kRenamedPrefix + html_.substr(e.startTag + 1, name.size()), true, name});
      if (size_t at = stackIndexOf(e.id); at != std::string::npos) {
        onStack_.erase(e.id);
        if (e.id == e.originalId) {
          open_[at].kind = kind(tagId(kRenamedPrefix + name));
          open_[at].tag = tagId(kRenamedPrefix + name);
        } else {
          open_.erase(open_.begin() + static_cast<long>(at));  // a copy the parser now never makes
        }
        recountRun();
      }
      return true;
    }
    return false;
  }

  void recountRun() {
    size_t k = open_.size();
    while (k > 0 && !(open_[k - 1].kind & kBlock)) --k;
    size_t run = 0;
    for (; k < open_.size(); ++k) {
      if (open_[k].kind & kBlock) run = 0;
      if (open_[k].kind & kFormatting) ++run;
      open_[k].runFormatting = run;
    }
  }

  int keyOf(const std::string& name, size_t from, size_t end) {
    return intern(attributeKey(html_, from + 1 + name.size(), end), keys_);
  }

  size_t pendingReconstruction() const {
    size_t n = 0;
    for (size_t k = list_.size(); k > 0 && lingering(list_[k - 1]); --k) ++n;
    return n;
  }

  /// Where the text of raw-text element `name` starting at `from` ends: its own end tag.
  size_t rawTextEnd(const std::string& name, size_t from) const {
    size_t at = from;
    while ((at = html_.find("</", at)) != std::string::npos) {
      size_t m = 0;
      while (m < name.size() && at + 2 + m < html_.size() && lower(html_[at + 2 + m]) == name[m]) ++m;
      char after = at + 2 + m < html_.size() ? html_[at + 2 + m] : '>';
      if (m == name.size() && (isSpace(after) || after == '/' || after == '>')) break;
      at += 2;
    }
    return at == std::string::npos ? html_.size() : at;
  }

  /// A table part closes the parts of the same table that cannot hold it and opens the ones
  /// it needs; false when the parser ignores it.
  bool tablePart(const std::string& name) {
    bool inTable = false;
    for (size_t i = open_.size(); i > 0; --i) {
      const std::string& other = names(open_[i - 1].tag);
      if (name == "table" && (other == "td" || other == "th" || other == "caption")) break;  // nested in a cell
      bool closes = (other == "td" || other == "th")   ? (name != "table")
                    : other == "tr"                    ? (name != "td" && name != "th" && name != "table")
                    : (other == "tbody" || other == "thead" || other == "tfoot")
                        ? (name == "tbody" || name == "thead" || name == "tfoot" || name == "caption")
                    : other == "caption" ? name != "table"
                                         : false;
      if (other == "table" && name == "table") {
        popTo(i - 1);  // a table start tag in a table ends that table
        inTable = false;
        break;
      }
      if (closes) {
        popTo(i - 1);
        inTable = true;
        // A row ends the cell it is in as well as the row before, and a body part or a
        // caption ends the row too.
        bool further = (other == "td" || other == "th") ? (name != "td" && name != "th")
                       : other == "tr"                  ? name != "tr"
                                                        : false;
        if (further) continue;
        break;
      }
      if (other == "table") {
        inTable = true;
        break;
      }
      if (other == "html" || other == "template") break;
    }
    if (name == "table") {
      if (!quirks_) closeP();
      return true;
    }
    if (!inTable) return false;
    std::string current = names(open_.back().tag);
    if ((name == "td" || name == "th") && current != "tr") {
      if (current == "table") push(tagId("tbody"), -1);
      push(tagId("tr"), -1);
    } else if (name == "tr" && current == "table") {
      push(tagId("tbody"), -1);
    }
    return true;
  }

  void endTag(const std::string& name, size_t from, size_t end) {
    int tag = tagId(name);
    if (int& d = dropped_[tag]; d > 0) {
      --d;
      leaveOut(from, end, name);
      return;
    }
    unsigned k = kind(tag);
    if (inSelect()) {
      if (name == "option" || name == "optgroup") {
        if (!open_.empty() && open_.back().tag == tag) popOne();
      } else if (name == "select") {
        size_t at = findInScope(tag, kTableScope);
        if (at != std::string::npos) popTo(at);
      }
      return;
    }
    if (name == "body" || name == "html") return;
    if (name == "br") {
      reconstruct();
      return;
    }
    if (k & kFormatting) {
      adopt(tag);
      return;
    }
    size_t at;
    if (name == "p")
      at = findInScope(tag, kBoundary, buttonTag_);
    else if (oneOf(name, {"table", "caption", "tbody", "thead", "tfoot", "tr", "td", "th"}))
      at = findInScope(tag, kTableScope);
    else if (k & kHeading) {
      at = std::string::npos;
      for (size_t i = open_.size(); i > 0; --i) {
        if (open_[i - 1].kind & kHeading) {
          at = i - 1;
          break;
        }
        if (open_[i - 1].kind & kBoundary) break;
      }
    } else if (k & kSpecial)
      at = findInScope(tag, kBoundary);
    else {
      otherEndTag(tag);
      return;
    }
    if (at != std::string::npos) popTo(at);
  }

  /// The markup from `from` on as text alone, for the parser to put in the element open there:
  /// tags go (a block's leaves a line break, so words stay apart), comments and what scripts,
  /// styles and other unshown raw text hold go, and shown raw text is escaped.
  void cutRest(size_t from) {
    cut_ = true;
    std::string rest;
    if (inSelect()) rest += "</select>";  // text in a list of options is not shown
    size_t i = from, n = html_.size();
    // Character references are read in a text area's text but not in the others'.
    auto escaped = [&](size_t a, size_t b, bool references = false) {
      for (size_t k = a; k < b; ++k) {
        char c = html_[k];
        if (c == '&' && !references) rest += "&amp;";
        else if (c == '<') rest += "&lt;";
        else rest += c;
      }
    };
    while (i < n) {
      size_t j = html_.find('<', i);
      rest.append(html_, i, (j == std::string::npos ? n : j) - i);
      if (j == std::string::npos || j + 1 >= n) break;
      if (size_t past = pastCommentOrDeclaration(j); past != j) {
        if (past == std::string::npos) break;
        i = past;
      } else if (html_[j + 1] == '/' && j + 2 < n && isAlpha(html_[j + 2])) {
        size_t end = tagEnd(j + 2, nullptr);
        if (end == std::string::npos) break;
        if (!separator(nameAt(j + 2)).empty()) partWords(rest, from);
        i = end;
      } else if (isAlpha(html_[j + 1])) {
        size_t end = tagEnd(j + 1, nullptr);
        if (end == std::string::npos) break;
        std::string name = nameAt(j + 1);
        if (!separator(name).empty()) partWords(rest, from);
        i = end;
        if (name == "plaintext") {
          escaped(end, n);
          break;
        }
        if (kind(tagId(name)) & kRawText) {
          size_t close = rawTextEnd(name, end);
          if (name == "xmp" || name == "textarea") escaped(end, close, name == "textarea");
          i = close;
        }
      } else {
        rest += '<';
        i = j + 1;
      }
    }
    edits_.push_back({from, n, std::move(rest), false, ""});
  }

  /// Leaves out the tag from `from` to `to`, and in its place what `separator` says unless the
  /// words there are apart already: a run of tags left out leaves one line break, not one each
  /// (the engine makes an element of every white space character).
  void leaveOut(size_t from, size_t to, const std::string& name) {
    std::string with = separator(name);
    bool apart = from == leftOutEnd_ ? leftOutApart_ : (from > 0 && isSpace(html_[from - 1]));
    apart = apart || (to < html_.size() && isSpace(html_[to]));
    if (apart) with.clear();
    leftOutEnd_ = to;
    leftOutApart_ = apart || !with.empty();
    edits_.push_back({from, to, std::move(with), false, ""});
  }

  /// A line break at the end of `text`, the markup's text from `from` on, unless it ends apart.
  void partWords(std::string& text, size_t from) const {
    bool apart = text.empty() ? (from == leftOutEnd_ ? leftOutApart_ : (from > 0 && isSpace(html_[from - 1])))
                              : isSpace(text.back());
    if (!apart) text += '\n';
  }

  /// What a left-out tag leaves: a line break for a block's or a line break's, so that the
  /// words on either side stay apart.
  std::string separator(const std::string& name) {
    return ((kind(tagId(name)) & kBlock) || name == "br") ? "\n" : "";
  }

  static constexpr const char* kRenamedPrefix = "kd-kept-";

  const std::string& html_;
  size_t maxOpen_;
  size_t maxOpenStyling_;
  size_t maxFormatting_;
  size_t maxElements_;
  size_t maxParserMade_;
  size_t leftOutEnd_ = std::string::npos;  // where the last tag left out ends
  bool leftOutApart_ = false;              // and whether the words there are apart
  size_t parserMade_ = 0;  // of those, opened again or copied by the parser
  size_t created_ = 3;  // the parser makes html, head and body whatever the markup says
  bool cut_ = false;
  bool inRawText_ = false;
  bool quirks_ = true;
  bool inBody_ = false;
  std::unordered_map<std::string, int> tags_, keys_;
  std::vector<unsigned> kinds_;
  std::vector<std::string> names_;
  std::vector<Open> open_;
  std::vector<Entry> list_;
  std::vector<size_t> markers_;  // where the list's markers are
  std::unordered_set<uint32_t> onStack_;  // formatting elements on the stack
  uint32_t nextId_ = 0;
  std::unordered_map<int, int> dropped_;
  std::vector<Edit> edits_;
  int foreign_ = 0;
  int selects_ = 0;
  int pTag_ = tagId("p");
  int buttonTag_ = tagId("button");
};

}  // namespace

BoundedMarkup boundOpenElements(const std::string& html, size_t maxOpen, size_t maxFormatting, size_t maxElements,
                                size_t maxParserMade, size_t maxOpenStyling) {
  return Bounder(html, maxOpen, maxFormatting, maxElements, maxParserMade, maxOpenStyling).run();
}

}  // namespace ui
