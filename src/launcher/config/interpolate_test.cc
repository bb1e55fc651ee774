/*
 * Pins down the interpolation rules with a table of inputs and results, then checks the two ways a
 * missing variable is handled: the exception and the caller's callback.
 */
#include "launcher/config/interpolate.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace vantle::constants {
namespace {

TEST(InterpolateEnvVars, ReplacesReferences) {
  // HOME and HOME_DIR show that a bare name runs as far as it can. ODD holds text that looks like
  // references, which must come out untouched.
  const VarMap vars = {{"HOME", "/h"}, {"HOME_DIR", "/hd"}, {"X", "x"}, {"ODD", "$1\\{}$"}};
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"${HOME}/x", "/h/x"},
      {"$HOME/x", "/h/x"},
      {"$HOMEdir", "/hdir"},
      {"$HOME_DIR", "/hd"},
      {"$$", "$"},
      {"${$}", "$"},
      {"a$$HOME", "a$HOME"},
      {"$", "$"},
      {"a$", "a$"},
      {"$1", "$1"},
      {"$home", "$home"},
      {"${home}", "${home}"},
      {"${}", "${}"},
      {"${HOME", "${HOME"},
      {"${$X}", "${x}"},
      {"$ODD", "$1\\{}$"},
      {"", ""},
      {"no refs", "no refs"},
      {"é$X€", "éx€"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(interpolateEnvVars(c.input, vars), c.expected) << c.input;
  }
}

TEST(InterpolateEnvVars, MissingVariableFailsWholeText) {
  const VarMap vars = {{"HOME", "/h"}};
  // The missing name stands once after and once before a known one, so a replacement already made
  // must not hide the failure.
  for (const char* input : {"$HOME $NOPE", "${NOPE} $HOME"}) {
    try {
      (void)interpolateEnvVars(input, vars);
      ADD_FAILURE() << input;
    } catch (const base::IllegalArgumentException& e) {
      EXPECT_EQ(e.toString(),
                "java.lang.IllegalArgumentException: Cannot interpolate missing env var 'NOPE'");
    }
  }
}

TEST(InterpolateEnvVars, MissingOperationTakesTheReferencesPlace) {
  const auto onMissing = [](const std::string& name) { return "<" + name + ">"; };
  // "-" cannot be part of a name, so it ends the bare reference `$A`.
  EXPECT_EQ(interpolateEnvVars("$A-${B}", {}, onMissing), "<A>-<B>");
}

}  // namespace
}  // namespace vantle::constants
