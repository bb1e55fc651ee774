// quarlo::core::LinkedHashMap: the mutable map behind JSON and MessagePack
// objects. It iterates its entries in the order in which their keys were first
// inserted; giving a present key a new value keeps its place. Small maps are
// searched linearly; from kIndexThreshold entries on a hash index is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/error.h"

namespace quarlo::core {

namespace detail {

template <class X>
std::string text(const X& x) {
  if constexpr (std::is_convertible_v<const X&, std::string_view>) {
    return std::string(std::string_view(x));
  } else if constexpr (std::is_same_v<X, bool>) {
    return x ? "true" : "false";
  } else if constexpr (std::is_arithmetic_v<X>) {
    std::ostringstream s;
    s << x;
    return s.str();
  } else {
    return x.toString();
  }
}

template <class K, class Q>
std::size_t hashOf(const Q& q) {
  if constexpr (std::is_convertible_v<const Q&, std::string_view>) {
    return std::hash<std::string_view>{}(std::string_view(q));
  } else {
    return std::hash<K>{}(q);
  }
}

}  // namespace detail

template <class K, class V>
class LinkedHashMap {
 public:
  using Entry = std::pair<K, V>;
  static constexpr std::size_t kIndexThreshold = 9;

  /// Iterates entries in insertion order. Fails with
  /// ConcurrentModificationException at its next step when a key was added
  /// to the map after the iteration started.
  template <bool Const>
  class Iter {
   public:
    using MapT = std::conditional_t<Const, const LinkedHashMap, LinkedHashMap>;
    using value_type = Entry;
    using reference = std::conditional_t<Const, const Entry&, Entry&>;
    using difference_type = std::ptrdiff_t;
    Iter(MapT* map, std::size_t pos) : map_(map), pos_(pos), adds_(map->adds_) {}
    reference operator*() const { return map_->entries_[pos_]; }
    auto* operator->() const { return &map_->entries_[pos_]; }
    Iter& operator++() {
      if (map_->adds_ != adds_) throw vantle::base::ConcurrentModificationException();
      ++pos_;
      return *this;
    }
    bool operator==(const Iter& o) const { return pos_ == o.pos_; }

   private:
    MapT* map_;
    std::size_t pos_;
    std::uint64_t adds_;
  };

  LinkedHashMap() = default;

  /// Inserts or replaces; returns the previous value, nothing when new.
  std::optional<V> put(K key, V value) {
    if (V* present = find(key)) {
      std::optional<V> previous(std::move(*present));
      *present = std::move(value);
      return previous;
    }
    append(std::move(key), std::move(value));
    return std::nullopt;
  }
  /// put without the previous value.
  void update(K key, V value) {
    if (V* present = find(key)) {
      *present = std::move(value);
    } else {
      append(std::move(key), std::move(value));
    }
  }
  LinkedHashMap& addOne(Entry entry) {
    update(std::move(entry.first), std::move(entry.second));
    return *this;
  }
  LinkedHashMap& operator+=(Entry entry) { return addOne(std::move(entry)); }
  template <class Seq>
  LinkedHashMap& addAll(Seq&& entries) {
    for (auto&& e : entries) addOne(Entry(e.first, e.second));
    return *this;
  }

  /// The value under the key, or nullptr when the key is missing.
  template <class Q>
  const V* get(const Q& key) const {
    return const_cast<LinkedHashMap*>(this)->find(key);
  }
  template <class Q>
  V* get(const Q& key) {
    return find(key);
  }
  /// The value under the key; NoSuchElementException "key not found: " +
  /// the key when it is missing.
  template <class Q>
  V& apply(const Q& key) {
    if (V* v = find(key)) return *v;
    throw vantle::base::NoSuchElementException("key not found: " + detail::text(key));
  }
  template <class Q>
  const V& apply(const Q& key) const {
    return const_cast<LinkedHashMap*>(this)->apply(key);
  }
  template <class Q>
  V getOrElse(const Q& key, V fallback) const {
    const V* v = get(key);
    return v ? *v : std::move(fallback);
  }
  template <class Q>
  bool contains(const Q& key) const {
    return get(key) != nullptr;
  }
  template <class Q>
  bool isDefinedAt(const Q& key) const {
    return contains(key);
  }

