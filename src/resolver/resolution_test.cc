/*
 * Runs whole resolutions against small repositories written into a temporary directory and
 * compares the exact class path or error text. `Repo` turns coordinates into POMs, jars and their
 * paths on disk, and the string helpers build the XML that goes into those POMs. A test publishes
 * its modules first, then calls `classPath` or `failure`, which both go through `fetchClassPath`
 * with a new `FileCache` on the same cache directory. Because file repositories are expected to
 * yield their own paths, the expected lists can be built with the `Repo` methods that named the
 * files.
 */
#include "resolver/resolution.h"

#include <gtest/gtest.h>

#include "resolver/file_cache.h"
#include "resolver/local_files.h"
#include "resolver/repo_server_fixture.h"
#include "testsupport/test_support.h"

namespace vantle::resolver {
namespace {

using testing::readLines;
using testing::writeFixture;

// Builds one dependency element. The coordinates need at least one colon; without one the whole
// text would become both group and artifact. `extra` is raw XML placed after the version, such as
// a scope, a type or exclusions. Property references like `${dep.version}` go in unexpanded, for
// the resolver to evaluate.
std::string dep(const std::string& coords, const std::string& extra = "") {
  // "g:a:v" or "g:a"
  const auto c1 = coords.find(':');
  const auto c2 = coords.find(':', c1 + 1);
  // For `com.x:lib-a:1.0` the colons are at 5 and 11, so the artifact is the 5 characters from
  // index 6. With only two parts the artifact runs to the end of the text.
  std::string s = "<dependency><groupId>" + coords.substr(0, c1) + "</groupId><artifactId>" +
                  coords.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1) +
                  "</artifactId>";
  // Two-part coordinates get no version element at all, so the version has to come from dependency
  // management, as for `com.y:managed`.
  if (c2 != std::string::npos) s += "<version>" + coords.substr(c2 + 1) + "</version>";
  return s + extra + "</dependency>";
}

std::string deps(const std::vector<std::string>& ds) {
  std::string s = "<dependencies>";
  for (const auto& d : ds) s += d;
  return s + "</dependencies>";
}

std::string exclusion(const std::string& g, const std::string& a) {
  return "<exclusion><groupId>" + g + "</groupId><artifactId>" + a + "</artifactId></exclusion>";
}

// A Maven repository written into a temporary directory.
class Repo {
 public:
  // The root must not end in a slash: `dir` adds its own, and the tests compare paths as text.
  explicit Repo(std::string root) : root_(std::move(root)) {}
  const std::string& root() const { return root_; }
  std::string url() const { return "file:" + root_; }

  /// Writes the POM of g:a:v (body inside <project>), and its jar unless
  /// `jar` is false.
  void module(const std::string& coords, const std::string& body, bool jar = true,
              bool header = true) {
    // The coordinates decide the directory and file names even when `header` is false and the body
    // names the module itself.
    const auto [g, a, v] = split(coords);
    std::string pom =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<project "
        "xmlns=\"http://maven.apache.org/POM/4.0.0\">";
    // A body that declares its own artifactId and version beside a parent, as that of
    // `com.y:child:3`, turns the header off; otherwise those elements would appear twice.
    if (header)
      pom += "<groupId>" + g + "</groupId><artifactId>" + a + "</artifactId><version>" + v +
             "</version>";
    writeFixture(dir(coords) + "/" + a + "-" + v + ".pom", pom + body + "</project>");
    if (jar) writeFixture(dir(coords) + "/" + a + "-" + v + ".jar", "jar of " + coords);
  }
  // Adds a file with a name `module` would not give it, such as a classified jar, a timestamped
  // snapshot or a metadata file. With `g:a` coordinates it lands beside the version directories,
  // where the version list of a range is looked up.
  void raw(const std::string& coords, const std::string& name, const std::string& content) {
    writeFixture(dir(coords) + "/" + name, content);
  }
  // Only the dots of the group become slashes; artifact and version keep theirs. `com.x:lib-a:1.0`
  // gives `<root>/com/x/lib-a/1.0`, and `com.t:ranged`, which has no version, gives
  // `<root>/com/t/ranged`.
  std::string dir(const std::string& coords) const {
    const auto [g, a, v] = split(coords);
    std::string path = g;
    for (auto& c : path)
      if (c == '.') c = '/';
    return root_ + "/" + path + "/" + a + (v.empty() ? "" : "/" + v);
  }
  // Only computes the path and does not check that the file exists. `com.t:tested:1` with the
  // classifier `tests` gives a name of `tested-1-tests.jar`.
  std::string jar(const std::string& coords, const std::string& classifier = "") const {
    const auto [g, a, v] = split(coords);
    return dir(coords) + "/" + a + "-" + v + (classifier.empty() ? "" : "-" + classifier) + ".jar";
  }

