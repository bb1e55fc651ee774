# vantle-probe json double/float: shortest decimal texts from IEEE bits;
# json render: standard input parsed into a value tree and rendered back.
. "$(dirname "$0")/lib.sh"

expect $'1.0\n' 0 "$PROBE" json double 3FF0000000000000
expect $'4.9E-324\n' 0 "$PROBE" json double 1
expect $'-0.0\n' 0 "$PROBE" json double 8000000000000000
expect $'1.7976931348623157E308\n' 0 "$PROBE" json double 7fefffffffffffff
expect $'NaN\n' 0 "$PROBE" json double 7FF8000000000000
expect $'2.1474836E9\n' 0 "$PROBE" json float 4F000000
expect $'1.4E-45\n' 0 "$PROBE" json float 1
expect $'-Infinity\n' 0 "$PROBE" json float FF800000
json_usage=$'vantle-probe json: expected: double HEXBITS | float HEXBITS | render [--indent N] [--escape-unicode] [--sort-keys]\n'
expect_err "" "$json_usage" 2 "$PROBE" json double 3FF00000000000000
expect_err "" "$json_usage" 2 "$PROBE" json float 0x1

expect_stdin ' {"b": [1, 2.50, -0, 1e400], "a": "\u00e9\ud83d"} ' \
  $'{"b":[1,2.5,0,"Infinity"],"a":"\xc3\xa9?"}\n' 0 "$PROBE" json render
expect_stdin '{"b": {"d": 1, "c": []}, "a": "\u00e9"}' \
  $'{\n  "a": "\\u00e9",\n  "b": {\n    "c": [],\n    "d": 1\n  }\n}\n' 0 \
  "$PROBE" json render --indent 2 --escape-unicode --sort-keys
expect_stdin '[1,]' $'quarjson.ParseException: expected json value got "]" at index 3\n' 1 \
  "$PROBE" json render
expect_stdin '"\u12x4"' \
  $'quarjson.ParseException: illegal escape sequence after \\ got "\\\\" at index 1\n' 1 \
  "$PROBE" json render
deep="$(printf '[%.0s' $(seq 100000))$(printf ']%.0s' $(seq 100000))"
expect_stdin "$deep" "$deep"$'\n' 0 "$PROBE" json render --sort-keys
expect_err "" "$json_usage" 2 "$PROBE" json render --indent x

# Failures to write the output or to read the input are errors, not success
# or empty input.
expect_err "" $'vantle-probe: java.io.IOException: write failed: No space left on device\n' 1 \
  sh -c '"$1" json double 1 >/dev/full' sh "$PROBE"
expect $'java.io.IOException: read failed: Is a directory\n' 1 sh -c '"$1" json render <.' sh "$PROBE"

# A lone surrogate leaves the process as "?", in an error text too.
expect_stdin $'[\xf0\x9f\x98\x80]' $'quarjson.ParseException: expected json value or ] got "?" at index 1\n' 1 \
  "$PROBE" json render
finish
