// Fuzz target: bytes a client sends the board, read as HTTP/1.1 requests
// the way a connection reads them, and each post's body read as JSON with
// its name checked. The same bytes read whole and in two pieces must give
// the same requests; a string read from JSON, quoted again, reads back the
// same.
#include "board/Json.h"
#include "board/Name.h"
#include "board/RequestReader.h"
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{

// Every request in `bytes`, fed in pieces split at `split`, as "status
// method target body" lines, up to the first refused one.
std::vector<std::string> Requests(const std::string& bytes, size_t split)
{
    CRequestReader reader(1024, 4096);
    std::vector<std::string> seen;
    size_t fed = split;
    CRequestReader::State state = reader.Feed(bytes.data(), split);
    for (;;) {
        if (state == CRequestReader::StateDone) {
            const HttpRequest& request = reader.m_request;
            seen.push_back(request.method + " " + request.target + " " + request.body);
            if (request.path.empty() ||
                request.target.compare(0, request.path.size(), request.path) != 0 ||
                request.body.size() > 4096)
                abort();
            state = reader.Next();
        } else if (state == CRequestReader::StateMore && fed < bytes.size()) {
            state = reader.Feed(bytes.data() + fed, bytes.size() - fed);
            fed = bytes.size();
        } else {
            break;
        }
    }
    if (state == CRequestReader::StateBad) {
        if (reader.m_status < 400 || reader.m_error.empty())
            abort();
        seen.push_back("refused " + std::to_string(reader.m_status));
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> whole = Requests(bytes, size);
    if (Requests(bytes, size / 2) != whole || Requests(bytes, size ? 1 : 0) != whole)
        abort();

    // The bodies of what was read, as the API reads a post.
    CRequestReader reader(1024, 4096);
    for (CRequestReader::State state = reader.Feed(bytes.data(), size);
         state == CRequestReader::StateDone; state = reader.Next()) {
        std::map<std::string, std::string> members;
        std::string error;
        if (!ReadJsonStrings(reader.m_request.body, members, error)) {
            if (error.empty())
                abort();
            continue;
        }
        for (const auto& member : members) {
            std::map<std::string, std::string> again;
            if (!ReadJsonStrings("{" + JsonQuote(member.first) + ":" + JsonQuote(member.second) +
                                     "}",
                                 again, error) ||
                again.size() != 1 || again.begin()->first != member.first ||
                again.begin()->second != member.second)
                abort();
        }
        const auto name = members.find("name");
        if (name != members.end())
            NameProblem(name->second);
    }
    return 0;
}
