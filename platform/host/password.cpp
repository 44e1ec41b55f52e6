// Password hashes through libsodium's Argon2id (crypto_pwhash_str): the
// salt comes from the system's random source.
#include "platform/password.h"

#include <sodium.h>

#include <cstring>

namespace plt {

namespace {

bool Ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Interactive costs: a menu waits for the check.
constexpr unsigned long long kOps = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMemory = crypto_pwhash_MEMLIMIT_INTERACTIVE;
static_assert(crypto_pwhash_STRBYTES <= kPasswordHashMax);

}  // namespace

bool PasswordHash(const char* password, std::string* hash) {
  hash->clear();
  if (!Ready() || !password) return false;
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password, std::strlen(password), kOps, kMemory) != 0) return false;
  *hash = out;
  return true;
}

bool PasswordIsHash(const char* text) {
  if (!Ready() || !text || std::strlen(text) >= crypto_pwhash_STRBYTES) return false;
  // -1 for a text that is not a hash of a known kind; 0 or 1 otherwise.
  return crypto_pwhash_str_needs_rehash(text, kOps, kMemory) >= 0;
}

bool PasswordMatches(const char* hash, const char* password) {
  if (!PasswordIsHash(hash) || !password) return false;
  return crypto_pwhash_str_verify(hash, password, std::strlen(password)) == 0;
}

}  // namespace plt
