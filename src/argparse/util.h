// Small pure helpers of the command-line parser: mapping camelCase field
// names to option names, appending to the grouped words, and quoting words
// for error messages.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace clivo {

/// Maps a field name to an option name, or to none.
using NameMapper = std::function<std::optional<std::string>(const std::string&)>;

/// An insertion-ordered map from a key to the values appended for it.
template <typename K, typename V>
using AppendMap = std::vector<std::pair<K, std::vector<V>>>;

/// Name mappers, the append of grouped words and the quoting of words.
struct Util {
  /// The name in lower-case words joined by `sep`: a separator goes before an
  /// upper-case letter that follows a lower-case letter or a digit, and before
  /// a digit that follows a letter. Always a text (empty for an empty name).
  static std::optional<std::string> baseNameMapper(const std::string& s, char sep);
  /// `baseNameMapper` with "-": noDaemon gives no-daemon.
  static std::optional<std::string> kebabCaseNameMapper(const std::string& s);
  /// None for every name.
  static std::optional<std::string> nullNameMapper(const std::string& s);

  /// The map with `v` appended to the values of `k` (a new one-value entry at
  /// the end when `k` has none). Takes the map by value: the caller's map is
  /// unchanged unless moved in.
  template <typename K, typename V>
  static AppendMap<K, V> appendMap(AppendMap<K, V> current, const K& k, V v) {
    for (auto& entry : current) {
      if (entry.first == k) {
        entry.second.push_back(std::move(v));
        return current;
      }
    }
    current.emplace_back(k, std::vector<V>{std::move(v)});
    return current;
  }

  /// The word between double quotes, with \" \\ \b \f \n \r \t and \uXXXX for
  /// other units below 32; every other character unchanged. Never fails.
  static std::string literalize(std::string_view s);
};

}  // namespace clivo