 private:
  // Cuts at the first two colons, so a version may hold commas and brackets. A missing second
  // colon gives an empty version, which `dir` relies on.
  static std::tuple<std::string, std::string, std::string> split(const std::string& c) {
    const auto c1 = c.find(':');
    const auto c2 = c.find(':', c1 + 1);
    return {c.substr(0, c1),
            c.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1),
            c2 == std::string::npos ? "" : c.substr(c2 + 1)};
  }
  std::string root_;
};

// Gives each test its own temporary directory with two repositories and a cache. GoogleTest builds
// a new fixture object per test, so modules published by one test are not seen by another.
class ResolutionTest : public ::testing::Test {
 protected:
  ResolutionTest() : repo(tmp.file("repo")), other(tmp.file("other")) {}

  CacheOptions cacheOptions() {
    CacheOptions o;
    o.location = tmp.file("cache");
    // Without retries and with a short timeout, a failing download ends quickly instead of holding
    // up the test.
    o.retries = 0;
    o.timeoutMillis = 2000;
    return o;
  }

  // Resolves `g:a:v` and returns the local paths in class-path order. All three parts are needed
  // here, unlike in `dep`. Repeated calls in one test share the cache directory, though each one
  // creates its own `FileCache`.
  std::vector<std::string> classPath(const std::string& coords,
                                     std::vector<Repository> repos = {}) {
    // An empty list stands for the default repository, so this helper cannot express a resolution
    // with no repositories.
    if (repos.empty()) repos.push_back(MavenRepository{repo.url(), std::nullopt});
    FileCache cache(cacheOptions());
    const auto c1 = coords.find(':');
    // For `com.x:app:1.0` the first colon is at 5 and the last at 9, giving `com.x`, the 3
    // characters `app`, and `1.0`.
    const auto c2 = coords.rfind(':');
    return fetchClassPath(
        cache, repos,
        {{coords.substr(0, c1), coords.substr(c1 + 1, c2 - c1 - 1)}, coords.substr(c2 + 1)});
  }

  std::string failure(const std::string& coords, std::vector<Repository> repos = {}) {
    // The lambda moves `repos` out, so it is good for one run; a second run could find the list
    // empty and fall back to the default repository.
    return vantle::testing::errorOf([&] { classPath(coords, std::move(repos)); });
  }

  // The loopback server is reached directly whatever proxy the machine sets.
  vantle::testing::ScopedEnv noProxy{"no_proxy", "*"};
  // Both spellings are set because programs differ in which one they read.
  vantle::testing::ScopedEnv noProxyUpper{"NO_PROXY", "*"};
  // Must be declared before the two repositories: members are initialized in declaration order,
  // and the constructor asks `tmp` for their roots.
  vantle::testing::ScopedTempDir tmp;
  Repo repo;
  Repo other;
};

