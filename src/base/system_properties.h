// The process-wide table of system properties, the launcher's stand-in for
// the JVM's: seeded with the platform's own entries (os.name, os.arch,
// user.home, user.dir, user.name, the separators, java.io.tmpdir,
// file.encoding ...). Only the seed and the launcher itself write it; the
// entries the launcher sets are its user-set properties.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace vantle::base {

/// The value of a property, or nothing.
std::optional<std::string> systemProperty(const std::string& key);

/// Sets a property; it counts as user-set from then on.
void setSystemProperty(const std::string& key, const std::string& value);

/// Every property, seed and user-set, by key.
std::map<std::string, std::string> systemProperties();

/// The properties set through `setSystemProperty`, by key.
std::map<std::string, std::string> userSetSystemProperties();

}  // namespace vantle::base
