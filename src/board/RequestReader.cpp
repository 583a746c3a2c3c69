// HTTP/1.1 request reading: the request line, the headers and a body whose
// length Content-Length gives. Chunked bodies are refused: the board's
// clients send small bodies whose length they know.
#include "board/RequestReader.h"
#include <cstring>

namespace
{

// A token character of RFC 9110, for methods and header names.
bool TokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != 0 && strchr("!#$%&'*+-.^_`|~", c));
}

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::string HttpRequest::Header(const std::string& lowerName) const
{
    const auto found = headers.find(lowerName);
    return found == headers.end() ? std::string() : found->second;
}

CRequestReader::CRequestReader(size_t headerLimit, size_t bodyLimit)
    : m_headerLimit(headerLimit), m_bodyLimit(bodyLimit)
{
}

CRequestReader::State CRequestReader::Feed(const char* data, size_t size)
{
    m_buffer.append(data, size);
    return Parse();
}

CRequestReader::State CRequestReader::Next()
{
    m_request = HttpRequest();
    m_headersDone = false;
    m_bodyLength = 0;
    m_status = 0;
    m_error.clear();
    return Parse();
}

CRequestReader::State CRequestReader::Refuse(int status, const char* error)
{
    m_status = status;
    m_error = error;
    m_buffer.clear();
    return StateBad;
}

bool CRequestReader::Fail(int status, const char* error)
{
    Refuse(status, error);
    return false;
}

CRequestReader::State CRequestReader::Parse()
{
    if (!m_headersDone) {
        // Blank lines before a request are ignored, as RFC 9112 asks.
        while (m_buffer.compare(0, 2, "\r\n") == 0)
            m_buffer.erase(0, 2);
        const size_t end = m_buffer.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (m_buffer.size() > m_headerLimit)
                return Refuse(431, "The request's headers are too large.");
            return StateMore;
        }
        if (end + 4 > m_headerLimit)
            return Refuse(431, "The request's headers are too large.");
        const std::string head = m_buffer.substr(0, end + 2);
        m_buffer.erase(0, end + 4);
        if (!ReadHeaders(head))
            return StateBad;
        m_headersDone = true;
    }
    if (m_buffer.size() < m_bodyLength)
        return StateMore;
    m_request.body = m_buffer.substr(0, m_bodyLength);
    m_buffer.erase(0, m_bodyLength);
    return StateDone;
}

bool CRequestReader::ReadHeaders(const std::string& head)
{
    // The request line: METHOD SP TARGET SP HTTP/1.x CRLF.
    size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const size_t space1 = line.find(' ');
    const size_t space2 = space1 == std::string::npos ? space1 : line.find(' ', space1 + 1);
    if (space2 == std::string::npos || line.find(' ', space2 + 1) != std::string::npos)
        return Fail(400, "The request line is not one the board reads.");
    m_request.method = line.substr(0, space1);
    m_request.target = line.substr(space1 + 1, space2 - space1 - 1);
    const std::string version = line.substr(space2 + 1);
    if (m_request.method.empty() || m_request.target.empty() || m_request.target[0] != '/')
        return Fail(400, "The request line is not one the board reads.");
    for (const char c : m_request.method)
        if (!TokenChar(c))
            return Fail(400, "The request line is not one the board reads.");
    for (const char c : m_request.target)
        if (c <= ' ' || c == 0x7f)
            return Fail(400, "The request line is not one the board reads.");
    if (version == "HTTP/1.0")
        m_request.keepAlive = false;
    else if (version != "HTTP/1.1")
        return Fail(505, "The board speaks HTTP/1.1.");
    const size_t question = m_request.target.find('?');
    m_request.path = m_request.target.substr(0, question);
    m_request.query = question == std::string::npos ? "" : m_request.target.substr(question + 1);

    // The header fields: NAME ":" OWS VALUE OWS CRLF, without folding.
    for (size_t start = lineEnd + 2; start < head.size(); start = lineEnd + 2) {
        lineEnd = head.find("\r\n", start);
        const std::string field = head.substr(start, lineEnd - start);
        const size_t colon = field.find(':');
        if (colon == std::string::npos || colon == 0)
            return Fail(400, "A header of the request is not one the board reads.");
        for (size_t i = 0; i < colon; ++i)
            if (!TokenChar(field[i]))
                return Fail(400, "A header of the request is not one the board reads.");
        const std::string value = Trim(field.substr(colon + 1));
        for (const char c : value)
            if ((c < ' ' && c != '\t') || c == 0x7f)
                return Fail(400, "A header of the request is not one the board reads.");
        const std::string name = Lower(field.substr(0, colon));
        auto found = m_request.headers.find(name);
        if (found == m_request.headers.end())
            m_request.headers[name] = value;
        else if (name == "content-length" || name == "host")
            return Fail(400, "The request repeats a header that is sent once.");
        else
            found->second += ", " + value;
    }

    const std::string connection = Lower(m_request.Header("connection"));
    if (connection.find("close") != std::string::npos)
        m_request.keepAlive = false;
    else if (connection.find("keep-alive") != std::string::npos)
        m_request.keepAlive = true;
    if (m_request.headers.count("transfer-encoding"))
        return Fail(501, "The board takes bodies with a Content-Length only.");
    const std::string length = m_request.Header("content-length");
    if (!length.empty()) {
        if (length.size() > 12)
            return Fail(413, "The request is too large.");
        size_t value = 0;
        for (const char c : length) {
            if (c < '0' || c > '9')
                return Fail(400, "The request's Content-Length is not a number.");
            value = value * 10 + size_t(c - '0');
        }
        if (value > m_bodyLimit)
            return Fail(413, "The request is too large.");
        m_bodyLength = value;
    }
    return true;
}
