/*
 * Turns an ivy.xml into a Project in one pass over its XML events. IvyHandler recognises an
 * element by its depth and path and fills the project as start tags arrive, so later elements can
 * build on earlier ones. parseIvyModule then checks the root and the module name and completes the
 * result.
 */
#include "resolver/ivy_module.h"

#include "resolver/xml_events.h"

namespace vantle::resolver {

namespace {

// Trims blanks and drops empty items: "a, b,,c" gives a, b and c, and an empty string gives an
// empty list.
std::vector<std::string> splitList(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= s.size()) {
    auto end = s.find(',', start);
    if (end == std::string::npos) end = s.size();
    std::string item = s.substr(start, end - start);
    const auto a = item.find_first_not_of(' ');
    const auto b = item.find_last_not_of(' ');
    if (a != std::string::npos) out.push_back(item.substr(a, b - a + 1));
    start = end + 1;
  }
  return out;
}

std::string attr(const std::map<std::string, std::string>& a, const std::string& name,
                 const std::string& fallback = "") {
  auto it = a.find(name);
  return it == a.end() ? fallback : it->second;
}

// The extra attribute "classifier", under whichever prefix the file uses.
std::string classifierOf(const std::map<std::string, std::string>& a) {
  for (const auto& [k, v] : a) {
    const auto colon = k.find(':');
    if (colon != std::string::npos && k.substr(colon + 1) == "classifier") return v;
  }
  return "";
}

class IvyHandler final : public XmlHandler {
 public:
  Project project;
  bool sawRoot = false;

  void start(const std::vector<std::string>& path,
             const std::map<std::string, std::string>& a) override {
    // Decided at the root element; under any other root everything below is ignored.
    if (path.size() == 1) sawRoot = path[0] == "ivy-module";
    if (!sawRoot) return;
    if (path.size() == 2 && path[1] == "info") {
      project.module = {attr(a, "organisation", attr(a, "organization")), attr(a, "module")};
      project.version = attr(a, "revision");
    }
    if (path.size() == 3 && path[1] == "configurations" && path[2] == "conf")
      project.ivyConfigurations[attr(a, "name")] = splitList(attr(a, "extends"));
    if (path.size() == 3 && path[1] == "publications" && path[2] == "artifact") {
      IvyPublication pub;
      // The default name comes from `info`, so it is filled in only if that element precedes the
      // publications.
      pub.name = attr(a, "name", project.module.name);
      pub.type = attr(a, "type", "jar");
      // The extension falls back to the type, itself "jar" by default.
      pub.ext = attr(a, "ext", pub.type);
      pub.classifier = classifierOf(a);
      pub.configurations = splitList(attr(a, "conf"));
      project.ivyPublications.push_back(pub);
    }
    if (path.size() == 3 && path[1] == "dependencies" && path[2] == "dependency") {
      Dependency d;
      d.module = {attr(a, "org"), attr(a, "name")};
      d.version = attr(a, "rev");
      d.ivyConfiguration = attr(a, "conf");
      project.dependencies.push_back(d);
    }
    // Start tags come in document order, so the last dependency added is the one enclosing this
    // exclusion. A missing organisation or module becomes "*".
    if (path.size() == 4 && path[1] == "dependencies" && path[2] == "dependency" &&
        path[3] == "exclude" && !project.dependencies.empty())
      project.dependencies.back().exclusions.push_back(
          Exclusion{attr(a, "org", "*"), attr(a, "module", attr(a, "name", "*"))});
  }
  void end(const std::vector<std::string>&, const std::string&) override {}
};

}  // namespace

std::variant<std::shared_ptr<const Project>, std::string> parseIvyModule(
    std::string_view text, const ModuleVersion& requested) {
  IvyHandler h;
  if (auto err = parseXml(text, h)) return "not an ivy file: " + *err;
  if (!h.sawRoot) return std::string("no ivy-module element");
  auto& p = h.project;
  // Both organisation and name must match the request, so a file for another module is refused.
  if (p.module != requested.module)
    return "Wrong module returned (expected: " + requested.module.text() +
           ", got: " + p.module.text() + ")";
  // A file without a revision takes the requested version; one with a different revision keeps its
  // own.
  if (p.version.empty()) p.version = requested.version;
  p.ivy = true;
  return std::shared_ptr<const Project>(std::make_shared<Project>(std::move(p)));
}

}  // namespace vantle::resolver
