# vantle-probe json double/float: shortest decimal texts from IEEE bits.
PROBE="$1"
. "$(dirname "$0")/lib.sh"

expect $'1.0\n' 0 "$PROBE" json double 3FF0000000000000
expect $'4.9E-324\n' 0 "$PROBE" json double 1
expect $'-0.0\n' 0 "$PROBE" json double 8000000000000000
expect $'1.7976931348623157E308\n' 0 "$PROBE" json double 7fefffffffffffff
expect $'NaN\n' 0 "$PROBE" json double 7FF8000000000000
expect $'2.1474836E9\n' 0 "$PROBE" json float 4F000000
expect $'1.4E-45\n' 0 "$PROBE" json float 1
expect $'-Infinity\n' 0 "$PROBE" json float FF800000
expect "" 2 "$PROBE" json double 3FF00000000000000
expect "" 2 "$PROBE" json float 0x1
finish
