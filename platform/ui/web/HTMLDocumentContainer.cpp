/*
 * Implements the HTML layout engine's container callbacks using the platform's fonts, text lines
 * and graphics contexts. Fonts are kept in a list and handed out as 1-based handles, and text
 * measuring and drawing share a cache of laid-out lines keyed by handle and text. split_text cuts
 * text into the words the engine may break lines between, with ICU grapheme and line rules for
 * runs that hold emoji. Pictures are recorded by absolute URL when the engine asks for them, the
 * host learns of them through hooks, and setImage fills them in later. Video and audio elements
 * become media boxes, and every drawing call first applies the stack of clips the engine has set.
 */
#include "platform/ui/web/HTMLDocumentContainer.h"

#include <litehtml/el_image.h>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string_view>

#include "platform/graphics/Color.h"
#include "platform/graphics/Path.h"
#include "platform/typeset/AttributeNames.h"
#include "platform/typeset/AttributedString.h"
#include "platform/typeset/FontDescriptor.h"

namespace ui {
namespace {

std::string trimmed(std::string s) {
  // Quotes count as space here, so a CSS value such as "'Helvetica Neue' " comes out as Helvetica
  // Neue.
  auto notSpace = [](unsigned char c) { return !std::isspace(c) && c != '"' && c != '\''; };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

std::string lowered(std::string s) {
  // Lowers byte by byte, passing each byte through unsigned char, which std::tolower requires for
  // bytes above 127.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Monospace and serif try a named face first; every other family, and those two when their face is
// missing, use the system font. Italic takes precedence over bold, so a bold italic request gets
// the plain italic system font.
Ref<typeset::Font> genericFont(const std::string& family, double size, bool bold, bool italic) {
  if (family == "monospace") {
    if (auto f = typeset::Font::fontWithName("DejaVu Sans Mono", size)) return f;
  }
  if (family == "serif") {
    if (auto f = typeset::Font::fontWithName("DejaVu Serif", size)) return f;
  }
  if (italic) return typeset::Font::italicSystemFontOfSize(size);
  return bold ? typeset::Font::boldSystemFontOfSize(size) : typeset::Font::systemFontOfSize(size);
}

// Falls back to the unstyled font when no trait is asked for or no face with those traits exists.
Ref<typeset::Font> withTraits(const Ref<typeset::Font>& font, bool bold, bool italic) {
  uint32_t traits = (bold ? uint32_t{typeset::FontTraitBold} : 0u) | (italic ? uint32_t{typeset::FontTraitItalic} : 0u);
  if (!traits) return font;
  auto descriptor = font->fontDescriptor()->fontDescriptorWithSymbolicTraits(traits);
  if (!descriptor) return font;
  auto styled = typeset::Font::fontWithDescriptor(descriptor, font->pointSize());
  return styled ? styled : font;
}

void setColor(gfx::Context& ctx, const litehtml::web_color& c) {
  // Engine components run from 0 to 255; red 128 becomes 128/255, about 0.502.
  ctx.setRGBFillColor(c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

gfx::Rect rectOf(const litehtml::position& p) { return gfx::RectMake(p.x, p.y, p.width, p.height); }

/// UTF-8 sequence length from its lead byte.
size_t sequenceLength(unsigned char lead) {
  // Continuation bytes and invalid lead bytes count as one byte, so every scan moves forward. A
  // lead byte of 0xC3 gives 2 and 0xE4 gives 3.
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

char32_t decode(const char* s, size_t n) {
  auto b = reinterpret_cast<const unsigned char*>(s);
  // n comes from sequenceLength, clipped to the bytes left. The pair C3 A9 decodes to ((0xC3 &
  // 0x1F) << 6) | (0xA9 & 0x3F) = 0xE9.
  switch (n) {
    case 2: return ((b[0] & 0x1F) << 6) | (b[1] & 0x3F);
    case 3: return ((b[0] & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F);
    case 4: return ((b[0] & 0x07) << 18) | ((b[1] & 0x3F) << 12) | ((b[2] & 0x3F) << 6) | (b[3] & 0x3F);
    default: return b[0];
  }
}

/// Punctuation that may not begin a line: it stays with the character before it.
bool closesLine(char32_t c) {
  switch (c) {
    case 0x3001: case 0x3002: case 0xFF0C: case 0xFF0E: case 0xFF1A: case 0xFF1B: case 0xFF01: case 0xFF1F:
    case 0xFF09: case 0x300D: case 0x300F: case 0x201D: case 0x2019: case 0x300B: case 0x3009: case 0x3011:
    case 0x2026: case 0xFF5E:
      return true;
    default:
      return false;
  }
}

/// Characters a line may break before and after: ideographs, kana, hangul and CJK punctuation.
bool breaksAround(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}

/// Whether a line may break between two characters neither of which is an emoji.
bool breaksBetween(char32_t before, char32_t after) {
  // A break is refused before closing punctuation. Otherwise it is allowed when either side is CJK
  // or the left side closes a line: an ideograph followed by a Latin letter may break, two Latin
  // letters may not.
  return !closesLine(after) && (breaksAround(before) || closesLine(before) || breaksAround(after));
}

/// Marks, joiners, selectors and trailing jamo: they belong to the character before them and
/// never start a word of their own.
bool continuesCluster(char32_t c) {
  // Code points below U+0300 are taken as starting a cluster without asking ICU.
  if (c < 0x300) return false;
  switch (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_EXTEND: case U_GCB_SPACING_MARK: case U_GCB_ZWJ: case U_GCB_V: case U_GCB_T: return true;
    default: return false;
  }
}

/// Pictographs, flag letters and the keycap mark: where a line may break around an emoji is
/// ICU's to say.
bool isEmojiPart(char32_t c) {
  // Code points below 0xA9 are rejected before any property lookup.
  return c >= 0xA9 && (c == 0x20E3 || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EXTENDED_PICTOGRAPHIC) ||
                       u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_REGIONAL_INDICATOR));
}

struct BreakIterators {
  UBreakIterator* characters = nullptr;
  UBreakIterator* lines = nullptr;
  // The function-local prototypes are opened once per process; a failed open leaves a prototype
  // null, and the matching member then stays null.
  BreakIterators() {
    // Opening an iterator loads its rules; a clone of one opened once is cheap.
    static UBreakIterator* const characterPrototype = open(UBRK_CHARACTER);
    static UBreakIterator* const linePrototype = open(UBRK_LINE);
    static std::mutex prototypes;
    // Cloning happens under the lock, so concurrent constructors never clone a prototype at the
    // same time.
    std::lock_guard lock(prototypes);
    UErrorCode st = U_ZERO_ERROR;
    // Each instance owns its clones and closes them in the destructor; copying is deleted so no
    // iterator is closed twice.
    if (characterPrototype) characters = ubrk_clone(characterPrototype, &st);
    st = U_ZERO_ERROR;
    if (linePrototype) lines = ubrk_clone(linePrototype, &st);
  }
  ~BreakIterators() {
    if (characters) ubrk_close(characters);
    if (lines) ubrk_close(lines);
  }
  BreakIterators(const BreakIterators&) = delete;
  BreakIterators& operator=(const BreakIterators&) = delete;
  static UBreakIterator* open(UBreakIteratorType type) {
    UErrorCode st = U_ZERO_ERROR;
    // The empty locale string selects ICU's root rules.
    UBreakIterator* it = ubrk_open(type, "", nullptr, 0, &st);
    return U_SUCCESS(st) ? it : nullptr;
  }
};

/// A run holding emoji, by grapheme clusters: a line breaks next to an emoji where ICU's line
/// rules allow (between two pictographs, between flags, never inside a family, a flag, a
/// skin tone or a keycap), elsewhere as in any run.
void splitEmojiRun(std::string_view run, const std::function<void(const litehtml::tchar_t*)>& on_word) {
  BreakIterators it;
  UErrorCode st = U_ZERO_ERROR;
  // Both iterators read this same UTF-8 text, so their offsets are byte offsets into run and go
  // straight to substr.
  UText* text = utext_openUTF8(nullptr, run.data(), static_cast<int64_t>(run.size()), &st);
  if (it.characters && it.lines && U_SUCCESS(st)) {
    ubrk_setUText(it.characters, text, &st);
    ubrk_setUText(it.lines, text, &st);
  }
  // If either iterator is missing or ICU reports any error, the whole run goes out as one word.
  if (!it.characters || !it.lines || U_FAILURE(st)) {
    utext_close(text);
    on_word(std::string(run).c_str());
    return;
  }
  size_t wordStart = 0;
  char32_t previousFirst = 0;
  bool previousEmoji = false;
  // Walks grapheme clusters; each step covers the bytes [start, end) of one user-perceived
  // character.
  for (int32_t start = ubrk_first(it.characters), end = ubrk_next(it.characters); end != UBRK_DONE;
       start = end, end = ubrk_next(it.characters)) {
    const auto from = static_cast<size_t>(start), to = static_cast<size_t>(end);
    // Only a cluster's first code point is compared with its neighbour's, so marks and selectors
    // inside it do not change the decision.
    const char32_t first = decode(run.data() + from, std::min(sequenceLength(static_cast<unsigned char>(run[from])), to - from));
    bool emoji = false;
    // A cluster counts as emoji if any code point in it is an emoji part, such as a digit followed
    // by the keycap mark.
    for (size_t i = from; i < to && !emoji;) {
      size_t n = std::min(sequenceLength(static_cast<unsigned char>(run[i])), to - i);
      emoji = isEmojiPart(decode(run.data() + i, n));
      i += n;
    }
    // The first cluster only opens a word; each later cluster decides whether to break between
    // itself and the one before.
    if (from > wordStart) {
      // Next to an emoji, ICU's line iterator decides at this byte offset; elsewhere the same CJK
      // rules as in splitRun apply.
      bool breaks = emoji || previousEmoji ? ubrk_isBoundary(it.lines, start) != 0 : breaksBetween(previousFirst, first);
      if (breaks) {
        on_word(std::string(run.substr(wordStart, from - wordStart)).c_str());
        wordStart = from;
      }
    }
    previousFirst = first;
    previousEmoji = emoji;
  }
  utext_close(text);
  // The last open word is sent after the loop, and an empty run sends nothing.
  if (wordStart < run.size()) on_word(std::string(run.substr(wordStart)).c_str());
}

/// A run without white space cut into the words the engine breaks lines between.
void splitRun(std::string_view run, const std::function<void(const litehtml::tchar_t*)>& on_word) {
  for (size_t i = 0; i < run.size();) {
    size_t n = std::min(sequenceLength(static_cast<unsigned char>(run[i])), run.size() - i);
    // A single multi-byte emoji part sends the whole run down the ICU path; a run of single-byte
    // text never takes it.
    if (n > 1 && isEmojiPart(decode(run.data() + i, n))) return splitEmojiRun(run, on_word);
    i += n;
  }
  std::string word;
  bool wordEndsCJK = false;
  // Sends the word being built, if there is one, and starts a fresh one.
  auto flush = [&] {
    if (!word.empty()) on_word(word.c_str());
    word.clear();
    wordEndsCJK = false;
  };
  for (size_t i = 0; i < run.size();) {
    size_t n = std::min(sequenceLength(static_cast<unsigned char>(run[i])), run.size() - i);
    char32_t c = decode(run.data() + i, n);
    // Marks stay with the word before them whatever it is, so after a CJK character wordEndsCJK
    // stays set.
    if (continuesCluster(c)) {
      word.append(run.data() + i, n);
    } else if (closesLine(c)) {
      word.append(run.data() + i, n);
      wordEndsCJK = true;
    } else if (breaksAround(c)) {
      flush();
      word.assign(run.data() + i, n);
      wordEndsCJK = true;
    } else {
      // A non-CJK character after a CJK word or closing punctuation starts a new word; inside
      // Latin text it just lengthens the word.
      if (wordEndsCJK) flush();
      word.append(run.data() + i, n);
    }
    i += n;
  }
  flush();
}

}  // namespace

HTMLDocumentContainer::HTMLDocumentContainer(Hooks hooks) : hooks_(std::move(hooks)) {}

Ref<fd::URL> HTMLDocumentContainer::resolve(const std::string& src, const char* base) const {
  rt::String text(trimmed(src).c_str());
  Ref<fd::URL> against = baseURL_;
  // A non-empty base is first resolved against the document base; if it does not parse, the
  // document base is used alone.
  if (base && *base) {
    if (auto b = fd::URL::URLWithString(rt::String(base), baseURL_)) against = b;
  }
  return fd::URL::URLWithString(text, against);
}

std::string HTMLDocumentContainer::absolute(const char* src, const char* base) const {
  // Null, empty and unparseable sources all give an empty string, which callers treat as no URL.
  if (!src || !*src) return {};
  auto url = resolve(src, base);
  return url ? url->absoluteString().utf8() : std::string();
}

bool HTMLDocumentContainer::setImage(const std::string& url, Ref<gfx::Image> image) {
  auto it = pictures_.find(url);
  // Only URLs the engine has asked for are filled in; any other URL returns false and changes
  // nothing.
  if (it == pictures_.end()) return false;
  it->second.image = std::move(image);
  // Marked answered even when image is null, so a failed load stops counting as pending.
  it->second.answered = true;
  return true;
}

size_t HTMLDocumentContainer::pendingImageCount() const {
  return static_cast<size_t>(std::count_if(pictures_.begin(), pictures_.end(), [](auto& p) { return !p.second.answered; }));
}

const HTMLMediaBox* HTMLDocumentContainer::mediaBox(const std::string& url) const {
  for (const auto& m : media_)
    if (m.url == url) return &m;
  return nullptr;
}

// ---- fonts and text

litehtml::uint_ptr HTMLDocumentContainer::create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                                      litehtml::font_style italic, unsigned int decoration,
                                                      litehtml::font_metrics* fm) {
  // Weight 600 and above draws bold: 500 stays regular, 700 is bold.
  const bool bold = weight >= 600;
  const bool slanted = italic == litehtml::fontStyleItalic;
  // A size of 0 or less still makes a 1-point font.
  const double points = std::max(size, 1);
  Ref<typeset::Font> font;
  std::string names = faceName ? faceName : "";
  size_t start = 0;
  // Tries each comma-separated family in order until one gives a font. After the last name, start
  // moves to size + 1, which ends the loop. For "'Foo', serif", Foo is tried first, then the serif
  // generic.
  while (!font && start <= names.size()) {
    size_t comma = names.find(',', start);
    std::string name = trimmed(names.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    start = comma == std::string::npos ? names.size() + 1 : comma + 1;
    // Empty names, such as a trailing or doubled comma leaves, are skipped.
    if (name.empty()) continue;
    std::string generic = lowered(name);
    // Generic keywords never reach fontWithName; cursive, fantasy, sans-serif and system-ui all
    // end up as the system font in genericFont.
    if (generic == "sans-serif" || generic == "serif" || generic == "monospace" || generic == "system-ui" ||
        generic == "cursive" || generic == "fantasy") {
      font = genericFont(generic, points, bold, slanted);
    } else if (auto named = typeset::Font::fontWithName(rt::String(name.c_str()), points)) {
      font = withTraits(named, bold, slanted);
    }
  }
  // When no family yields a font, the system sans-serif choice is used.
  if (!font) font = genericFont("sans-serif", points, bold, slanted);
  FontEntry entry;
  entry.font = font;
  entry.decoration = decoration;
  entry.ascent = static_cast<int>(std::lround(font->ascent()));
  if (fm) {
    fm->ascent = entry.ascent;
    fm->descent = static_cast<int>(std::lround(font->descent()));
    // Line height is ascent plus descent plus leading when leading is positive, rounded once;
    // negative leading is ignored.
    fm->height = static_cast<int>(std::lround(font->ascent() + font->descent() + std::max(0.0, font->leading())));
    fm->x_height = static_cast<int>(std::lround(font->xHeight()));
    // Decorated text asks the engine to draw its spaces, so an underline runs across the gaps
    // between words.
    fm->draw_spaces = decoration != litehtml::font_decoration_none;
  }
  fonts_.push_back(std::move(entry));
  // The handle is the entry's index plus one, so 0 is never a valid handle.
  return fonts_.size();
}

void HTMLDocumentContainer::delete_font(litehtml::uint_ptr hFont) {
  // Handles stay valid for the container's life; only the font object goes.
  if (hFont >= 1 && hFont <= fonts_.size()) fonts_[hFont - 1].font = nullptr;
}

const HTMLDocumentContainer::FontEntry* HTMLDocumentContainer::fontAt(litehtml::uint_ptr handle) const {
  if (handle < 1 || handle > fonts_.size() || !fonts_[handle - 1].font) return nullptr;
  return &fonts_[handle - 1];
}

const Ref<typeset::Line>& HTMLDocumentContainer::lineFor(litehtml::uint_ptr hFont, const std::string& text) {
  // The key is the handle in decimal, a NUL byte, then the text; the NUL keeps handle 1 with text
  // "2a" apart from handle 12 with text "a". Handles are never reused, so a cached line always
  // belongs to its own font.
  std::string key = std::to_string(hFont);
  key.push_back('\0');
  key += text;
  auto it = lines_.find(key);
  if (it != lines_.end()) return it->second;
  Ref<typeset::Line> line;
  // An unknown or deleted handle caches a null line, which callers treat as nothing to measure or
  // draw.
  if (const FontEntry* f = fontAt(hFont)) {
    auto attrs = fd::Dictionary::withStrings({{typeset::FontAttributeName, f->font}});
    line = typeset::Line::createWithAttributedString(*typeset::AttributedString::create(rt::String(text.c_str()), attrs));
  }
  return lines_.emplace(std::move(key), std::move(line)).first->second;
}

int HTMLDocumentContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) {
  if (!text || !*text) return 0;
  const auto& line = lineFor(hFont, text);
  // Rounds up after taking off 0.01, so float noise does not add a pixel: a width of 12.004 gives
  // 12, and 12.5 gives 13.
  return line ? static_cast<int>(std::ceil(line->width() - 0.01)) : 0;
}

void HTMLDocumentContainer::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                                      litehtml::web_color color, const litehtml::position& pos) {
  auto* ctx = reinterpret_cast<gfx::Context*>(hdc);
  const FontEntry* f = fontAt(hFont);
  if (!ctx || !f || !text || !*text) return;
  const auto& line = lineFor(hFont, text);
  if (!line) return;
  // The outer state keeps the clip and colour for the decoration bars; the inner one keeps the
  // flipped transform for the glyphs only.
  ctx->saveGState();
  applyClip(*ctx);
  setColor(*ctx, color);
  // The engine gives the top of the box, and the line draws from its baseline, one ascent lower.
  const double baseline = pos.y + f->ascent;
  ctx->saveGState();
  ctx->translateCTM(pos.x, baseline);
  // Flips y around the baseline for the line's drawing only; the decoration bars below use the
  // unflipped coordinates.
  ctx->scaleCTM(1, -1);
  line->draw(*ctx, gfx::Point{0, 0});
  ctx->restoreGState();
  // Decoration bars are at least 1 unit thick and as wide as the drawn line.
  const double thickness = std::max(1.0, f->font->underlineThickness());
  if (f->decoration & litehtml::font_decoration_underline)
    ctx->fillRect(gfx::RectMake(pos.x, baseline - f->font->underlinePosition(), line->width(), thickness));
  if (f->decoration & litehtml::font_decoration_linethrough)
    ctx->fillRect(gfx::RectMake(pos.x, baseline - f->font->xHeight() / 2, line->width(), thickness));
  if (f->decoration & litehtml::font_decoration_overline)
    ctx->fillRect(gfx::RectMake(pos.x, pos.y, line->width(), thickness));
  ctx->restoreGState();
}

// 96 pixels per 72 points, so 12 pt gives 16 px.
int HTMLDocumentContainer::pt_to_px(int pt) const { return static_cast<int>(std::lround(pt * 96.0 / 72.0)); }

void HTMLDocumentContainer::split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                                       const std::function<void(const litehtml::tchar_t*)>& on_space) {
  const char* runStart = text;
  for (const char* p = text; *p;) {
    // Whitespace is checked one byte at a time, so only the listed ASCII spaces split text; other
    // characters are consumed a whole sequence at a time.
    size_t n = sequenceLength(static_cast<unsigned char>(*p));
    size_t avail = 0;
    while (avail < n && p[avail]) ++avail;
    // n is cut to the bytes before the terminating NUL, so a truncated sequence at the end is
    // never read past.
    n = avail;
    // Each whitespace character goes to on_space by itself: "ab  c" gives the word ab, two spaces,
    // then the word c.
    if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f') {
      if (p > runStart) splitRun(std::string_view(runStart, static_cast<size_t>(p - runStart)), on_word);
      std::string space(p, n);
      on_space(space.c_str());
      runStart = p + n;
    }
    p += n;
  }
  // Any text after the last space forms the final run.
  if (*runStart) splitRun(runStart, on_word);
}

void HTMLDocumentContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
  // Case changes go through rt::String so letters outside ASCII change too; other transforms leave
  // the text as it was.
  rt::String s(text.c_str());
  switch (tt) {
    case litehtml::text_transform_uppercase: text = s.uppercaseString().utf8(); break;
    case litehtml::text_transform_lowercase: text = s.lowercaseString().utf8(); break;
    case litehtml::text_transform_capitalize: text = s.capitalizedString().utf8(); break;
    default: break;
  }
}

