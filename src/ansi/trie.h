// A character trie from key texts to values, used to recognise escape
// sequences in one walk from the escape character, without backtracking.
// Keys are byte strings; no key may be a prefix of another.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace tintra {

template <typename V>
class Trie {
 public:
  /// The match of a query: the byte length of the key and its value.
  struct Match {
    std::size_t length;
    const V* value;
  };

  /// Builds the trie. Fails with `NotImplementedError` "an implementation is
  /// missing" when a key is a prefix of another or occurs twice.
  explicit Trie(const std::vector<std::pair<std::string, V>>& entries) {
    std::vector<Entry> all;
    all.reserve(entries.size());
    for (const auto& [key, value] : entries) all.push_back({key, &value});
    root_ = build(all);
  }

  /// The key that starts at byte `start` of `text`, or nothing.
  std::optional<Match> query(std::string_view text, std::size_t start) const {
    const Node* node = root_.get();
    std::size_t p = start;
    while (true) {
      if (node->value) return Match{p - start, &*node->value};
      if (p >= text.size()) return std::nullopt;
      const auto c = static_cast<unsigned char>(text[p]);
      if (node->children.empty() || c < node->lowest || c >= node->lowest + node->children.size()) {
        return std::nullopt;
      }
      node = node->children[c - node->lowest].get();
      if (node == nullptr) return std::nullopt;
      ++p;
    }
  }

 private:
  struct Node {
    unsigned char lowest = 0;
    std::vector<std::unique_ptr<Node>> children;
    std::optional<V> value;
  };
  struct Entry {
    std::string_view key;
    const V* value;
  };

  // Recursion depth is the longest key, which the caller chooses.
  static std::unique_ptr<Node> build(const std::vector<Entry>& entries) {
    auto node = std::make_unique<Node>();
    bool anyEmpty = false;
    for (const Entry& e : entries) anyEmpty = anyEmpty || e.key.empty();
    if (anyEmpty) {
      if (entries.size() != 1)
        throw vantle::base::NotImplementedError("an implementation is missing");
      node->value = *entries.front().value;
      return node;
    }
    if (entries.empty()) return node;
    unsigned char lowest = 255;
    unsigned char highest = 0;
    for (const Entry& e : entries) {
      const auto c = static_cast<unsigned char>(e.key.front());
      lowest = c < lowest ? c : lowest;
      highest = c > highest ? c : highest;
    }
    node->lowest = lowest;
    node->children.resize(static_cast<std::size_t>(highest - lowest) + 1);
    for (unsigned c = lowest; c <= highest; ++c) {
      std::vector<Entry> rest;
      for (const Entry& e : entries) {
        if (static_cast<unsigned char>(e.key.front()) == c)
          rest.push_back({e.key.substr(1), e.value});
      }
      if (!rest.empty()) node->children[c - lowest] = build(rest);
    }
    return node;
  }

  std::unique_ptr<Node> root_;
};

}  // namespace tintra
