#pragma once

#include <cstddef>

namespace vorlix {

// Decodes base64 from `text` on, 16 characters at a time, as long as a
// block of 16 holds nothing but the alphabet (no '=', no line break, no
// blank): 12 bytes into `out` for each, with 16 written. Returns how many
// characters it decoded, a multiple of 16; 0 where the processor lacks the
// instructions. `out` needs room for 4 bytes past what it decodes.
std::size_t DecodeBase64Blocks(const unsigned char* text, std::size_t size, char* out);

} // namespace vorlix