// ---- pictures and media

void HTMLDocumentContainer::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) {
  std::string url = absolute(src, baseurl);
  // Media URLs are not requested as pictures; they draw as media boxes.
  if (url.empty() || mediaBox(url)) return;
  // emplace succeeds only for a new URL, so the host hears of each picture once however often the
  // engine asks.
  if (pictures_.emplace(url, Picture{}).second && hooks_.imageRequested) hooks_.imageRequested(url);
}

void HTMLDocumentContainer::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                                           litehtml::size& sz) {
  std::string url = absolute(src, baseurl);
  // Sizes start at 0 by 0, which is what an unknown or not yet loaded picture reports.
  sz.width = sz.height = 0;
  if (const HTMLMediaBox* media = mediaBox(url)) {
    if (!media->isVideo) {
      // An audio box is a fixed 300 by 40 bar.
      sz.width = 300;
      sz.height = 40;
      return;
    }
    auto poster = pictures_.find(media->posterURL);
    // A video takes its poster's size once that is loaded, truncated rather than rounded; until
    // then it is 320 by 180.
    if (poster != pictures_.end() && poster->second.image) {
      gfx::Size s = poster->second.image->size();
      sz.width = static_cast<int>(s.width);
      sz.height = static_cast<int>(s.height);
    } else {
      sz.width = 320;
      sz.height = 180;
    }
    return;
  }
  auto it = pictures_.find(url);
  if (it == pictures_.end() || !it->second.image) return;
  gfx::Size s = it->second.image->size();
  sz.width = static_cast<int>(std::lround(s.width));
  sz.height = static_cast<int>(std::lround(s.height));
}

