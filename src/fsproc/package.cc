// Package values, built in their documented order on first use.
#include "fsproc/package.h"

#include "base/env.h"
#include "base/lazy.h"

namespace fylo {

namespace {

struct Package {
  Path root;
  Path pwd0;
  vantle::base::ScopedSetting<std::function<Path()>> dynamicPwdFunction;
  vantle::base::ScopedSetting<Path> dynamicPwd;
  vantle::base::ScopedSetting<std::shared_ptr<Checker>> checker;

  explicit Package(const PlatformPath& cwd)
      : root(cwd.root()),
        pwd0(cwd.resolve(PlatformPath::parse("."))),
        dynamicPwdFunction([] { return fylo::dynamicPwd().value(); }),
        dynamicPwd(pwd0),
        checker(std::make_shared<Checker::Nop>()) {}
};

const Package& package() {
  static const Package values(PlatformPath::parse(detail::currentDirectory()));
  return values;
}

bool isAbsolute(const std::optional<std::string>& text) {
  return text && !text->empty() && text->front() == '/';
}

}  // namespace

const Path& root() { return package().root; }
const Path& pwd0() { return package().pwd0; }
const vantle::base::ScopedSetting<Path>& dynamicPwd() { return package().dynamicPwd; }
const vantle::base::ScopedSetting<std::function<Path()>>& dynamicPwdFunction() {
  return package().dynamicPwdFunction;
}
Path pwd() { return dynamicPwdFunction().value()(); }
const vantle::base::ScopedSetting<std::shared_ptr<Checker>>& checker() { return package().checker; }

const Path& home() {
  static const vantle::base::Lazy<Path> value(
      [] { return Path(detail::homeText(detail::accountHome(), vantle::base::envVar("HOME"))); });
  return value.get();
}

namespace detail {

std::string homeText(const std::optional<std::string>& accountHome,
                     const std::optional<std::string>& envHome) {
  // Containers often run under a user id without an account entry; $HOME is
  // then the only record of the home directory.
  if (isAbsolute(accountHome)) return *accountHome;
  if (isAbsolute(envHome)) return *envHome;
  return accountHome.value_or("?");
}

}  // namespace detail
}  // namespace fylo