// The expected order is level by level: the dependencies of the root first, then those of lib-a
// and lib-b, then those of lib-c. Every module that should be skipped, except nojar's jar, is
// published too, so following it by mistake would add a jar to the list.
TEST_F(ResolutionTest, ScopesOptionalExclusionsConflictsAndOrder) {
  repo.module("com.x:app:1.0",
              "<packaging>jar</packaging>" +
                  deps({dep("com.x:lib-a:1.0"), dep("com.x:lib-b:1.0", "<scope>runtime</scope>"),
                        dep("com.x:test-only:1.0", "<scope>test</scope>"),
                        dep("com.x:prov:1.0", "<scope>provided</scope>"),
                        dep("com.x:sys:1.0", "<scope>system</scope>"),
                        dep("com.x:opt:1.0", "<optional>true</optional>"), dep("com.x:nopack:1.0"),
                        dep("com.x:nojar:1.0")}));
  repo.module("com.x:lib-a:1.0", deps({dep("com.x:common:1.0")}));
  // The exclusions sit on the edge to lib-c and act on what lies below it: `gone` by exact name,
  // and everything in `org.junk` through the `*`.
  repo.module("com.x:lib-b:1.0",
              deps({dep("com.x:common:2.0"),
                    dep("com.x:lib-c:1.0", "<exclusions>" + exclusion("com.x", "gone") +
                                               exclusion("org.junk", "*") + "</exclusions>")}));
  repo.module("com.x:lib-c:1.0",
              deps({dep("com.x:gone:1.0"), dep("org.junk:trash:1.0"), dep("com.x:kept:1.0")}));
  // lib-a asks for common 1.0 and lib-b for 2.0. Once 2.0 wins, old-only has no parent left in the
  // graph and must drop out, even if an earlier round had reached it.
  repo.module("com.x:common:1.0", deps({dep("com.x:old-only:1.0")}));
  repo.module("com.x:common:2.0", "");
  repo.module("com.x:nopack:1.0", "");
  // Neither nopack nor nojar states a packaging. The jar of nopack exists and is listed; that of
  // nojar is missing and is left out without an error. `com.e:jarless:1` shows the opposite case,
  // where the packaging is stated.
  repo.module("com.x:nojar:1.0", "", /*jar=*/false);
  for (const char* m :
       {"com.x:kept:1.0", "com.x:gone:1.0", "org.junk:trash:1.0", "com.x:old-only:1.0",
        "com.x:test-only:1.0", "com.x:prov:1.0", "com.x:opt:1.0", "com.x:sys:1.0"})
    repo.module(m, "");
  EXPECT_EQ(classPath("com.x:app:1.0"),
            (std::vector<std::string>{repo.jar("com.x:app:1.0"), repo.jar("com.x:lib-a:1.0"),
                                      repo.jar("com.x:lib-b:1.0"), repo.jar("com.x:nopack:1.0"),
                                      repo.jar("com.x:common:2.0"), repo.jar("com.x:lib-c:1.0"),
                                      repo.jar("com.x:kept:1.0")}));
}

// Covers the ways a POM gets dependencies and versions from elsewhere: a parent, an imported BOM,
// properties and active profiles.
TEST_F(ResolutionTest, ParentsPropertiesManagementBomsAndProfiles) {
  repo.module("com.y:parent:1",
              "<packaging>pom</packaging><properties><dep.version>1.5</dep.version></properties>"
              "<dependencyManagement>" +
                  deps({dep("com.y:managed:${dep.version}")}) + "</dependencyManagement>" +
                  deps({dep("com.y:from-parent:1.0")}),
              false);
  repo.module("com.y:bom:2",
              "<packaging>pom</packaging><properties><bom.v>2.2</bom.v></properties>"
              "<dependencyManagement>" +
                  deps({dep("com.y:bommed:${bom.v}")}) + "</dependencyManagement>",
              false);
  // The profiles all have the id `p`, so the expected result also needs them to be kept apart
  // rather than merged by id.
  auto profile = [](const std::string& activation, const std::string& d) {
    return "<profile><id>p</id><activation>" + activation + "</activation>" + deps({dep(d)}) +
           "</profile>";
  };
  // The child redefines `dep.version` as 1.7. The parent's managed version is a reference to that
  // property, so it must be evaluated after inheritance, with the child's value. The BOM's
  // `${bom.v}` is instead evaluated with the BOM's own properties and gives 2.2.
  repo.module(
      "com.y:child:3",
      "<parent><groupId>com.y</groupId><artifactId>parent</artifactId><version>1</version></parent>"
      "<artifactId>child</artifactId><version>3</version>"
      "<properties><dep.version>1.7</dep.version><flag>on</flag></properties>"
      "<dependencyManagement>" +
          deps({dep("com.y:bom:2", "<type>pom</type><scope>import</scope>")}) +
          "</dependencyManagement>" +
          deps({dep("com.y:managed"), dep("com.y:bommed"),
                dep("com.y:versioned:${project.version}")}) +
          "<profiles>" + profile("<activeByDefault>true</activeByDefault>", "com.y:by-default:1") +
          profile("<jdk>[11,)</jdk>", "com.y:jdk-dep:1") +
          profile("<jdk>1.8</jdk>", "com.y:old-jdk:1") +
          profile("<property><name>flag</name><value>on</value></property>", "com.y:flagged:1") +
          profile("<property><name>!missing</name></property>", "com.y:not-missing:1") +
          profile("<os><family>windows</family></os>", "com.y:windows:1") + "</profiles>",
      true, /*header=*/false);
  // Managed is published as both 1.5 and 1.7, so evaluating the property too early would show up
  // as the wrong jar and not as a failed download.
  for (const char* m :
       {"com.y:from-parent:1.0", "com.y:managed:1.5", "com.y:managed:1.7", "com.y:bommed:2.2",
        "com.y:versioned:3", "com.y:by-default:1", "com.y:jdk-dep:1", "com.y:old-jdk:1",
        "com.y:flagged:1", "com.y:not-missing:1", "com.y:windows:1"})
    repo.module(m, "");
  // Dependencies of active profiles come before the POM's own, the last profile first, and
  // inherited ones come at the end. The `activeByDefault` profile stays active although others
  // match as well. The default options take the JDK and OS from `ActivationEnv::system()`, so this
  // list presumes a JDK in `[11,)` and an OS outside the windows family.
  EXPECT_EQ(classPath("com.y:child:3"),
            (std::vector<std::string>{repo.jar("com.y:child:3"), repo.jar("com.y:not-missing:1"),
                                      repo.jar("com.y:flagged:1"), repo.jar("com.y:jdk-dep:1"),
                                      repo.jar("com.y:by-default:1"), repo.jar("com.y:managed:1.7"),
                                      repo.jar("com.y:bommed:2.2"), repo.jar("com.y:versioned:3"),
                                      repo.jar("com.y:from-parent:1.0")}));
}

