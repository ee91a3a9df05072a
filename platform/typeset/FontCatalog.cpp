/*
 * Finds font faces for style requests and for single characters, looking first at faces registered
 * at runtime and then asking fontconfig. Every fontconfig answer, null included, is cached in
 * State under one mutex, and opened files are cached by path and index so each is opened once.
 * match picks by name and nearest style, optionally retrying by exact name; fallback finds a face
 * covering a code point, preferring the base face, then registered faces, then fontconfig's sorted
 * candidates. Registering or unregistering a face clears the fallback cache, and the file-level
 * calls record which face each path registered.
 */
#include "platform/typeset/FontCatalog.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>

namespace typeset {

namespace {

// Drops spaces, hyphens and underscores and lowercases ASCII, so "Noto Sans-Bold" and
// "notosans_bold" both become "notosansbold".
std::string folded(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '-' && c != '_') out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return out;
}

bool nameMatches(const FontFace& face, const std::string& wanted) {
  std::string w = folded(wanted);
  return folded(face.family()) == w || folded(face.postScriptName()) == w || folded(face.fullName()) == w;
}

// The italic mismatch penalty outweighs any weight gap: for a 700 italic request, a 400 italic
// face scores 300 while a 700 upright one scores 1000, so the right slant wins.
int styleDistance(const FontFace& face, const FaceRequest& r) {
  return std::abs(face.weightClass() - r.weight) + (face.isItalic() != r.italic ? 1000 : 0);
}

// Answers an empty string when the pattern lacks the property.
std::string fcString(FcPattern* p, const char* object) {
  FcChar8* s = nullptr;
  if (FcPatternGetString(p, object, 0, &s) != FcResultMatch || !s) return {};
  return reinterpret_cast<const char*>(s);
}

int fcInt(FcPattern* p, const char* object, int fallback) {
  int v = fallback;
  FcPatternGetInteger(p, object, 0, &v);
  return v;
}

// Han, kana, bopomofo, CJK punctuation and full-width forms: text for which a CJK family with
// real weights serves better than whichever face sorts first.
bool isCJK(char32_t cp) {
  return (cp >= 0x2E80 && cp <= 0x2FDF) || (cp >= 0x3000 && cp <= 0x31FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
         (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
         (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x3FFFF);
}

}  // namespace

// None of State's methods lock; every caller takes mutex first.
struct FontCatalog::State {
  std::mutex mutex;
  std::map<std::pair<std::string, int>, FaceRef> files;
  // Keyed by the base face's address and the code point; a null base is a valid key.
  std::map<std::pair<const FontFace*, char32_t>, FaceRef> fallbacks;
  // Keyed by family, weight, italic, monospace and exactName, so the same family asked with and
  // without exactName is cached separately.
  std::map<std::tuple<std::string, int, bool, bool, bool>, FaceRef> matches;
  std::vector<FaceRef> registered;
  FaceRef emoji;
  // Tells "not yet searched" apart from "searched and found none", so a missing emoji face is
  // searched for only once.
  bool emojiLooked = false;
  // Path to the face it registered, so unregisterFile can find that face again.
  std::unordered_map<std::string, FaceRef> registeredFiles;

  // Failed opens are not cached, so a later call retries the file.
  FaceRef open(const std::string& path, int index) {
    auto key = std::make_pair(path, index);
    if (auto it = files.find(key); it != files.end()) return it->second;
    FaceRef face = FontFace::openFile(path, index);
    if (face) files.emplace(key, face);
    return face;
  }

  // The face a prepared match names, emboldened when the match says so (a weight asked for
  // that the face lacks).
  FaceRef openMatch(FcPattern* m) {
    std::string file = fcString(m, FC_FILE);
    if (file.empty()) return nullptr;
    FaceRef face = open(file, fcInt(m, FC_INDEX, 0));
    FcBool embolden = FcFalse;
    if (face && FcPatternGetBool(m, FC_EMBOLDEN, 0, &embolden) == FcResultMatch && embolden) return face->emboldened();
    return face;
  }

  // An empty family becomes "sans-serif", and the weight is converted from the OpenType scale; the
  // caller owns the returned pattern and must destroy it.
  FcPattern* pattern(const FaceRequest& r, const char* lang = nullptr) {
    FcPattern* pat = FcPatternCreate();
    if (lang) FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(r.family.empty() ? "sans-serif" : r.family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(r.weight));
    FcPatternAddInteger(pat, FC_SLANT, r.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (r.monospace) FcPatternAddInteger(pat, FC_SPACING, FC_MONO);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    return pat;
  }

  FaceRef bestMatch(const FaceRequest& r) {
    FcPattern* pat = pattern(r);
    FcResult result;
    FcPattern* m = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    if (!m) return nullptr;
    FaceRef face = openMatch(m);
    FcPatternDestroy(m);
    return face;
  }

  // Installed faces whose PostScript or full name is `name`, nearest in style first.
  FaceRef byExactName(const FaceRequest& r) {
    // Tries PostScript name, then full name, then family, and stops at the first property that
    // yields any face, so a PostScript hit wins even over a family face nearer in style.
    FaceRef best;
    for (const char* object : {FC_POSTSCRIPT_NAME, FC_FULLNAME, FC_FAMILY}) {
      FcPattern* pat = FcPatternCreate();
      FcPatternAddString(pat, object, reinterpret_cast<const FcChar8*>(r.family.c_str()));
      FcObjectSet* os = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
      FcFontSet* set = FcFontList(nullptr, pat, os);
      FcObjectSetDestroy(os);
      FcPatternDestroy(pat);
      if (!set) continue;
      for (int i = 0; i < set->nfont; ++i) {
        FaceRef face = openMatch(set->fonts[i]);
        if (face && (!best || styleDistance(*face, r) < styleDistance(*best, r))) best = face;
      }
      FcFontSetDestroy(set);
      if (best) return best;
    }
    return nullptr;
  }
};

FontCatalog& FontCatalog::shared() {
  // Never destroyed: a drawing thread may still be setting text while the process exits.
  static auto* catalog = new FontCatalog();
  return *catalog;
}

FontCatalog::FontCatalog() : state_(new State) {
  FcInit();
  // Releases fontconfig's configuration at exit, so leak checks see only real leaks.
  std::atexit([] { FcFini(); });
}

// Registered faces are searched on every call before the cache, so a newly registered face is seen
// at once for the names it matches.
FaceRef FontCatalog::match(const FaceRequest& request, bool exactName) {
  std::lock_guard lock(state_->mutex);
  if (!request.family.empty()) {
    FaceRef best;
    for (const auto& face : state_->registered)
      if (nameMatches(*face, request.family) && (!best || styleDistance(*face, request) < styleDistance(*best, request)))
        best = face;
    if (best) return best;
  }
  auto key = std::make_tuple(request.family, request.weight, request.italic, request.monospace, exactName);
  if (auto it = state_->matches.find(key); it != state_->matches.end()) return it->second;
  FaceRef face = state_->bestMatch(request);
  // When fontconfig substituted a face of another name, installed faces are searched by exact name
  // instead; that answer, null included, is what gets cached.
  if (exactName && !request.family.empty() && (!face || !nameMatches(*face, request.family)))
    face = state_->byExactName(request);
  state_->matches.emplace(key, face);
  return face;
}

// With an empty family the pattern asks for "sans-serif".
FaceRef FontCatalog::systemFace(int weight, bool italic) {
  FaceRequest r;
  r.weight = weight;
  r.italic = italic;
  return match(r, false);
}

// A face counts only if the match reports color and the opened face has color glyphs; the result,
// possibly null, is kept for all later calls.
FaceRef FontCatalog::colorEmojiFace() {
  std::lock_guard lock(state_->mutex);
  if (state_->emojiLooked) return state_->emoji;
  state_->emojiLooked = true;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("emoji"));
  FcPatternAddBool(pat, FC_COLOR, FcTrue);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  if (FcPattern* m = FcFontMatch(nullptr, pat, &result)) {
    FcBool color = FcFalse;
    if (FcPatternGetBool(m, FC_COLOR, 0, &color) == FcResultMatch && color) {
      FaceRef face = state_->openMatch(m);
      if (face && face->hasColorGlyphs()) state_->emoji = face;
    }
    FcPatternDestroy(m);
  }
  FcPatternDestroy(pat);
  return state_->emoji;
}

FaceRef FontCatalog::fallback(const FaceRef& base, char32_t cp) {
  // A base that covers the code point is answered without locking or caching.
  if (base && base->covers(cp)) return base;
  std::lock_guard lock(state_->mutex);
  auto key = std::make_pair(base.get(), cp);
  if (auto it = state_->fallbacks.find(key); it != state_->fallbacks.end()) return it->second;
  FaceRef found;
  // Registered faces win in registration order, before style is considered.
  for (const auto& face : state_->registered)
    if (face->covers(cp)) {
      found = face;
      break;
    }
  if (!found) {
    FaceRequest r;
    if (base) {
      r.weight = base->weightClass();
      r.italic = base->isItalic();
    }
    // The base face's weight and slant carry over, and CJK text adds a language to the pattern so
    // fontconfig ranks a face for that language higher.
    FcPattern* pat = state_->pattern(r, isCJK(cp) ? "zh-cn" : nullptr);
    FcCharSet* cs = FcCharSetCreate();
    FcCharSetAddChar(cs, cp);
    FcPatternAddCharSet(pat, FC_CHARSET, cs);
    FcCharSetDestroy(cs);
    FcResult result;
    // Candidates come back in preference order; each must list the code point in its charset, be
    // prepared against the request and then really cover it once opened.
    FcFontSet* set = FcFontSort(nullptr, pat, FcTrue, nullptr, &result);
    if (set) {
      for (int i = 0; i < set->nfont && !found; ++i) {
        FcCharSet* have = nullptr;
        if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &have) != FcResultMatch || !FcCharSetHasChar(have, cp))
          continue;
        // Merges the request into the candidate, so FC_EMBOLDEN is set when synthetic bold is
        // needed, which openMatch then applies.
        FcPattern* full = FcFontRenderPrepare(nullptr, pat, set->fonts[i]);
        if (full) {
          FaceRef face = state_->openMatch(full);
          if (face && face->covers(cp)) found = face;
          FcPatternDestroy(full);
        }
      }
      FcFontSetDestroy(set);
    }
    FcPatternDestroy(pat);
  }
  // Cached even when null, so an uncovered code point is not searched again until the cache is
  // cleared.
  state_->fallbacks.emplace(key, found);
  return found;
}

