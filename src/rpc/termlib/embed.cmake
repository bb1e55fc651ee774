# Writes a C++ source that holds the bytes of INPUT as the embedded resource
# RESOURCE of the native terminal library (run with cmake -P at build time).
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from the built terminal library by src/rpc/termlib/embed.cmake.
#include \"rpc/termlib/embedded.h\"

namespace vantle::termlib::detail {
namespace {
const unsigned char kBytes[${size}] = {
    ${bytes}};
}  // namespace

const EmbeddedResource kEmbeddedLibrary = {
    \"${RESOURCE}\", std::string_view(reinterpret_cast<const char*>(kBytes), sizeof kBytes)};

}  // namespace vantle::termlib::detail
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
