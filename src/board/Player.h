// A player as the board knows one: a random secret the page makes and keeps,
// of which the board stores only a SHA-256 hash.
#pragma once

#include <string>

// 16 to 64 characters of the URL-safe alphabet [A-Za-z0-9_-].
bool SecretIsValid(const std::string& secret);
// The sentence for a secret that is not.
extern const char BadSecret[];

// SHA-256 of `text`, in 64 lower-case hexadecimal digits.
std::string Sha256Hex(const std::string& text);
