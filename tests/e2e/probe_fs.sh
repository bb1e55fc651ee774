# vantle-probe fs: reading files as text and as lines from outside.
. "$(dirname "$0")/lib.sh"

dir="$WORK"
printf 'a\r\nb\rc\n' >"$dir/mixed"
printf 'ok\n\xff\n' >"$dir/bad"
: >"$dir/empty"

expect $'a\r\nb\rc\n' 0 "$PROBE" fs read "$dir/mixed"
expect $'a\nb\nc\n' 0 "$PROBE" fs lines "$dir/mixed"
expect $'ok\n\xef\xbf\xbd\n' 0 "$PROBE" fs read "$dir/bad"
expect $'java.nio.charset.MalformedInputException: Input length = 1\n' 1 "$PROBE" fs lines "$dir/bad"
expect "" 0 "$PROBE" fs lines "$dir/empty"
expect $'a\nb\nc\n' 0 env -C "$dir" "$PROBE" fs lines mixed
expect "java.nio.file.NoSuchFileException: $dir/missing"$'\n' 1 "$PROBE" fs read "$dir/missing"

# A walk goes depth first, each directory before its entries (one entry per
# directory, so the listing order cannot vary).
mkdir -p "$dir/tree/a/b"
printf x >"$dir/tree/a/b/f"
expect $'a\tDir\na/b\tDir\na/b/f\tFile\n' 0 "$PROBE" fs walk "$dir/tree"
finish
