#pragma once
// The elements that only change how text looks. Where a deep page must lose levels, these go
// first: the text stays, and links, lists, tables and pictures keep their places.
#include <string_view>

namespace ui {

/// Whether an HTML element named `name` (lower case) only styles the text it holds. Its own
/// `display` style can make one a block; the caller checks for that.
bool onlyStylesText(std::string_view name);

/// Whether a tag's attribute text (or a style value) names `display`, in any case.
bool mentionsDisplay(std::string_view text);

}  // namespace ui
