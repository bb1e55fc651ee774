# vantle-probe ansi: parsing styled text into characters and states, and
# rendering it back, from outside.
. "$(dirname "$0")/lib.sh"

E=$'\e'
expect $'abc\n0 32 Color.Red\n1 32 Color.Red\n2 0\n' 0 "$PROBE" ansi parse "${E}[31mab${E}[39mc"
expect $'[5mx\n0 0\n1 0\n2 0\n3 0\n' 0 "$PROBE" ansi parse "${E}[5mx"
expect $'x\n0 8989753634455552 Back.True(255,128,0)\n' 0 "$PROBE" ansi parse "${E}[48;2;255;128;0mx"
expect "${E}[31mab${E}[39m"$'\n' 0 "$PROBE" ansi render "${E}[31mab"
expect "${E}[31m${E}[1ma${E}[0m${E}[31mb${E}[39m"$'\n' 0 "$PROBE" ansi render "${E}[1m${E}[31ma${E}[0m${E}[31mb"
expect "[01;34mdir"$'\n' 0 "$PROBE" ansi render "${E}[01;34mdir${E}[0m"
expect_err "" $'vantle-probe ansi: expected: parse TEXT | render TEXT\n' 2 "$PROBE" ansi parse
finish
