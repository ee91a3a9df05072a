/*
 * Finds a bundle resource among its screen-scale variants, trying the main screen's own scale
 * first and taking the first variant the bundle has. All three public lookups go through scaled,
 * and they differ only in which bundle is searched and whether a subdirectory is named.
 */
#include "base/foundation/Bundle+DUDer.h"

#include "base/foundation/String+DUDer.h"
#include "platform/ui/view/Screen.h"

namespace base {
namespace {

std::optional<String> lookup(const fd::Bundle& bundle, const String& name, const String& type,
                             const std::optional<String>& directory) {
  // The three-argument form is used when no directory is given.
  return directory ? bundle.pathForResource(name, type, *directory) : bundle.pathForResource(name, type);
}

std::optional<String> scaled(const fd::Bundle& bundle, const String& name, const String& type,
                             const std::optional<String>& directory) {
  if (name.isEmpty()) return std::nullopt;
  // A name ending in a slash is looked up as it stands, with no scale added.
  if (name.hasSuffix("/")) return lookup(bundle, name, type, directory);
  for (double scale : preferredScales()) {
    // An empty type puts the scale into the name through its path form, and a non-empty type uses
    // the name form.
    String candidate = type.isEmpty() ? stringByAppendingPathScale(name, scale) : stringByAppendingNameScale(name, scale);
    if (auto path = lookup(bundle, candidate, type, directory)) return path;
  }
  return std::nullopt;
}

}  // namespace

const std::vector<double>& preferredScales() {
  // Computed once, on first call, from the main screen. The vector is heap-allocated and never
  // destroyed.
  static const std::vector<double>& scales = *new std::vector<double>([] {
    double s = ui::Screen::mainScreen()->scale();
    if (s <= 1) return std::vector<double>{1, 2, 3};
    // Example: a scale of 2 gives 2, 3, 1, so a 2x variant wins over 3x and 1x when all three
    // exist.
    if (s <= 2) return std::vector<double>{2, 3, 1};
    return std::vector<double>{3, 2, 1};
  }());
  return scales;
}

std::optional<String> pathForScaledResource(const fd::Bundle& bundle, const String& name, const String& type) {
  return scaled(bundle, name, type, std::nullopt);
}

std::optional<String> pathForScaledResource(const fd::Bundle& bundle, const String& name, const String& type,
                                            const String& directory) {
  return scaled(bundle, name, type, directory);
}

std::optional<String> pathForScaledResourceInBundlePath(const String& name, const String& type,
                                                        const String& bundlePath) {
  auto bundle = fd::Bundle::bundleWithPath(bundlePath);
  if (!bundle) return std::nullopt;
  return scaled(*bundle, name, type, std::nullopt);
}

}  // namespace base
