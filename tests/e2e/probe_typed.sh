# vantle-probe typed: typed reads with JSON paths, and writes back.
. "$(dirname "$0")/lib.sh"

expect_stdin '{"label":"c","radius":3,"$type":"probe.Shape.Circle"}' \
  $'{"$type":"Circle","radius":3,"label":"c"}\n' 0 "$PROBE" typed shape --write
expect_stdin '"Nothing"' $'"Nothing"\n' 0 "$PROBE" typed shape --write
expect_stdin '{"$type":"Square"}' \
  $'quarlo.core.TraceVisitor.TraceException: $\ncaused by: quarlo.core.AbortException: invalid tag for tagged object: Square at index 9\n' \
  1 "$PROBE" typed shape
expect_stdin '{"$type":"Circle","radius":null}' \
  $'quarlo.core.TraceVisitor.TraceException: $[\'radius\']\ncaused by: quarlo.core.AbortException: expected number got null at index 27\n' \
  1 "$PROBE" typed shape
expect_stdin '[1,"2"]' $'[1,2]\n' 0 "$PROBE" typed list-int32 --write
expect_stdin '[1,true]' \
  $'quarlo.core.TraceVisitor.TraceException: $[1]\ncaused by: quarlo.core.AbortException: expected number got boolean at index 3\n' \
  1 "$PROBE" typed list-int32
expect_stdin '2147483648' \
  $'quarlo.core.TraceVisitor.TraceException: $\ncaused by: java.lang.NumberFormatException: 2147483648\n' \
  1 "$PROBE" typed int32
expect_stdin '15e-1' $'1\n' 0 "$PROBE" typed int64 --write
expect_stdin '[0,-1,255]' $'[0,-1,-1]\n' 0 "$PROBE" typed bytes --write
expect_stdin '[[1,"x"]]' $'{"1":"x"}\n' 0 "$PROBE" typed map-string-string --write
expect_stdin 'null' $'null\n' 0 "$PROBE" typed option-string --write
expect_stdin '[1]' \
  $'quarlo.core.TraceVisitor.TraceException: $\ncaused by: quarlo.core.AbortException: expected 2 items in sequence, found 1 at index 2\n' \
  1 "$PROBE" typed either-int32-string
expect_stdin '["k",7]' $'["k",7]\n' 0 "$PROBE" typed pair-string-int32 --write
expect_stdin '1e400' $'"Infinity"\n' 0 "$PROBE" typed double --write
# A lone surrogate leaves the process as "?".
expect_stdin '"a\ud83db"' $'"a?b"\n' 0 "$PROBE" typed string --write
finish
