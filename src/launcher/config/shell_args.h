// Shell-style splitting of one option string (JAVA_OPTS, JDK_JAVA_OPTIONS)
// into words: blanks and tabs separate words, single quotes take text
// literally, double quotes know two escapes (\" and \\), a backslash outside
// quotes makes the next character ordinary, and touching pieces join. No
// other shell feature (variables, globs, comments, line continuation) exists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantle::api::internal {

struct ParseArgs {
  /// The words of `text`, in order (possibly none; a word may be empty).
  /// An unclosed quote, or a backslash that ends the text, throws
  /// `IllegalArgumentException` "Failed to parse shell args: Position L:C,
  /// found X", X the quoted rest of the text at the failure (empty or "\").
  /// Safe to call from any thread.
  static std::vector<std::string> parseShellArgs(std::string_view text);
};

}  // namespace vantle::api::internal
