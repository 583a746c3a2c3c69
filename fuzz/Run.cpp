// Fuzz target: one run's link text, decoded the way --watch and the page
// decode a shared link. A run that decodes must encode to a text that
// decodes to the very same run, and the text twice over must hold no other.
#include "run/Link.h"
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CRun run;
    std::string error;
    if (!ReadRunLink(std::string(reinterpret_cast<const char*>(data), size), run, error)) {
        if (error.empty())
            abort();
        return 0;
    }
    const std::string text = run.Encode();
    CRun again;
    if (!again.Decode(text, error) || again.Encode() != text)
        abort();
    // Reading a link leniently never joins two into another run: the text
    // twice over, on two lines, holds the same run or is refused.
    const std::string link(reinterpret_cast<const char*>(data), size);
    CRun twice;
    if (ReadRunLink(link + "\n" + link, twice, error) && twice.Encode() != text)
        abort();
    return 0;
}