void HTMLDocumentContainer::drawMediaBox(gfx::Context& ctx, const HTMLMediaBox& box, const litehtml::position& p) {
  gfx::Rect r = rectOf(p);
  auto poster = pictures_.find(box.posterURL);
  if (box.isVideo) {
    // A video is a black box with the poster fitted inside. A 320 by 180 box and a 640 by 480
    // poster give a scale of min(0.5, 0.375) = 0.375, so the picture is 240 by 180 and sits 40 in
    // from the left.
    ctx.setGrayFillColor(0, 1);
    ctx.fillRect(r);
    if (poster != pictures_.end() && poster->second.image) {
      gfx::Rect fit = gfx::RectZero;
      gfx::Size s = poster->second.image->size();
      // max(1.0, ...) keeps a zero-sized poster from dividing by zero.
      double scale = std::min(r.size.width / std::max(1.0, s.width), r.size.height / std::max(1.0, s.height));
      fit.size = {s.width * scale, s.height * scale};
      fit.origin = {r.origin.x + (r.size.width - fit.size.width) / 2, r.origin.y + (r.size.height - fit.size.height) / 2};
      poster->second.image->drawInRect(ctx, fit);
    }
  } else {
    ctx.setGrayFillColor(0.93, 1);
    ctx.fillRect(r);
  }
  // The play mark: a white disc with a dark triangle, centred.
  double d = std::min({44.0, r.size.width, r.size.height}) * (box.isVideo ? 1 : 0.7);
  gfx::Point c{r.origin.x + (box.isVideo ? r.size.width / 2 : d / 2 + 8), r.origin.y + r.size.height / 2};
  ctx.setGrayFillColor(1, box.isVideo ? 0.85 : 1);
  ctx.fillEllipseInRect(gfx::RectMake(c.x - d / 2, c.y - d / 2, d, d));
  ctx.setGrayFillColor(0.2, 1);
  // The triangle points right from the disc's centre, and its size is a fixed share of d.
  ctx.beginPath();
  ctx.moveToPoint(c.x - d * 0.15, c.y - d * 0.22);
  ctx.addLineToPoint(c.x + d * 0.25, c.y);
  ctx.addLineToPoint(c.x - d * 0.15, c.y + d * 0.22);
  ctx.closePath();
  ctx.fillPath();
}

