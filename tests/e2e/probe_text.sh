# vantle-probe text: lossy decoding and UTF-16 lengths from outside.
. "$(dirname "$0")/lib.sh"

expect $'4\n' 0 "$PROBE" text utf16len "aé😀"
expect_stdin $'a\xed\xa0\x80b' $'a\xef\xbf\xbdb' 0 "$PROBE" text decode
expect_stdin $'\xc0\xaf' $'\xef\xbf\xbd\xef\xbf\xbd' 0 "$PROBE" text decode
expect_err "" $'vantle-probe text: expected: decode | utf16len TEXT\n' 2 "$PROBE" text nonsense
finish
