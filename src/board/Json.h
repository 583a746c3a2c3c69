// The little JSON the board speaks: it reads one object of string members
// (a post's body) and writes strings quoted for any page.
#pragma once

#include <map>
#include <string>

// Reads `text` as exactly one JSON object whose members are all strings,
// with no member named twice. False, with one sentence in `error`, for
// anything else.
bool ReadJsonStrings(const std::string& text, std::map<std::string, std::string>& members,
                     std::string& error);

// `text` as a JSON string, quotes included: control characters, quotes,
// backslashes, '<', '>', '&' and the line and paragraph separators escaped,
// so that it can stand in a script or a page as it is.
std::string JsonQuote(const std::string& text);