void HTMLDocumentContainer::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) {
  auto* ctx = reinterpret_cast<gfx::Context*>(hdc);
  if (!ctx) return;
  ctx->saveGState();
  applyClip(*ctx);
  gfx::Rect clipBox = rectOf(bg.clip_box);
  const auto& radius = bg.border_radius;
  // Only horizontal radii are read, and the largest rounds all four corners, capped at half the
  // box: radii 4 and 10 on a 30 by 16 box give min(10, 15, 8) = 8.
  if (radius.top_left_x > 0 || radius.top_right_x > 0 || radius.bottom_left_x > 0 || radius.bottom_right_x > 0) {
    double rad = std::max({radius.top_left_x, radius.top_right_x, radius.bottom_left_x, radius.bottom_right_x});
    rad = std::min({rad, clipBox.size.width / 2, clipBox.size.height / 2});
    ctx->addPath(*gfx::Path::createWithRoundedRect(clipBox, rad, rad));
    ctx->clip();
  } else {
    ctx->clipToRect(clipBox);
  }
  // Without an image only the colour is drawn, and a fully transparent colour draws nothing.
  if (bg.image.empty()) {
    if (bg.color.alpha) {
      setColor(*ctx, bg.color);
      ctx->fillRect(clipBox);
    }
    ctx->restoreGState();
    return;
  }
  std::string url = absolute(bg.image.c_str(), bg.baseurl.c_str());
  // A background that names a media URL draws the media box over the border box instead of a
  // picture.
  if (const HTMLMediaBox* media = mediaBox(url)) {
    drawMediaBox(*ctx, *media, bg.border_box);
    ctx->restoreGState();
    return;
  }
  if (bg.color.alpha) {
    setColor(*ctx, bg.color);
    ctx->fillRect(clipBox);
  }
  auto it = pictures_.find(url);
  // A missing, unloaded or zero-sized picture leaves only the colour.
  if (it != pictures_.end() && it->second.image && bg.image_size.width > 0 && bg.image_size.height > 0) {
    const auto& image = it->second.image;
    double w = bg.image_size.width, h = bg.image_size.height;
    // The engine gives the picture's place in page coordinates.
    double x0 = bg.position_x, y0 = bg.position_y;
    bool repeatX = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
    bool repeatY = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
    // A repeating axis moves the first tile back by whole tiles until it starts at or before the
    // clip edge. With x0 = 50, the clip at 0 and w = 20, x0 becomes 50 - 3 * 20 = -10; with x0 =
    // -30 it becomes -30 + 20 = -10.
    if (repeatX) x0 -= std::ceil((x0 - clipBox.origin.x) / w) * w;
    if (repeatY) y0 -= std::ceil((y0 - clipBox.origin.y) / h) * h;
    // A non-repeating axis ends one unit past its start, so its loop draws a single tile.
    double xEnd = repeatX ? gfx::RectGetMaxX(clipBox) : x0 + 1;
    double yEnd = repeatY ? gfx::RectGetMaxY(clipBox) : y0 + 1;
    for (double y = y0; y < yEnd; y += h)
      for (double x = x0; x < xEnd; x += w) image->drawInRect(*ctx, gfx::RectMake(x, y, w, h));
  }
  ctx->restoreGState();
}