  std::size_t size() const noexcept { return entries_.size(); }
  std::size_t knownSize() const noexcept { return entries_.size(); }
  bool isEmpty() const noexcept { return entries_.empty(); }
  bool nonEmpty() const noexcept { return !entries_.empty(); }
  /// Makes room for `n` entries without changing the contents.
  void reserve(std::size_t n) { entries_.reserve(n); }

  Iter<false> begin() { return Iter<false>(this, 0); }
  Iter<false> end() { return Iter<false>(this, entries_.size()); }
  Iter<true> begin() const { return Iter<true>(this, 0); }
  Iter<true> end() const { return Iter<true>(this, entries_.size()); }
  /// The entries in insertion order (no modification check).
  const std::vector<Entry>& entries() const noexcept { return entries_; }
  std::vector<Entry>& entries() noexcept { return entries_; }

  template <class F>
  void foreach (F&& f) const {
    for (const Entry& e : *this) f(e);
  }
  template <class F>
  void foreachEntry(F&& f) const {
    for (const Entry& e : *this) f(e.first, e.second);
  }

  /// Equal when both hold the same keys with equal values, in any order.
  friend bool operator==(const LinkedHashMap& a, const LinkedHashMap& b) {
    if (a.size() != b.size()) return false;
    for (const Entry& e : a.entries_) {
      const V* other = b.get(e.first);
      if (!other || !(*other == e.second)) return false;
    }
    return true;
  }

  /// "Map(k1 -> v1, k2 -> v2)" in insertion order.
  std::string toString() const {
    std::string out = "Map(";
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (i) out += ", ";
      out += detail::text(entries_[i].first) + " -> " + detail::text(entries_[i].second);
    }
    return out + ")";
  }

 private:
  template <class Q>
  V* find(const Q& key) {
    if (index_.empty()) {
      for (Entry& e : entries_) {
        if (e.first == key) return &e.second;
      }
      return nullptr;
    }
    const std::size_t mask = index_.size() - 1;
    for (std::size_t s = detail::hashOf<K>(key) & mask;; s = (s + 1) & mask) {
      const std::uint32_t slot = index_[s];
      if (slot == 0) return nullptr;
      if (entries_[slot - 1].first == key) return &entries_[slot - 1].second;
    }
  }

  void append(K key, V value) {
    entries_.emplace_back(std::move(key), std::move(value));
    ++adds_;
    if (entries_.size() >= kIndexThreshold) {
      if (entries_.size() * 2 > index_.size()) {
        rebuildIndex();
      } else {
        insertIndex(entries_.size() - 1);
      }
    }
  }
  void rebuildIndex() {
    std::size_t cap = 16;
    while (cap < entries_.size() * 4) cap *= 2;
    index_.assign(cap, 0);
    for (std::size_t i = 0; i < entries_.size(); ++i) insertIndex(i);
  }
  void insertIndex(std::size_t i) {
    const std::size_t mask = index_.size() - 1;
    std::size_t s = detail::hashOf<K>(entries_[i].first) & mask;
    while (index_[s] != 0) s = (s + 1) & mask;
    index_[s] = static_cast<std::uint32_t>(i + 1);
  }

  std::vector<Entry> entries_;
  std::vector<std::uint32_t> index_;  // 0: free, else entry position + 1
  std::uint64_t adds_ = 0;
};

namespace compat {

/// Collects key/value pairs into a new LinkedHashMap; `result` hands it over.
struct LinkedHashMapCompat {
  template <class K, class V>
  class Builder {
   public:
    Builder& addOne(std::pair<K, V> entry) {
      map_.addOne(std::move(entry));
      return *this;
    }
    LinkedHashMap<K, V> result() { return std::move(map_); }

   private:
    LinkedHashMap<K, V> map_;
  };
  /// A fresh builder over a new, empty map.
  template <class K, class V>
  static Builder<K, V> newBuilder() {
    return Builder<K, V>();
  }
};

/// The elements whose key has not occurred before them, in the given order.
template <class T, class KeyFn>
std::vector<T> distinctBy(const std::vector<T>& items, KeyFn&& key) {
  std::vector<T> out;
  std::vector<std::invoke_result_t<KeyFn&, const T&>> seen;
  for (const T& item : items) {
    auto k = key(item);
    bool dup = false;
    for (const auto& s : seen) {
      if (s == k) {
        dup = true;
        break;
      }
    }
    if (!dup) {
      seen.push_back(std::move(k));
      out.push_back(item);
    }
  }
  return out;
}

}  // namespace compat

}  // namespace quarlo::core
