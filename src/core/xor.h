// Xor: the games' encrypted text format (IDS and 2DA files): two 0xFF bytes,
// then the text with each byte XOR-ed with a 64-byte key by position.
#pragma once

#include <string>
#include <string_view>

namespace Xor {

// True when `s` is at least 3 bytes long and starts with two 0xFF bytes.
bool is_encrypted(std::string_view s);

// The plain text of an encrypted file: `s` without its two marker bytes,
// byte i XOR-ed with key entry (i mod 64). `s` must be at least 2 bytes.
std::string decrypt(std::string_view s);

// The inverse of decrypt (marker included); used to build test data and by
// tools that write files the games read encrypted.
std::string encrypt(std::string_view plain);

}  // namespace Xor