FaceRef FontCatalog::faceAt(const std::string& path, int index) {
  std::lock_guard lock(state_->mutex);
  return state_->open(path, index);
}

namespace {
// Writes the error only when a pointer is given, and always returns false so callers can return it
// directly.
bool fail(Ref<fd::Error>* error, int64_t code, const std::string& what) {
  if (error) *error = fd::Error::withDescription(FontManagerErrorDomain, code, rt::String(what));
  return false;
}
}  // namespace

// The mutex is released before registerFace because that call locks it again and std::mutex is not
// recursive.
bool FontCatalog::registerFile(const std::string& path, Ref<fd::Error>* error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(error, FontManagerErrorFileNotFound, "The file does not exist: " + path);
  FaceRef face = FontFace::openFile(path, 0, false);
  if (!face) return fail(error, FontManagerErrorUnrecognizedFormat, "The file is not a font: " + path);
  {
    std::lock_guard lock(state_->mutex);
    if (state_->registeredFiles.count(path))
      return fail(error, FontManagerErrorAlreadyRegistered, "The font file is already registered: " + path);
  }
  if (!registerFace(face, error)) return false;
  std::lock_guard lock(state_->mutex);
  state_->registeredFiles.emplace(path, face);
  return true;
}

// The path record is removed first, then the lock is released because unregisterFace takes it.
bool FontCatalog::unregisterFile(const std::string& path, Ref<fd::Error>* error) {
  FaceRef face;
  {
    std::lock_guard lock(state_->mutex);
    auto it = state_->registeredFiles.find(path);
    if (it == state_->registeredFiles.end())
      return fail(error, FontManagerErrorNotRegistered, "The font file is not registered: " + path);
    face = it->second;
    state_->registeredFiles.erase(it);
  }
  return unregisterFace(face, error);
}