TEST_F(ResolutionTest, HighestWinsUnlessAnAncestorManagesTheVersion) {
  repo.module("com.z:deep:1.0", "");
  repo.module("com.z:deep:1.1", "");
  repo.module("com.z:deep:2.0", "");
  repo.module("com.z:mid:1", deps({dep("com.z:deep:2.0")}));
  repo.module("com.z:a:1", deps({dep("com.z:deep:1.0")}));
  repo.module("com.z:b:1", deps({dep("com.z:deep:1.1")}));
  // Without management the versions 1.0 and 1.1 meet, and 1.1 wins although 1.0 is reached first.
  // Version 2.0 is published but nobody in this graph asks for it, so it must not appear.
  repo.module("com.z:free:1", deps({dep("com.z:a:1"), dep("com.z:b:1")}));
  EXPECT_EQ(classPath("com.z:free:1"),
            (std::vector<std::string>{repo.jar("com.z:free:1"), repo.jar("com.z:a:1"),
                                      repo.jar("com.z:b:1"), repo.jar("com.z:deep:1.1")}));
  // Here mid asks for deep 2.0, but the root manages deep at 1.0. The pin replaces the request
  // before versions are compared, so the lower version is the result.
  repo.module("com.z:pinned:1", "<dependencyManagement>" + deps({dep("com.z:deep:1.0")}) +
                                    "</dependencyManagement>" + deps({dep("com.z:mid:1")}));
  EXPECT_EQ(classPath("com.z:pinned:1"),
            (std::vector<std::string>{repo.jar("com.z:pinned:1"), repo.jar("com.z:mid:1"),
                                      repo.jar("com.z:deep:1.0")}));
}

