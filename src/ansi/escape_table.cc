/*
 * Collects the escapes of the category attributes into key and target pairs and builds the shared
 * trie from them.
 */
#include "ansi/escape_table.h"

namespace tintra {

std::vector<std::pair<std::string, EscapeTarget>> escapeTableEntries() {
  std::vector<std::pair<std::string, EscapeTarget>> entries;
  for (const Category* c : Attr::categories()) {
    for (const AttrPtr& a : c->all()) {
      // Bold.Off is skipped here, as it has no escape to serve as a key.
      if (a->escapeOpt()) entries.emplace_back(*a->escapeOpt(), a);
    }
  }
  entries.emplace_back("\x1b[0m", Attr::Reset());
  // The target is a pointer to a static instance, so the table does not own it.
  entries.emplace_back("\x1b[38;2;", &Color());
  entries.emplace_back("\x1b[48;2;", &Back());
  return entries;
}

const Trie<EscapeTarget>& escapeTable() {
  static const Trie<EscapeTarget> kTable(escapeTableEntries());
  return kTable;
}

}  // namespace tintra
