// The pace figures of runs, for the review rule's measurements: reads runs
// or links, one a line, and prints for each its bursts, its busiest second
// of turns and whether the board would hold it.
//   crawlway_pace < runs.txt
#include "board/Pace.h"
#include "run/Link.h"
#include <cstdio>
#include <iostream>

int main()
{
    int bad = 0;
    for (std::string line; std::getline(std::cin, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        CRun run;
        std::string error;
        if (!ReadRunLink(line, run, error)) {
            fprintf(stderr, "crawlway_pace: %s\n", error.c_str());
            ++bad;
            continue;
        }
        const PaceFigures figures = MeasurePace(run);
        printf("bursts %u busiest-second %u frames %u level %u score %u held %s\n", figures.bursts,
               figures.busiestSecond, run.m_claim.frames, run.m_claim.levelsWon + 1,
               run.m_claim.score, PaceProblem(run).empty() ? "no" : "yes");
    }
    return bad ? 1 : 0;
}
