// A request as libmicrohttpd has read its line and headers, taken into an
// HttpRequest and held to what the board's HTTP promises, beyond what
// libmicrohttpd checks itself.
#pragma once

#include "board/Api.h"

struct MHD_Connection;

// Fills `request` (whose target is already set) from `connection`; false,
// with `refusal` set, when the request is refused: a malformed line or
// header, a repeated Content-Length or Host, no Host, headers larger than
// `headerLimit` (431), a Transfer-Encoding (501), a body declared larger
// than `bodyLimit` (413), a version other than HTTP/1.1 and 1.0 (505).
bool ReadRequest(MHD_Connection* connection, const char* method, const char* version,
                 size_t headerLimit, size_t bodyLimit, HttpRequest& request, HttpResponse& refusal);
