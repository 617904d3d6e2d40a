#pragma once
// The few primitives the server needs, from OpenSSL's libcrypto.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace clicker::ops {

using Digest = std::array<unsigned char, 32>;

Digest Sha256(std::string_view bytes);

// Bytes from the operating system's CSPRNG. Throws std::runtime_error when
// none can be had, so no weak id or secret is ever handed out.
std::string RandomBytes(std::size_t count);

// `count` characters drawn evenly from A-Z, a-z and 0-9.
std::string RandomAlphanumeric(std::size_t count);

std::string Hex(std::string_view bytes);
std::string Base64Url(std::string_view bytes);  // without padding

// Compares in time that does not depend on where the inputs differ.
bool SameBytes(std::string_view a, std::string_view b);

}  // namespace clicker::ops
