// Conversion between the program's wide texts (UTF-32) and the bytes of the host (UTF-8 texts,
// file names). File names are bytes on Linux and need not be UTF-8: a byte that is not part of a
// valid UTF-8 sequence becomes U+DC80..U+DCFF and maps back to the same byte, so that any name
// read from the system can be opened again.
#pragma once

#include <string>
#include <string_view>

namespace quenmoor {

std::wstring WideFromBytes(std::string_view bytes);
std::string BytesFromWide(std::wstring_view text);

}  // namespace quenmoor