void HTMLDocumentContainer::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b,
                                         const litehtml::position& p, bool) {
  auto* ctx = reinterpret_cast<gfx::Context*>(hdc);
  if (!ctx) return;
  // Every style other than none and hidden draws as a solid bar of the side's width.
  auto shown = [](const litehtml::border& side) {
    return side.width > 0 && side.style != litehtml::border_style_none && side.style != litehtml::border_style_hidden;
  };
  ctx->saveGState();
  applyClip(*ctx);
  // Sides are filled rectangles that overlap at the corners, and a later side draws over an
  // earlier one.
  if (shown(b.top)) {
    setColor(*ctx, b.top.color);
    ctx->fillRect(gfx::RectMake(p.x, p.y, p.width, b.top.width));
  }
  if (shown(b.bottom)) {
    setColor(*ctx, b.bottom.color);
    ctx->fillRect(gfx::RectMake(p.x, p.bottom() - b.bottom.width, p.width, b.bottom.width));
  }
  if (shown(b.left)) {
    setColor(*ctx, b.left.color);
    ctx->fillRect(gfx::RectMake(p.x, p.y, b.left.width, p.height));
  }
  if (shown(b.right)) {
    setColor(*ctx, b.right.color);
    ctx->fillRect(gfx::RectMake(p.right() - b.right.width, p.y, b.right.width, p.height));
  }
  ctx->restoreGState();
}

