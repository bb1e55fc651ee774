// A thin layer over expat's parse events: the handler sees each element's
// start (with its attributes) and its end (with the text directly inside
// it), and the path of element names from the root. No tree is built.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantle::resolver {

/// An element's text without the blanks (spaces, tabs, line ends) around it.
std::string xmlTrim(const std::string& s);

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  /// `path` ends with the element that starts.
  virtual void start(const std::vector<std::string>& path,
                     const std::map<std::string, std::string>& attributes) {
    (void)path;
    (void)attributes;
  }
  /// `path` ends with the element that ends; `text` is its character data.
  virtual void end(const std::vector<std::string>& path, const std::string& text) = 0;
};

/// Parses a document, after dropping a UTF-8 byte-order mark and replacing
/// the HTML entities that POM files carry (`&nbsp;` and the like). Returns
/// the parse error ("not well-formed (invalid token) at line 3, column 1"),
/// or nothing on success. External entities are never loaded.
std::optional<std::string> parseXml(std::string_view document, XmlHandler& handler);

}  // namespace vantle::resolver
