// Fuzz target: bytes a client sends the board, on a connection handed to
// the board's real HTTP server (libmicrohttpd with the board's checks), and
// each request that reaches the API read as a post's JSON with its name
// checked. Whatever comes in, every answer is a whole HTTP/1.1 status line,
// and what reaches the API keeps the server's bounds; a string read from
// JSON, quoted again, reads back the same.
#include "board/Json.h"
#include "board/Name.h"
#include "board/Server.h"
#include <cstdlib>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

const size_t BodyLimit = 4096;

bool TokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != 0 && strchr("!#$%&'*+-.^_`|~", c));
}

// What the API is handed: checked here against the server's promises, then
// read as a post.
HttpResponse Handle(const HttpRequest& request)
{
    if (request.method.empty() || request.path.empty() || request.path[0] != '/' ||
        request.target.compare(0, request.path.size(), request.path) != 0 ||
        request.body.size() > BodyLimit || !request.headers.count("host") ||
        request.headers.count("transfer-encoding"))
        abort();
    for (const char c : request.method)
        if (!TokenChar(c))
            abort();
    std::map<std::string, std::string> members;
    std::string error;
    if (!ReadJsonStrings(request.body, members, error)) {
        if (error.empty())
            abort();
        return ErrorResponse(400, error);
    }
    for (const auto& member : members) {
        std::map<std::string, std::string> again;
        if (!ReadJsonStrings("{" + JsonQuote(member.first) + ":" + JsonQuote(member.second) + "}",
                             again, error) ||
            again.size() != 1 || again.begin()->first != member.first ||
            again.begin()->second != member.second)
            abort();
    }
    const auto name = members.find("name");
    if (name != members.end())
        NameProblem(name->second);
    HttpResponse response;
    response.body = "{}";
    return response;
}

CServer& Server()
{
    static CServer* server = [] {
        ServerSettings settings;
        settings.headerLimit = 1024;
        settings.bodyLimit = BodyLimit;
        settings.timeoutMs = 40; // a request cut short waits this long for the rest
        settings.connectionsPerAddress = 100000;
        settings.workers = 2;
        settings.ratePerMinute = 0;
        settings.logRequests = false;
        auto* made = new CServer(settings, Handle);
        std::string error;
        if (!made->Open(error))
            abort();
        return made;
    }();
    return *server;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        abort();
    sockaddr_in peer = {};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(0xc0000201); // 192.0.2.1
    if (!Server().Adopt(ends[1], reinterpret_cast<sockaddr*>(&peer), sizeof peer))
        abort();
    // All of it, then the end of the client's side; the answers up to the
    // server's close.
    std::string answers;
    size_t sent = 0;
    bool writing = true;
    for (;;) {
        pollfd waits = {ends[0], short(POLLIN | (writing ? POLLOUT : 0)), 0};
        if (poll(&waits, 1, 10000) <= 0)
            abort(); // the server neither answered nor closed in time
        if (writing && (waits.revents & POLLOUT)) {
            const ssize_t n = send(ends[0], data + sent, size - sent, MSG_NOSIGNAL);
            sent += n > 0 ? size_t(n) : 0;
            if (n < 0 || sent == size) {
                shutdown(ends[0], SHUT_WR);
                writing = false;
            }
        }
        if (waits.revents & (POLLIN | POLLHUP)) {
            char buffer[8192];
            const ssize_t n = recv(ends[0], buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            answers.append(buffer, size_t(n));
        }
    }
    close(ends[0]);
    // The answers one after another: a status line of three digits, the
    // headers, and as much body as Content-Length says.
    for (size_t at = 0; at < answers.size();) {
        size_t end = answers.find("\r\n\r\n", at);
        if (answers.compare(at, 9, "HTTP/1.1 ") != 0 || end == std::string::npos ||
            answers.size() < at + 13 || answers[at + 12] != ' ' ||
            !strchr("12345", answers[at + 9]))
            abort();
        const std::string head = answers.substr(at, end - at);
        // libmicrohttpd 0.9.75 sends the headers of its own refusals (a
        // malformed Content-Length, say) twice, before closing: tolerated
        // here exactly as that.
        if (answers.compare(end + 4, head.size() + 4, head + "\r\n\r\n") == 0)
            end += head.size() + 4;
        const size_t length = head.find("\r\nContent-Length: ");
        at = end + 4 + (length == std::string::npos ? 0 : size_t(atol(head.c_str() + length + 18)));
    }
    return 0;
}
