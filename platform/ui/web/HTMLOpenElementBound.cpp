#include "platform/ui/web/HTMLOpenElementBound.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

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
  kSpecial = 1,      // stops an end tag of another name
  kBoundary = 2,     // ends the scope that block end tags look in
  kFormatting = 4,   // stays active after an unmatched close, reopened later
  kClosesP = 8,      // closes an open paragraph
  kVoid = 16,        // never open
  kRawText = 32,     // holds text only, up to its own end tag
  kHeading = 64,
  kTableScope = 128,  // ends the scope that table end tags look in
};

unsigned kindOf(const std::string& n) {
  unsigned k = 0;
  if (oneOf(n, {"address", "applet", "area", "article", "aside", "base", "basefont", "bgsound", "blockquote",
                "body", "br", "button", "caption", "center", "col", "colgroup", "dd", "details", "dir", "div",
                "dl", "dt", "embed", "fieldset", "figcaption", "figure", "footer", "form", "frame", "frameset",
                "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hgroup", "hr", "html", "iframe", "img",
                "input", "keygen", "li", "link", "listing", "main", "marquee", "menu", "meta", "nav", "noembed",
                "noframes", "noscript", "object", "ol", "p", "param", "plaintext", "pre", "script", "section",
                "select", "source", "style", "summary", "table", "tbody", "td", "template", "textarea", "tfoot",
                "th", "thead", "title", "tr", "track", "ul", "wbr", "xmp"}))
    k |= kSpecial;
  if (oneOf(n, {"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template"})) k |= kBoundary;
  if (oneOf(n, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"}))
    k |= kFormatting;
  if (oneOf(n, {"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl",
                "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "ol", "p",
                "section", "summary", "ul", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "listing", "form", "hr",
                "li", "dd", "dt"}))
    k |= kClosesP;
  if (oneOf(n, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img",
                "input", "isindex", "keygen", "link", "meta", "param", "source", "track", "wbr", "html", "head",
                "body", "frameset"}))
    k |= kVoid;  // html, head and body merge into the ones the parser made; never nested
  if (oneOf(n, {"script", "style", "xmp", "iframe", "noembed", "noframes", "textarea", "title"})) k |= kRawText;
  if (oneOf(n, {"h1", "h2", "h3", "h4", "h5", "h6"})) k |= kHeading;
  if (oneOf(n, {"html", "table", "template"})) k |= kTableScope;
  return k;
}

class Bounder {
 public:
  Bounder(const std::string& html, size_t maxOpen, size_t maxFormatting)
      : html_(html), maxOpen_(maxOpen), maxFormatting_(maxFormatting) {}

  std::string run(bool* changed) {
    size_t i = 0, n = html_.size();
    while (i < n) {
      size_t j = html_.find('<', i);
      if (hasText(i, j == std::string::npos ? n : j)) reopenLingering();
      if (j == std::string::npos || j + 1 >= n) break;
      if (html_.compare(j, 4, "<!--") == 0) {
        size_t end = html_.find("-->", j + 4);
        if (end == std::string::npos) break;
        i = end + 3;
      } else if (html_[j + 1] == '!' || html_[j + 1] == '?') {
        size_t end = html_.find('>', j + 1);
        if (end == std::string::npos) break;
        i = end + 1;
      } else if (html_[j + 1] == '/' && j + 2 < n && isAlpha(html_[j + 2])) {
        size_t end = tagEnd(j + 2, nullptr);
        if (end == std::string::npos) break;
        endTag(nameAt(j + 2), j, end);
        i = end;
      } else if (isAlpha(html_[j + 1])) {
        bool selfClosing = false;
        size_t end = tagEnd(j + 1, &selfClosing);
        if (end == std::string::npos) break;
        std::string name = nameAt(j + 1);
        if (name == "plaintext") break;  // the rest is text
        i = startTag(name, j, end, selfClosing);
      } else {
        i = j + 1;
      }
    }
    if (cuts_.empty()) {
      *changed = false;
      return html_;
    }
    *changed = true;
    std::string out;
    out.reserve(html_.size());
    size_t from = 0;
    for (auto [a, b] : cuts_) {
      out.append(html_, from, a - from);
      from = b;
    }
    out.append(html_, from, std::string::npos);
    return out;
  }

 private:
  struct Open {
    int tag;
    unsigned kind;
    int key;  // the formatting element's tag and attributes, for those
  };

  std::string nameAt(size_t at) const {
    std::string name;
    for (; at < html_.size() && !isSpace(html_[at]) && html_[at] != '/' && html_[at] != '>'; ++at)
      name += lower(html_[at]);
    return name;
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

  /// Pops down to and with the entry at `index`; formatting elements closed on the way stay
  /// active in the parser, up to three alike.
  void popTo(size_t index) {
    while (open_.size() > index) {
      Open top = open_.back();
      open_.pop_back();
      if (top.kind & kFormatting) --openFormatting_;
      if ((top.kind & kFormatting) && open_.size() > index) linger(top);
    }
  }
  bool hasText(size_t from, size_t to) const {
    for (size_t k = from; k < to; ++k)
      if (!isSpace(html_[k])) return true;
    return false;
  }

  /// Text and most start tags make the parser open again the formatting elements still
  /// active; they stay open like any other.
  void reopenLingering() {
    if (lingeringTotal_ == 0) return;
    for (auto& [tag, keys] : lingering_)
      for (auto& [key, count] : keys)
        for (int c = 0; c < count; ++c) {
          open_.push_back({tag, kind(tag), key});
          ++openFormatting_;
        }
    lingering_.clear();
    lingeringTotal_ = 0;
  }

  void linger(const Open& e) {
    int& count = lingering_[e.tag][e.key];
    if (count < 3) {
      ++count;
      ++lingeringTotal_;
    }
  }

  /// The index of the nearest open `tag` that a scope check finds, or npos.
  size_t findInScope(int tag, unsigned stopKinds, int alsoStop = -1) const {
    for (size_t k = open_.size(); k > 0; --k) {
      const Open& e = open_[k - 1];
      if (e.tag == tag) return k - 1;
      if ((e.kind & stopKinds) || e.tag == alsoStop) return std::string::npos;
    }
    return std::string::npos;
  }

  void closeP() {
    size_t at = findInScope(pTag_, kBoundary, buttonTag_);
    if (at != std::string::npos) popTo(at);
  }

  size_t startTag(const std::string& name, size_t from, size_t end, bool selfClosing) {
    int tag = tagId(name);
    unsigned k = kind(tag);
    if (k & kRawText) {
      // Its text runs to its own end tag.
      size_t at = end;
      while ((at = html_.find("</", at)) != std::string::npos) {
        size_t m = 0;
        while (m < name.size() && at + 2 + m < html_.size() && lower(html_[at + 2 + m]) == name[m]) ++m;
        char after = at + 2 + m < html_.size() ? html_[at + 2 + m] : '>';
        if (m == name.size() && (isSpace(after) || after == '/' || after == '>')) break;
        at += 2;
      }
      return at == std::string::npos ? html_.size() : at;
    }
    if (!(k & kSpecial)) reopenLingering();
    if (k & kVoid) return end;
    if (selfClosing && (foreign_ > 0 || name == "svg" || name == "math")) return end;
    if (k & kClosesP) closeP();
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
      if (!open_.empty() && (open_.back().kind & kHeading)) popTo(open_.size() - 1);
    } else if (name == "option" || name == "optgroup") {
      if (!open_.empty() && names(open_.back().tag) == "option") popTo(open_.size() - 1);
      if (name == "optgroup" && !open_.empty() && names(open_.back().tag) == "optgroup") popTo(open_.size() - 1);
    } else if (name == "td" || name == "th" || name == "tr" || name == "tbody" || name == "thead" ||
               name == "tfoot" || name == "caption" || name == "table") {
      // A table part closes the parts of the same table that cannot hold it.
      for (size_t i = open_.size(); i > 0; --i) {
        const std::string& other = names(open_[i - 1].tag);
        bool closes = (other == "td" || other == "th") ? (name != "table")
                      : other == "tr"                  ? (name != "td" && name != "th" && name != "table")
                      : (other == "tbody" || other == "thead" || other == "tfoot")
                          ? (name == "tbody" || name == "thead" || name == "tfoot" || name == "caption")
                          : false;
        if (closes) {
          popTo(i - 1);
          break;
        }
        if (other == "table" || other == "html" || other == "template") break;
      }
    } else if (name == "button") {
      size_t at = findInScope(tag, kBoundary);
      if (at != std::string::npos) popTo(at);
    }
    if (open_.size() + lingeringTotal_ >= maxOpen_ ||
        ((k & kFormatting) && openFormatting_ + lingeringTotal_ >= maxFormatting_)) {
      cuts_.push_back({from, end});
      ++dropped_[tag];
      return end;
    }
    int key = -1;
    if (k & kFormatting) key = intern(html_.substr(from + 1 + name.size(), end - from - 1 - name.size()), keys_);
    open_.push_back({tag, k, key});
    if (k & kFormatting) ++openFormatting_;
    if (name == "svg" || name == "math") ++foreign_;
    return end;
  }

  void endTag(const std::string& name, size_t from, size_t end) {
    int tag = tagId(name);
    if (int& d = dropped_[tag]; d > 0) {
      --d;
      cuts_.push_back({from, end});
      return;
    }
    unsigned k = kind(tag);
    if (name == "body" || name == "html" || name == "br") return;
    size_t at;
    if (name == "p")
      at = findInScope(tag, kBoundary, buttonTag_);
    else if (oneOf(name, {"table", "caption", "tbody", "thead", "tfoot", "tr", "td", "th"}))
      at = findInScope(tag, kTableScope);
    else if (k & kSpecial)
      at = findInScope(tag, kBoundary);
    else
      at = findInScope(tag, kSpecial);
    if (at != std::string::npos) {
      for (size_t i = at; i < open_.size(); ++i)
        if (names(open_[i].tag) == "svg" || names(open_[i].tag) == "math") --foreign_;
      popTo(at);
    } else if (k & kFormatting) {
      // Closing one that is no longer open ends its lingering.
      auto it = lingering_.find(tag);
      if (it != lingering_.end() && !it->second.empty()) {
        auto first = it->second.begin();
        --lingeringTotal_;
        if (--first->second == 0) it->second.erase(first);
      }
    }
  }

  const std::string& names(int tag) const { return names_[static_cast<size_t>(tag)]; }

  const std::string& html_;
  size_t maxOpen_;
  size_t maxFormatting_;
  size_t openFormatting_ = 0;  // formatting elements on the stack
  std::unordered_map<std::string, int> tags_, keys_;
  std::vector<unsigned> kinds_;
  std::vector<std::string> names_;
  std::vector<Open> open_;
  std::unordered_map<int, std::unordered_map<int, int>> lingering_;  // tag -> key -> count
  size_t lingeringTotal_ = 0;
  std::unordered_map<int, int> dropped_;
  std::vector<std::pair<size_t, size_t>> cuts_;
  int foreign_ = 0;
  int pTag_ = tagId("p");
  int buttonTag_ = tagId("button");
};

}  // namespace

std::string boundOpenElements(const std::string& html, size_t maxOpen, bool* changed, size_t maxFormatting) {
  bool unused;
  return Bounder(html, maxOpen, maxFormatting).run(changed ? changed : &unused);
}

}  // namespace ui