// A face is a duplicate if it is the same face or shares its PostScript name; cached fallbacks are
// cleared so they are looked up again with the new face.
bool FontCatalog::registerFace(const FaceRef& face, Ref<fd::Error>* error) {
  if (!face) return fail(error, FontManagerErrorInvalidFontData, "No font to register");
  std::lock_guard lock(state_->mutex);
  for (const auto& f : state_->registered)
    if (f == face || f->postScriptName() == face->postScriptName())
      return fail(error, FontManagerErrorAlreadyRegistered, "A font with this name is already registered: " + face->postScriptName());
  state_->registered.push_back(face);
  state_->fallbacks.clear();
  return true;
}

bool FontCatalog::unregisterFace(const FaceRef& face, Ref<fd::Error>* error) {
  std::lock_guard lock(state_->mutex);
  // With a null face the predicate never matches, so the call fails as not registered.
  auto it = std::find_if(state_->registered.begin(), state_->registered.end(), [&](const FaceRef& f) {
    return face && (f == face || f->postScriptName() == face->postScriptName());
  });
  if (it == state_->registered.end())
    return fail(error, FontManagerErrorNotRegistered, "The font is not registered");
  state_->registered.erase(it);
  state_->fallbacks.clear();
  return true;
}

}  // namespace typeset