void HTMLDocumentContainer::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
  auto* ctx = reinterpret_cast<gfx::Context*>(hdc);
  if (!ctx) return;
  ctx->saveGState();
  applyClip(*ctx);
  setColor(*ctx, marker.color);
  gfx::Rect r = rectOf(marker.pos);
  switch (marker.marker_type) {
    case litehtml::list_style_type_disc: ctx->fillEllipseInRect(r); break;
    case litehtml::list_style_type_circle:
      // Circles are stroked in the marker colour at full opacity, inset by half a unit.
      ctx->setRGBStrokeColor(marker.color.red / 255.0, marker.color.green / 255.0, marker.color.blue / 255.0, 1);
      ctx->strokeEllipseInRect(gfx::RectInset(r, 0.5, 0.5));
      break;
    case litehtml::list_style_type_square: ctx->fillRect(r); break;
    case litehtml::list_style_type_none: break;
    default: {
      // Numbered kinds: the number and a full stop, ending at the marker's right edge.
      std::string label = std::to_string(marker.index) + ".";
      if (const auto& line = fontAt(marker.font) ? lineFor(marker.font, label) : nullptr) {
        // These transform changes stay inside the save made at the top and are undone by its
        // restore.
        ctx->translateCTM(gfx::RectGetMaxX(r) - line->width(), gfx::RectGetMaxY(r));
        ctx->scaleCTM(1, -1);
        line->draw(*ctx, gfx::Point{0, 0});
      }
      break;
    }
  }
  ctx->restoreGState();
}

