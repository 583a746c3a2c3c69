// The names players give their entries: labels of 1 to 16 characters that
// show, checked and compared with ICU, and the list of names the board's
// host refuses.
#pragma once

#include <set>
#include <string>

const size_t NameLimit = 16; // characters (code points), not bytes

// The name as the board takes it: spaces (of any width) trimmed from both ends, in
// Unicode's composed form (NFC). A text that is not UTF-8 is left as it is,
// for NameProblem to refuse.
std::string TrimName(const std::string& name);

// Null when the trimmed `name` may stand on the board, else the sentence
// that says why not: it must be UTF-8 of 1 to NameLimit characters, every
// one assigned and shown (no control, format, default-ignorable, private or
// blank-looking character, no space but the plain one), with at least one
// letter, digit, punctuation mark or symbol, and at most two combining
// marks on any character.
const char* NameProblem(const std::string& name);

// The key names are compared by: Unicode's confusable skeleton (ICU's
// uspoof) of the name's NFKC case fold, so that names that look alike, in
// any case, width or script, have one key.
std::string FoldName(const std::string& name);

// The refused names in `path`, one a line (blank lines and lines starting
// with '#' skipped), folded. False with `error` set when the file cannot be
// read.
bool ReadRefusedNames(const std::string& path, std::set<std::string>& names, std::string& error);
