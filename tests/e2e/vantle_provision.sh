# JDK provisioning end to end, from a local repository built here: the JVM
# index module (a jar holding the index of this platform) and small JDK
# archives whose bin/java hands over to the machine's java. A workspace whose
# .vantle-jvm-version names a JDK of the index gets its daemon started from
# the unpacked home; the next run takes the home from the memo. An archive
# with an entry leaving its directory fails the run with exit code 1 and
# leaves no memo and nothing unpacked.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/launcher_lib.sh"
launcher_need
need VANTLE_TEST_JAVA
command -v python3 >/dev/null || { echo "skipped: no python3 to write the fixture jars"; exit 77; }

case "$(uname -m)" in
  x86_64 | amd64) arch=amd64 ;;
  aarch64 | arm64) arch=arm64 ;;
  *) echo "skipped: no JVM index for $(uname -m)"; exit 77 ;;
esac
platform="linux-$arch"
index_version=0.0.1-e2e
real_java="$(readlink -f "$VANTLE_TEST_JAVA")"

# The repository of a case: the index module listing zulu 17.0.2 (a good
# archive) and zulu 26.0.1 (one with an entry that climbs out).
make_repo() {
  local repo="$1" module
  module="$repo/io/get-coursier/jvm/indices/index-$platform/$index_version"
  mkdir -p "$module" "$repo/jdks"
  printf '<project><groupId>io.get-coursier.jvm.indices</groupId><artifactId>%s</artifactId><version>%s</version></project>\n' \
    "index-$platform" "$index_version" >"$module/index-$platform-$index_version.pom"
  python3 - "$repo" "$module/index-$platform-$index_version.jar" "$platform" "$real_java" \
    "$WORK/java-calls" <<'PY'
import io, json, sys, tarfile, zipfile
repo, jar, platform, java, calls = sys.argv[1:]

def add(tar, name, data=b"", mode=0o644, kind=tarfile.REGTYPE, link=""):
    info = tarfile.TarInfo(name)
    info.mode, info.type, info.linkname, info.size = mode, kind, link, len(data)
    tar.addfile(info, io.BytesIO(data))

with tarfile.open(repo + "/jdks/zulu-17.0.2.tar.gz", "w:gz") as t:
    add(t, "zulu-17.0.2/", mode=0o755, kind=tarfile.DIRTYPE)
    script = "#!/bin/sh\nprintf '%%s\\n' \"$0\" >>'%s'\nexec '%s' \"$@\"\n" % (calls, java)
    add(t, "zulu-17.0.2/bin/java", script.encode(), 0o755)
    add(t, "zulu-17.0.2/release", b'JAVA_VERSION="17.0.2"\n')
with tarfile.open(repo + "/jdks/zulu-26.0.1.tar.gz", "w:gz") as t:
    add(t, "zulu-26.0.1/bin/java", b"#!/bin/sh\n", 0o755)
    add(t, "zulu-26.0.1/../../../escaped", b"x")
index = {"zulu": {"17.0.2": "tgz+file://%s/jdks/zulu-17.0.2.tar.gz" % repo,
                  "26.0.1": "tgz+file://%s/jdks/zulu-26.0.1.tar.gz" % repo}}
with zipfile.ZipFile(jar, "w") as z:
    z.writestr("coursier/jvm/indices/v1/%s.json" % platform, json.dumps(index))
PY
}

# A workspace for the JVM id ID; its class-path memo is keyed for the
# COURSIER_REPOSITORIES that `provisioned` sets.
provision_ws() {
  local ws="$1" id="$2"
  new_ws "$ws" "$id"
  printf '%s\n' "$index_version" >"$ws/.vantle-jvm-index-version"
  printf '[%s,[%s]]' "$(json_text "$TEST_VERSION file://$WORK/repo|")" "$(json_text "$TEST_PUBLISHED")" \
    >"$ws/out/vantle-daemon/cache/vantle-daemon-classpath"
}

# Runs vantle in the workspace with the repository as the only one and both
# caches inside the case's directory.
provisioned() {
  local ws="$1"
  shift
  in_ws "$ws" env COURSIER_REPOSITORIES="file://$WORK/repo" COURSIER_CACHE="$WORK/v1" \
    COURSIER_ARCHIVE_CACHE="$WORK/arc" CI=1 "$VANTLE" "$@"
}

begin_case provisioned
make_repo "$WORK/repo"
ws="$WORK/ws"
provision_ws "$ws" zulu:17
home="$WORK/arc/file$WORK/repo/jdks/zulu-17.0.2.tar.gz/zulu-17.0.2"
run_cmd "" provisioned "$ws" pid
pid="$(daemon_pid "$ws")"
check_eq "the first run" "$GOT_OUT$GOT_ERR$GOT_CODE" "pid $pid"$'\n0'
check_eq "the daemon's java" "$(cat "$WORK/java-calls")" "$home/bin/java"
case "$(head -n 1 "$(ls "$ws"/rec/run-"$pid"-*.in | head -n 1)")" in
  *"\"clientJavaVersion\":\"$home\""*) ;;
  *) fail "the handshake's Java home" ;;
esac
check_eq "the memo" "$(cat "$ws/out/vantle-daemon/cache/java-home")" \
  "[\"zulu:17:$index_version:\",\"$home\"]"
[ -e "$WORK/v1" ] && fail "a local repository's files were copied into the cache"
# A second run reads the memo: provisioning is not asked, so the repository
# may even be gone.
stop_daemon "$ws"
mv "$WORK/repo" "$WORK/repo.away"
run_cmd "" provisioned "$ws" pid
pid="$(daemon_pid "$ws")"
check_eq "the memoised run" "$GOT_OUT$GOT_ERR$GOT_CODE" "pid $pid"$'\n0'
check_eq "the memoised daemon's java" "$(cat "$WORK/java-calls")" "$home/bin/java"$'\n'"$home/bin/java"
stop_daemon "$ws"

begin_case escaping-archive
make_repo "$WORK/repo"
ws="$WORK/ws"
provision_ws "$ws" zulu:26
run_cmd "" provisioned "$ws" pid
check_eq "an escaping archive: exit code" "$GOT_CODE" 1
want="java.io.IOException: Refusing to extract $WORK/repo/jdks/zulu-26.0.1.tar.gz: entry 'zulu-26.0.1/../../../escaped' has a '..' step"
case "$GOT_ERR" in
  "$want"*"Vantle launcher failed. See out/vantle-launcher/log for details."$'\n') ;;
  *) fail "an escaping archive: $GOT_ERR" ;;
esac
[ -e "$ws/out/vantle-daemon/cache/java-home" ] && fail "a failed provisioning wrote the memo"
[ -e "$WORK/arc/file$WORK/repo/jdks/zulu-26.0.1.tar.gz" ] && fail "a refused archive left a directory"
[ -e "$WORK/escaped" ] || [ -e "$WORK/arc/escaped" ] && fail "an entry was written outside"
[ -z "$(daemon_pid "$ws")" ] || fail "a daemon started without a Java home"

begin_case unknown-id
make_repo "$WORK/repo"
ws="$WORK/ws"
provision_ws "$ws" temurin:17
run_cmd "" provisioned "$ws" pid
check_eq "an id the index lacks: exit code" "$GOT_CODE" 1
case "$GOT_ERR" in
  "coursier.jvm.JvmCache\$JvmNotFoundInIndex: JVM temurin:17 not found in index: JVM temurin not found"*) ;;
  *) fail "an id the index lacks: $GOT_ERR" ;;
esac
finish
