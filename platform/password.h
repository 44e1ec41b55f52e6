// Salted password hashes for secrets the game keeps in its configuration
// file (the parental lock): a hash is a self-describing text that holds its
// algorithm, costs and salt, so only the hash is ever stored.
//
// Contract:
// - PasswordHash never fails quietly: false (and an empty text) when the
//   library cannot run or has no memory for the work.
// - PasswordIsHash tells a stored hash from anything else (an old value
//   stored in the clear); PasswordMatches compares in constant time with
//   respect to the secret and is false for a text that is not a hash.
// - The work factors are fixed, so every hash has the same length (under
//   kPasswordHashMax characters).
#pragma once

#include <string>

namespace plt {

constexpr size_t kPasswordHashMax = 128;

bool PasswordHash(const char* password, std::string* hash);
bool PasswordIsHash(const char* text);
bool PasswordMatches(const char* hash, const char* password);

}  // namespace plt