TEST_F(ResolutionTest, RelocationTypesClassifiersAndIntervals) {
  // The relocation names only a new group; artifact and version carry over, so `com.old:thing:1`
  // becomes `com.new:thing:1`. The target is listed with the second level, like a dependency of
  // the old module, and the old one adds no file.
  repo.module("com.old:thing:1",
              "<distributionManagement><relocation><groupId>com.new</groupId></relocation>"
              "</distributionManagement>",
              false);
  repo.module("com.new:thing:1", "");
  repo.module("com.t:bundled:1", "<packaging>bundle</packaging>");
  // The aggregate is asked for with type pom, so it puts no file on the class path, but its
  // dependency under-agg still does.
  repo.module("com.t:agg:1", "<packaging>pom</packaging>" + deps({dep("com.t:under-agg:1")}),
              false);
  repo.module("com.t:under-agg:1", "");
  repo.module("com.t:tested:1", "");
  // The type `test-jar` stands for a jar with the classifier `tests`, hence this file name.
  repo.raw("com.t:tested:1", "tested-1-tests.jar", "tests jar");
  repo.module("com.t:natives:1", "");
  repo.raw("com.t:natives:1", "natives-1-linux.jar", "linux jar");
  for (const char* v : {"1.0", "1.5", "2.0"}) repo.module(std::string("com.t:ranged:") + v, "");
  // A range is answered from this version list. `[1.0,2.0)` leaves out its upper bound, so 1.5 is
  // the highest version that fits.
  repo.raw("com.t:ranged", "maven-metadata.xml",
           "<metadata><versioning><versions><version>1.0</version><version>1.5</version>"
           "<version>2.0</version></versions></versioning></metadata>");
  repo.module("com.t:root:1", deps({dep("com.old:thing:1"), dep("com.t:bundled:1"),
                                    dep("com.t:agg:1", "<type>pom</type>"),
                                    dep("com.t:tested:1", "<type>test-jar</type>"),
                                    dep("com.t:natives:1", "<classifier>linux</classifier>"),
                                    dep("com.t:ranged:[1.0,2.0)")}));
  EXPECT_EQ(
      classPath("com.t:root:1"),
      (std::vector<std::string>{repo.jar("com.t:root:1"), repo.jar("com.t:bundled:1"),
                                repo.jar("com.t:tested:1", "tests"),
                                repo.jar("com.t:natives:1", "linux"), repo.jar("com.t:ranged:1.5"),
                                repo.jar("com.new:thing:1"), repo.jar("com.t:under-agg:1")}));
}

TEST_F(ResolutionTest, SnapshotsPlainAndTimestamped) {
  // This snapshot has no metadata, so its files are found under the literal `1.0-SNAPSHOT` name.
  repo.module("com.s:plain:1.0-SNAPSHOT", "");
  const std::string dir = repo.dir("com.s:stamped:2.0-SNAPSHOT");
  // The directory keeps the name `2.0-SNAPSHOT` while the files carry a timestamp and build
  // number. The metadata gives build 3 for the pom and build 2 for the jar, but both files exist
  // only as build 2, the value of the jar entry.
  repo.raw("com.s:stamped:2.0-SNAPSHOT", "maven-metadata.xml",
           "<metadata><versioning><snapshot><timestamp>20240101.120000</timestamp><buildNumber>3"
           "</buildNumber></snapshot><snapshotVersions>"
           "<snapshotVersion><extension>pom</extension><value>2.0-20240101.120000-3</value></"
           "snapshotVersion>"
           "<snapshotVersion><extension>jar</extension><value>2.0-20240101.120000-2</value></"
           "snapshotVersion>"
           "</snapshotVersions></versioning></metadata>");
  repo.raw("com.s:stamped:2.0-SNAPSHOT", "stamped-2.0-20240101.120000-2.pom",
           "<project><groupId>com.s</groupId><artifactId>stamped</"
           "artifactId><version>2.0-SNAPSHOT</version>"
           "</project>");
  repo.raw("com.s:stamped:2.0-SNAPSHOT", "stamped-2.0-20240101.120000-2.jar", "stamped jar");
  repo.module("com.s:root:1",
              deps({dep("com.s:plain:1.0-SNAPSHOT"), dep("com.s:stamped:2.0-SNAPSHOT")}));
  EXPECT_EQ(
      classPath("com.s:root:1"),
      (std::vector<std::string>{repo.jar("com.s:root:1"), repo.jar("com.s:plain:1.0-SNAPSHOT"),
                                dir + "/stamped-2.0-20240101.120000-2.jar"}));
}

