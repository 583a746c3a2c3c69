// The checks of the board's own reader, kept where libmicrohttpd is looser
// or answers otherwise; each refusal is one of the API's JSON errors.
#include "board/ReadRequest.h"
#include <cstring>
#include <microhttpd.h>

namespace
{

// A token character of RFC 9110, for methods and header names.
bool TokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != 0 && strchr("!#$%&'*+-.^_`|~", c));
}

struct Headers {
    HttpRequest& request;
    bool bad = false;
    bool repeated = false; // a header sent once came twice
};

MHD_Result Header(void* cls, MHD_ValueKind, const char* key, const char* value)
{
    Headers& read = *static_cast<Headers*>(cls);
    std::string name = key ? key : "", text = value ? value : "";
    read.bad = read.bad || name.empty();
    for (char& c : name) {
        read.bad = read.bad || !TokenChar(c);
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    const size_t first = text.find_first_not_of(" \t");
    text = first == std::string::npos
               ? ""
               : text.substr(first, text.find_last_not_of(" \t") - first + 1);
    for (const char c : text)
        read.bad = read.bad || (c < ' ' && c != '\t') || c == 0x7f;
    auto& headers = read.request.headers;
    const auto found = headers.find(name);
    if (found == headers.end())
        headers[name] = text;
    else if (name == "content-length" || name == "host")
        read.repeated = true;
    else
        found->second += ", " + text;
    return MHD_YES;
}

} // namespace

bool ReadRequest(MHD_Connection* connection, const char* method, const char* version,
                 size_t headerLimit, size_t bodyLimit, HttpRequest& request, HttpResponse& refusal)
{
    auto refuse = [&](int status, const char* sentence) {
        refusal = ErrorResponse(status, sentence);
        return false;
    };
    request.method = method ? method : "";
    const size_t question = request.target.find('?');
    request.path = request.target.substr(0, question);
    request.query = question == std::string::npos ? "" : request.target.substr(question + 1);
    Headers read{request};
    MHD_get_connection_values(connection, MHD_HEADER_KIND, Header, &read);
    const MHD_ConnectionInfo* size =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);

    const std::string http = version ? version : "";
    if (http != "HTTP/1.1" && http != "HTTP/1.0")
        return refuse(505, "The board speaks HTTP/1.1.");
    bool badLine = request.method.empty() || request.target.empty() || request.target[0] != '/';
    for (const char c : request.method)
        badLine = badLine || !TokenChar(c);
    for (const char c : request.target)
        badLine = badLine || c <= ' ' || c == 0x7f;
    if (badLine)
        return refuse(400, "The request line is not one the board reads.");
    if (read.bad)
        return refuse(400, "A header of the request is not one the board reads.");
    if (read.repeated)
        return refuse(400, "The request repeats a header that is sent once.");
    if (size && size->header_size > headerLimit)
        return refuse(431, "The request's headers are too large.");
    if (!request.headers.count("host"))
        return refuse(400, "The request has no Host header.");
    if (request.headers.count("transfer-encoding"))
        return refuse(501, "The board takes bodies with a Content-Length only.");
    const std::string length = request.Header("content-length");
    if (!length.empty()) {
        if (length.size() > 12)
            return refuse(413, "The request is too large.");
        size_t value = 0;
        for (const char c : length) {
            if (c < '0' || c > '9')
                return refuse(400, "The request's Content-Length is not a number.");
            value = value * 10 + size_t(c - '0');
        }
        if (value > bodyLimit)
            return refuse(413, "The request is too large.");
    }
    return true;
}