// ---- the rest of the engine's calls

void HTMLDocumentContainer::set_base_url(const litehtml::tchar_t* base_url) {
  if (!base_url || !*base_url) return;
  // A new base is resolved against the current one; a base that does not parse leaves the old one
  // in place.
  if (auto url = resolve(base_url)) baseURL_ = url;
}

void HTMLDocumentContainer::on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&) {
  if (!url || !hooks_.anchorClicked) return;
  std::string target = trimmed(url);
  if (target.empty()) return;
  if (target[0] == '#') return;  // a jump within the page loads nothing
  // Links resolve against the document base only.
  std::string resolved = absolute(target.c_str(), nullptr);
  if (!resolved.empty()) hooks_.anchorClicked(resolved);
}

void HTMLDocumentContainer::import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) {
  // Linked style sheets are not fetched: pages bring their styles inline.
}

void HTMLDocumentContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) {
  // Radii and both flags are ignored, so each clip is a plain rectangle.
  clips_.push_back(pos);
}

void HTMLDocumentContainer::del_clip() {
  if (!clips_.empty()) clips_.pop_back();
}

void HTMLDocumentContainer::applyClip(gfx::Context& ctx) const {
  // Each drawing call intersects every clip on the stack, oldest first, after its own save, so its
  // restore lifts them again.
  for (const auto& c : clips_) ctx.clipToRect(rectOf(c));
}

