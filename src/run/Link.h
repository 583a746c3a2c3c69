// A run as people pass it around: the link that carries it, and the reading
// of a run out of a link, a pasted text or a file named on a command line.
// The only place that knows how a link marks its run.
#pragma once

#include "run/Run.h"
#include <string>

// What comes before a run's text in a link: the fragment, which no server sees.
extern const char RunMarker[];

// The longest text a run is read from, a link or a file: room for a run of
// RunTextLimit characters wrapped over lines and quoted in a mail.
const size_t RunLinkLimit = RunTextLimit + RunTextLimit / 2;

// "#run=" and the run's text: what a page adds to its own address.
std::string RunFragment(const CRun& run);

// True when a text of `characters` characters is short enough to be read;
// else false, with the sentence in `error`. Lets a page refuse an address
// before it reads it.
bool RunLinkLengthAccepted(size_t characters, std::string& error);

// The run in `text`, as a link is pasted or a file holds one: a whole link or
// a run's text alone, wrapped over lines, quoted in a mail, with a full stop,
// a bracket or a "&…" after it. False, with one sentence in `error` that says
// what is wrong and where, the run then left empty.
bool ReadRunLink(const std::string& text, CRun& run, std::string& error);

// The run a command line names: a link, or a file that holds one, read as
// ReadRunLink reads a link.
bool ReadRunArgument(const char* argument, CRun& run, std::string& error);
