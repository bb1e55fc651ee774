// The table of every escape sequence the parser of styled text recognises:
// the escape of each attribute, the full reset, and the two true-colour
// prefixes whose numbers the parser reads itself.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ansi/attr.h"
#include "ansi/category.h"
#include "ansi/trie.h"

namespace tintra {

/// What an escape selects: an attribute, or a colour category whose true
/// colour follows as "r;g;bm".
using EscapeTarget = std::variant<AttrPtr, const ColorCategory*>;

/// The keys and targets in table order: per category of
/// `Attr::categories()` its attributes that have an escape, then ESC "[0m"
/// (`Attr::Reset`), then ESC "[38;2;" (Color) and ESC "[48;2;" (Back).
std::vector<std::pair<std::string, EscapeTarget>> escapeTableEntries();

/// The trie of `escapeTableEntries`, built once on first use.
const Trie<EscapeTarget>& escapeTable();

}  // namespace tintra