void HTMLDocumentContainer::get_client_rect(litehtml::position& client) const {
  client = litehtml::position(0, 0, viewportWidth_, viewportHeight_);
}

std::shared_ptr<litehtml::element> HTMLDocumentContainer::create_element(
    const litehtml::tchar_t* tag_name, const litehtml::string_map& attributes,
    const std::shared_ptr<litehtml::document>& doc) {
  std::string tag = lowered(tag_name ? tag_name : "");
  // Any other tag returns null and is left to the engine's own element types.
  if (tag != "video" && tag != "audio") return nullptr;
  // A media element lays out as a replaced box (like a picture) whose source is its stream.
  HTMLMediaBox box;
  box.isVideo = tag == "video";
  auto src = attributes.find("src");
  if (src != attributes.end()) box.url = absolute(src->second.c_str(), nullptr);
  auto poster = attributes.find("poster");
  if (poster != attributes.end()) box.posterURL = absolute(poster->second.c_str(), nullptr);
  box.controls = attributes.count("controls") > 0;
  // A media element without src gets no box.
  if (box.url.empty()) return nullptr;
  // The first box for a URL wins; a later element with the same src shares it.
  if (!mediaBox(box.url)) media_.push_back(box);
  // A poster is requested like any picture, once per URL.
  if (!box.posterURL.empty() && pictures_.emplace(box.posterURL, Picture{}).second && hooks_.imageRequested)
    hooks_.imageRequested(box.posterURL);
  return std::make_shared<litehtml::el_image>(doc);
}

void HTMLDocumentContainer::get_media_features(litehtml::media_features& media) const {
  media.type = litehtml::media_type_screen;
  media.width = media.device_width = viewportWidth_;
  media.height = media.device_height = viewportHeight_;
  // Fixed screen values of 8 bits per colour, no monochrome, a 256 colour index and 96 dpi; only
  // the width and height follow the viewport.
  media.color = 8;
  media.monochrome = 0;
  media.color_index = 256;
  media.resolution = 96;
}

void HTMLDocumentContainer::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
  language = "zh";
  culture = "CN";
}

}  // namespace ui
