// Standard Base64 (the alphabet of RFC 4648, "=" fill at the end, no line
// breaks), the text form of byte strings in JSON.
#pragma once

#include <string>
#include <string_view>

namespace vantle::api {

/// The Base64 text of the bytes, padded with "=" to a multiple of four.
std::string base64Encode(std::string_view bytes);

/// The bytes of a Base64 text; the "=" fill may be left out. Throws
/// `IllegalArgumentException` for a character outside the alphabet
/// ("Illegal base64 character 2d", its code in hexadecimal), for a lone
/// last character ("Last unit does not have enough valid bits"), for fill
/// in the wrong place ("Input byte array has wrong 4-byte ending unit") and
/// for anything after the fill ("Input byte array has incorrect ending byte
/// at N", N its byte offset).
std::string base64Decode(std::string_view text);

}  // namespace vantle::api
