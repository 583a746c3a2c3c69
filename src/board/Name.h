// The names players give their entries: labels of 1 to 16 printable
// characters, and the list of names the board's host refuses.
#pragma once

#include <set>
#include <string>

const size_t NameLimit = 16; // characters (code points), not bytes

// Null when `name` may stand on the board, else the sentence that says why
// not: it must be UTF-8 of 1 to NameLimit characters, with no control,
// invisible or direction-changing character, and not only spaces.
const char* NameProblem(const std::string& name);

// The name as names are compared: ASCII letters in lower case, the rest as
// it is.
std::string FoldName(const std::string& name);

// The refused names in `path`, one a line (blank lines and lines starting
// with '#' skipped), folded. False with `error` set when the file cannot be
// read.
bool ReadRefusedNames(const std::string& path, std::set<std::string>& names, std::string& error);
