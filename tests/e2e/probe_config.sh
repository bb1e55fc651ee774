# vantle-probe header, interpolate, layout: the configuration layer from outside.
. "$(dirname "$0")/lib.sh"

ws="$WORK"

printf '#!/usr/bin/env vantle\n//| vantle-jvm-opts: [-Xmx1g, "-Dh=$HOME"]\n//| vantle-opts: -k\n//| empty:\n' >build.vantle
expect $'-Xmx1g\n-Dh=$HOME\n' 0 "$PROBE" header . vantle-jvm-opts
expect $'-k\n' 0 "$PROBE" header "$ws" vantle-opts
expect "" 0 "$PROBE" header . empty
expect "" 0 "$PROBE" header . absent

printf '//| a: 1\ncode\n//| b: 2\n' >build.vantle
expect $'vantle.api.daemon.VantleException: [error] build.vantle:3:1\n//| b: 2\n^\nYAML header comments can only occur at the start of the file\n\n' \
  1 "$PROBE" header . a
printf 'a: [1\n' >build.vantle.yaml
expect $'vantle.api.daemon.VantleException: Failed parsing build header: did not find expected \',\' or \']\'\n' \
  1 "$PROBE" header . a
rm build.vantle.yaml

# The YAML file wins over build.vantle; first document only; aliases repeat
# their anchor's values; an `!append` sequence is no list of texts.
printf 'a: &x [p, q]\nb: *x\nk:\nm: !append [x]\n---\nc: 1\n' >build.vantle.yaml
expect $'p\nq\n' 0 "$PROBE" header . b
expect "" 0 "$PROBE" header . c
expect "" 0 "$PROBE" header . k
expect $'quarlo.core.TraceVisitor.TraceException: $\nCaused by: quarlo.core.AbortException: expected string got dictionary at index -1\nCaused by: quarlo.core.Abort: expected string got dictionary\n' \
  1 "$PROBE" header . m
printf 'a: &x [b, *x]\n' >build.vantle.yaml
expect "vantle.api.daemon.VantleException: Failed parsing build header: $ws/build header Failed de-serializing config key \$['a'][1] Alias cycle: the node at index 3 contains itself"$'\n' \
  1 env -u VANTLE_WORKSPACE_ROOT "$PROBE" header . a
printf 'a: \377\n' >build.vantle.yaml
expect $'java.lang.RuntimeException: java.nio.charset.MalformedInputException: Input length = 1\nCaused by: java.nio.charset.MalformedInputException: Input length = 1\n' \
  1 "$PROBE" header . a
rm build.vantle.yaml

expect "v=1 \$ \$ ws=$ws"$'\n' 0 env X=1 "$PROBE" interpolate 'v=$X $$ ${$} ws=${WORKSPACE}'
expect $'java.lang.IllegalArgumentException: Cannot interpolate missing env var \'NOPE_X\'\n' \
  1 env -u NOPE_X "$PROBE" interpolate '$NOPE_X'

printf '//| vantle-separate-bsp-output-dir: true\n' >build.vantle
expect $'outDir=out\nregularOutDir=out\n' 0 env -u VANTLE_OUTPUT_DIR "$PROBE" layout regular
expect $'outDir=.bsp/out\nregularOutDir=o2\nVANTLE_BSP_OUTPUT_DIR=.bsp/out\n' 0 \
  env -u VANTLE_BSP_OUTPUT_DIR -u VANTLE_NO_SEPARATE_BSP_OUTPUT_DIR VANTLE_OUTPUT_DIR=o2 "$PROBE" layout bsp
expect $'outDir=out\nregularOutDir=out\n' 0 \
  env -u VANTLE_OUTPUT_DIR -u VANTLE_BSP_OUTPUT_DIR VANTLE_NO_SEPARATE_BSP_OUTPUT_DIR=1 "$PROBE" layout bsp
expect_err "" $'vantle-probe layout: expected: regular | bsp\n' 2 "$PROBE" layout sideways

expect $'-Dx=a b\n-Xmx1g\n\n' 0 "$PROBE" shell-split " -Dx='a b' -Xmx1g \"\" "
expect "" 0 "$PROBE" shell-split ""
expect $'java.lang.IllegalArgumentException: Failed to parse shell args: Position 1:5, found ""\n' \
  1 "$PROBE" shell-split "it's"

out="$("$PROBE" cli --no-daemon -i compile --no-server)"
case "$out" in
  "VantleCliConfig(Flag(true),"*",Leftover(List(compile,--no-server)),"*$'\nnoDaemonEnabled=2') ;;
  *) failures=$((failures + 1)); printf 'FAIL: cli: %q\n' "$out" ;;
esac
"$PROBE" cli --jobs >/dev/null
[ $? -eq 1 ] || { failures=$((failures + 1)); echo "FAIL: cli --jobs should exit 1"; }
expect $'Incomplete argument -j --jobs <str> is missing a corresponding value\n' 0 sh -c "\"\$1\" cli --jobs | head -n 1" sh "$PROBE"
finish
