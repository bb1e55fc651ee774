/*
 * Holds the process's properties in one table behind a mutex, built on first use from uname, the
 * account entry, the environment and the working directory. Readers get copies made under the
 * lock, so no caller keeps a reference into the table. A setter writes the value and also records
 * its key in a second set, which is what separates user-set entries from the seed.
 */
#include "base/system_properties.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <set>

#include "base/account.h"
#include "base/env.h"

namespace vantle::base {

namespace {

// The account's home directory and name, else $HOME and $USER.
struct Account {
  std::string home;
  std::string name;
};

Account account() {
  const AccountEntry& entry = accountEntry();
  // An empty string counts as missing at both steps, so the result is the account's value, then
  // the variable's, then "?".
  const auto field = [](const std::optional<std::string>& value, const char* var) {
    if (value && !value->empty()) return *value;
    const std::optional<std::string> env = envVar(var);
    return env && !env->empty() ? *env : std::string("?");
  };
  return Account{field(entry.home, "HOME"), field(entry.name, "USER")};
}

// Null means that uname failed. Names without a mapping, such as aarch64, pass through unchanged.
std::string machineArch(const utsname* names) {
  if (names == nullptr) return "unknown";
  std::string machine = names->machine;
  if (machine == "x86_64") return "amd64";
  if (machine == "i686" || machine == "i386") return "x86";
  return machine;
}

std::string workingDirectory() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string("?");
}

struct Table {
  std::mutex mutex;
  std::map<std::string, std::string> entries;
  std::set<std::string> userSet;

  // The seed is taken once: user.dir keeps the directory of the first use even if the process
  // later changes directory.
  Table() {
    utsname names{};
    const bool haveNames = uname(&names) == 0;
    // Used below only if it starts with '/'; an unset, empty or relative TMPDIR gives /tmp.
    const std::optional<std::string> tmp = envVar("TMPDIR");
    const Account user = account();
    entries = {
        {"os.name", "Linux"},
        {"os.arch", machineArch(haveNames ? &names : nullptr)},
        {"os.version", haveNames ? names.release : "unknown"},
        {"user.home", user.home},
        {"user.name", user.name},
        {"user.dir", workingDirectory()},
        {"file.separator", "/"},
        {"path.separator", ":"},
        {"line.separator", "\n"},
        {"java.io.tmpdir", tmp && !tmp->empty() && (*tmp)[0] == '/' ? *tmp : "/tmp"},
        {"file.encoding", "UTF-8"},
        {"native.encoding", "UTF-8"},
        {"sun.jnu.encoding", "UTF-8"},
    };
  }
};

Table& table() {
  static Table* t = new Table();  // never destroyed: read during exit
  return *t;
}

}  // namespace

std::optional<std::string> systemProperty(const std::string& key) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  const auto it = t.entries.find(key);
  if (it == t.entries.end()) return std::nullopt;
  return it->second;
}

void setSystemProperty(const std::string& key, const std::string& value) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.entries[key] = value;
  // Replacing a seeded key, say os.name, makes that entry user-set too.
  t.userSet.insert(key);
}

std::map<std::string, std::string> systemProperties() {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.entries;
}

std::map<std::string, std::string> userSetSystemProperties() {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  std::map<std::string, std::string> out;
  // at() finds each key, because the setter fills both containers under one lock and nothing
  // removes entries.
  for (const auto& key : t.userSet) out.emplace(key, t.entries.at(key));
  return out;
}

}  // namespace vantle::base
