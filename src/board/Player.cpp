// The player's secret and hashing. SHA-256 comes from nettle, which Debian
// keeps up to date and which brings no more than the hash itself.
#include "board/Player.h"
#include "run/Text.h"
#include <nettle/sha2.h>

bool SecretIsValid(const std::string& secret)
{
    if (secret.size() < 16 || secret.size() > 64)
        return false;
    for (const char c : secret)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-'))
            return false;
    return true;
}

std::string Sha256Hex(const std::string& text)
{
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    return HexText(digest, sizeof digest);
}

const char BadSecret[] =
    "The player's secret is not 16 to 64 characters of A-Z, a-z, 0-9, '_' and '-'.";