// Pins the full error texts, including line breaks and the order of repositories. The second
// repository stays empty, so its `not found` line shows that it was asked after the first one
// failed.
TEST_F(ResolutionTest, ErrorsNameTheModuleAndEveryRepository) {
  repo.module("com.e:needs-missing:1", deps({dep("com.e:missing:1")}));
  repo.module("com.e:broken:1", "");
  // Overwrites the POM that `module` has just written, so this has to come second.
  writeFixture(repo.dir("com.e:broken:1") + "/broken-1.pom", "this is <not xml");
  repo.module("com.e:cycle-a:1",
              "<parent><groupId>com.e</groupId><artifactId>cycle-b</artifactId><version>1</"
              "version></parent>");
  repo.module("com.e:cycle-b:1",
              "<parent><groupId>com.e</groupId><artifactId>cycle-a</artifactId><version>1</"
              "version></parent>");
  // The properties refer to each other, so `${a}` leads to `${b}` and back. Evaluation has to
  // stop, and the reference stays in the version, the URL and the message as `${a}`.
  repo.module("com.e:props:1",
              "<properties><a>${b}</a><b>${a}</b></properties>" + deps({dep("com.e:x:${a}")}));
  // With the packaging stated the jar is required, so its absence is an error of the fetch and not
  // of the resolution.
  repo.module("com.e:jarless:1", "<packaging>jar</packaging>", false);
  repo.module("com.e:two:1", deps({dep("com.e:missing:1"), dep("com.e:missing2:2")}));
  // No version lies in `[1.0,1.5)` and also equals 2.0. The module ranged is not published at all,
  // yet the expected text reports the conflict alone, without a failed download.
  repo.module("com.e:conflict:1", deps({dep("com.e:ranged:[1.0,1.5)"), dep("com.e:wants-two:1")}));
  repo.module("com.e:wants-two:1", deps({dep("com.e:ranged:2.0")}));
  const std::string r = repo.root();
  const std::string o = other.root();
  const std::string cant = "coursier.error.ResolutionError$CantDownloadModule: Error downloading ";
  const struct {
    std::string module;
    std::string expected;
  } cases[] = {
      {"com.e:needs-missing:1", cant + "com.e:missing:1\n  not found: " + r +
                                    "/com/e/missing/1/missing-1.pom\n"
                                    "  not found: " +
                                    o + "/com/e/missing/1/missing-1.pom"},
      {"com.e:broken:1", cant + "com.e:broken:1\n  file:" + r +
                             "/com/e/broken/1/broken-1.pom: not a POM file: "
                             "syntax error at line 1, column 1\n  not found: " +
                             o + "/com/e/broken/1/broken-1.pom"},
      {"com.e:cycle-a:1", cant +
                              "com.e:cycle-a:1\n  Error in parent com.e:cycle-b:1: Parent cycle: "
                              "com.e:cycle-a:1 -> com.e:cycle-b:1 -> com.e:cycle-a:1"},
      {"com.e:props:1", cant + "com.e:x:${a}\n  not found: " + r +
                            "/com/e/x/${a}/x-${a}.pom\n  not found: " + o +
                            "/com/e/x/${a}/x-${a}.pom"},
      {"com.e:two:1",
       "coursier.error.ResolutionError$Several: Error downloading com.e:missing:1\n  not found: " +
           r + "/com/e/missing/1/missing-1.pom\n  not found: " + o +
           "/com/e/missing/1/missing-1.pom\n"
           "Error downloading com.e:missing2:2\n  not found: " +
           r +
           "/com/e/missing2/2/missing2-2.pom\n"
           "  not found: " +
           o + "/com/e/missing2/2/missing2-2.pom"},
      {"com.e:conflict:1",
       "coursier.error.ResolutionError$ConflictingDependencies: Conflicting dependencies:\n"
       "com.e:ranged: [1.0,1.5) 2.0"},
      {"com.e:jarless:1",
       "coursier.error.FetchError$DownloadingArtifacts: Error fetching artifacts:\nfile:" + r +
           "/com/e/jarless/1/jarless-1.jar: not found: " + r + "/com/e/jarless/1/jarless-1.jar\n"},
  };
  // The cases share one cache directory, and the module name is printed on failure since the texts
  // look much alike.
  for (const auto& c : cases)
    EXPECT_EQ(failure(c.module, {MavenRepository{repo.url(), std::nullopt},
                                 MavenRepository{other.url(), std::nullopt}}),
              c.expected)
        << c.module;
}

