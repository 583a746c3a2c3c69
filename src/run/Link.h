// A run as people pass it around: the link that carries it, and the reading
// of a run out of a link, a pasted text or a file named on a command line.
// The only place that knows how a link marks its run.
#pragma once

#include "run/Run.h"
#include <string>

// What comes before a run's text in a link: the fragment, which no server sees.
extern const char RunMarker[];

// "#run=" and the run's text: what a page adds to its own address.
std::string RunFragment(const CRun& run);

// The run in `text`: a whole link, or a run's text alone. False, with one
// sentence in `error` that says what is wrong, the run then left empty.
bool ReadRunLink(const std::string& text, CRun& run, std::string& error);

// The run a command line names: a link, or a file that holds one.
bool ReadRunArgument(const char* argument, CRun& run, std::string& error);
