#include "resolver/publications.h"

#include <algorithm>

namespace vantle::resolver {

namespace {

std::string typeExtension(const std::string& type) {
  static const std::set<std::string> jarTypes = {
      "jar",     "bundle", "test-jar",  "maven-plugin", "eclipse-plugin",
      "hk2-jar", "orbit",  "scala-jar", "ejb",          "ejb-client",
      "doc",     "src"};
  return jarTypes.count(type) ? "jar" : type;
}

std::string typeClassifier(const std::string& type) {
  if (type == "test-jar") return "tests";
  if (type == "ejb-client") return "client";
  return "";
}

bool keptType(const std::string& type) {
  static const std::set<std::string> kept = {"jar",          "test-jar",       "bundle",
                                             "maven-plugin", "eclipse-plugin", "hk2-jar",
                                             "orbit",        "scala-jar",      "klib"};
  return kept.count(type) > 0;
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= s.size()) {
    auto end = s.find(sep, start);
    if (end == std::string::npos) end = s.size();
    out.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

std::vector<Publication> mavenPublications(const Project& p, const Dependency& d) {
  std::vector<Publication> pubs;
  if (p.packaging)
    pubs.push_back(
        {*p.packaging, typeExtension(*p.packaging), typeClassifier(*p.packaging), false});
  const std::string type = d.type.empty() ? "jar" : d.type;
  const Publication requested{type, typeExtension(type),
                              d.classifier.empty() ? typeClassifier(type) : d.classifier, true};
  // The same file as the packaging's is the packaging's, and not optional.
  if (pubs.empty() || pubs[0].ext != requested.ext || pubs[0].classifier != requested.classifier)
    pubs.push_back(requested);
  pubs.erase(std::remove_if(pubs.begin(), pubs.end(),
                            [](const Publication& pub) { return !keptType(pub.type); }),
             pubs.end());
  return pubs;
}

std::set<std::string> ivyActiveConfigurations(const Project& p, const std::string& requested) {
  std::string conf = requested;
  std::string fallback;
  if (auto open = requested.find('('); open != std::string::npos) {
    conf = requested.substr(0, open);
    fallback = requested.substr(open + 1, requested.size() - open - 2);
  }
  if (!p.ivyConfigurations.count(conf) && !fallback.empty()) conf = fallback;
  std::set<std::string> out;
  std::vector<std::string> todo{conf};
  while (!todo.empty()) {
    auto c = todo.back();
    todo.pop_back();
    if (!out.insert(c).second) continue;
    if (auto it = p.ivyConfigurations.find(c); it != p.ivyConfigurations.end())
      todo.insert(todo.end(), it->second.begin(), it->second.end());
  }
  return out;
}

std::optional<std::string> ivyTargetConfiguration(const std::string& mapping,
                                                  const std::set<std::string>& active) {
  const std::string spec = mapping.empty() ? std::string("*->default(compile)") : mapping;
  for (const auto& one : split(spec, ';')) {
    const auto arrow = one.find("->");
    const std::string from = one.substr(0, arrow);
    const std::string to = arrow == std::string::npos ? from : one.substr(arrow + 2);
    for (std::string name : split(from, ',')) {
      name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
      if (name == "*" || active.count(name))
        return to == "*" || to.empty() ? std::string(kRootConfiguration) : to;
    }
  }
  return std::nullopt;
}

std::vector<IvyPublication> ivyPublicationsOf(const Project& p, const std::string& configuration) {
  const auto active = ivyActiveConfigurations(p, configuration);
  std::vector<IvyPublication> out;
  for (const auto& pub : p.ivyPublications) {
    if (!keptType(pub.type)) continue;
    const auto& confs = pub.configurations;
    const bool all = confs.empty() || std::find(confs.begin(), confs.end(), "*") != confs.end();
    if (all || std::any_of(confs.begin(), confs.end(),
                           [&](const std::string& c) { return active.count(c) > 0; }))
      out.push_back(pub);
  }
  return out;
}

}  // namespace vantle::resolver