// The Ivy module lies under the user home and its one Maven dependency in the second repository,
// so a single resolution has to cross both kinds of repository.
TEST_F(ResolutionTest, LocallyPublishedIvyModules) {
  RepositoryParserEnv env;
  // Points `ivy2Local` at the temporary directory, so that the real home directory of the user is
  // not read.
  env.userHome = tmp.path();
  const auto ivy2Local = std::get<Repository>(parseRepository("ivy2Local", env));
  const std::string base = tmp.file(".ivy2/local/com.i/ivymod/1.0");
  // Only the compile jar should be returned, not the sources artifact. The dependency on testing
  // belongs to the `test` configuration and is not published in either repository, so following it
  // would make the resolution fail.
  writeFixture(base + "/ivys/ivy.xml", R"xml(<?xml version="1.0" encoding="UTF-8"?>
<ivy-module version="2.0" xmlns:e="http://ant.apache.org/ivy/extra">
  <info organisation="com.i" module="ivymod" revision="1.0" status="release"/>
  <configurations>
    <conf name="compile"/><conf name="runtime" extends="compile"/><conf name="test" extends="runtime"/>
    <conf name="master"/><conf name="default" extends="runtime,master"/><conf name="sources"/>
  </configurations>
  <publications>
    <artifact name="ivymod" type="jar" ext="jar" conf="compile"/>
    <artifact name="ivymod" type="src" ext="jar" conf="sources" e:classifier="sources"/>
  </publications>
  <dependencies>
    <dependency org="com.x" name="common" rev="2.0" conf="compile->default(compile)"/>
    <dependency org="com.x" name="testing" rev="1.0" conf="test->default(compile)"/>
  </dependencies>
</ivy-module>)xml");
  writeFixture(base + "/jars/ivymod.jar", "ivy jar");
  repo.module("com.x:common:2.0", "");
  EXPECT_EQ(classPath("com.i:ivymod:1.0", {ivy2Local, MavenRepository{repo.url(), std::nullopt}}),
            (std::vector<std::string>{base + "/jars/ivymod.jar", repo.jar("com.x:common:2.0")}));
  EXPECT_EQ(failure("com.i:absent:1.0", {ivy2Local}),
            "coursier.error.ResolutionError$CantDownloadModule: Error downloading "
            "com.i:absent:1.0\n  not found: " +
                tmp.file(".ivy2/local/com.i/absent/1.0/ivys/ivy.xml"));
}

// Runs the same resolution twice over HTTP and counts requests to show what the second run takes
// from the cache.
TEST_F(ResolutionTest, OverHttpIntoTheCacheThenFromItAlone) {
  repo.module("com.h:app:1", deps({dep("com.h:lib:1"), dep("com.h:nojar:1")}));
  repo.module("com.h:lib:1", "");
  repo.module("com.h:nojar:1", "", false);
  // the checksums a repository publishes beside its files
  for (const std::string f : {"app/1/app-1.pom", "app/1/app-1.jar", "lib/1/lib-1.pom",
                              "lib/1/lib-1.jar", "nojar/1/nojar-1.pom"}) {
    const std::string path = repo.root() + "/com/h/" + f;
    // Has to follow the `module` calls, because the digest is taken from the files on disk. The
    // missing jar of nojar gets no checksum.
    writeFixture(path + ".sha1", sha1Hex(path));
  }
  testing::ServerOptions so;
  so.root = repo.root();
  so.logFile = tmp.file("requests.log");
  testing::RepoServer server(so);
  // The cache path mirrors the URL: scheme, then host and port with the colon escaped as `%3A`,
  // then the path within the repository.
  const std::string cacheDir =
      tmp.file("cache") + "/http/127.0.0.1%3A" + std::to_string(server.port());
  const std::vector<Repository> repos{MavenRepository{server.url(), std::nullopt}};
  EXPECT_EQ(classPath("com.h:app:1", repos),
            (std::vector<std::string>{cacheDir + "/com/h/app/1/app-1.jar",
                                      cacheDir + "/com/h/lib/1/lib-1.jar"}));
  EXPECT_TRUE(fileExists(cacheDir + "/com/h/app/1/app-1.pom"));
  // Counted before the second run, so this number is also the index of the first request that run
  // makes.
  const auto requests = readLines(tmp.file("requests.log")).size();
  // Again from the cache: only the jar that is missing on the server is asked for again.
  EXPECT_EQ(classPath("com.h:app:1", repos).size(), 2u);
  const auto after = readLines(tmp.file("requests.log"));
  // An `ASSERT` and not an `EXPECT`, since the next line indexes the list and must not run when
  // the extra entry is absent.
  ASSERT_EQ(after.size(), requests + 1);
  EXPECT_EQ(after[requests], "GET /com/h/nojar/1/nojar-1.jar");
}

}  // namespace
}  // namespace vantle::resolver
