# vantle-probe msgpack: JSON from standard input encoded as MessagePack.
. "$(dirname "$0")/lib.sh"

expect_stdin '[null, true]' $'92 c0 c3\n' 0 "$PROBE" msgpack
expect_stdin '{"a": 1}' $'81 a1 61 cb 3f f0 00 00 00 00 00 00\n' 0 "$PROBE" msgpack
expect_stdin '"é"' $'a2 c3 a9\n' 0 "$PROBE" msgpack
expect_stdin '"\ud800"' $'a1 3f\n' 0 "$PROBE" msgpack
expect_stdin '[[], {}]' $'92 90 80\n' 0 "$PROBE" msgpack
expect_stdin '-2.5e0' $'cb c0 04 00 00 00 00 00 00\n' 0 "$PROBE" msgpack
expect_stdin '[1' $'quarjson.IncompleteParseException: exhausted input\n' 1 "$PROBE" msgpack
deep_in="$(printf '[%.0s' $(seq 100000))$(printf ']%.0s' $(seq 100000))"
deep_out="$(printf '91 %.0s' $(seq 99999))90"
expect_stdin "$deep_in" "$deep_out"$'\n' 0 "$PROBE" msgpack
expect_err "" $'vantle-probe msgpack: expected no arguments (JSON on standard input)\n' 2 "$PROBE" msgpack extra
finish
