// Server replies seen through libcurl's debug hook.
#pragma once
#include <QString>
#include <curl/curl.h>

// The trimmed reply line of a debug call that carries one from the server; "" for anything else.
// What the client sends (the password among it) is never looked at.
inline QString CurlServerReply(curl_infotype Type, const char *Data, size_t Size)
{
    return Type == CURLINFO_HEADER_IN ? QString::fromUtf8(Data, qsizetype(Size)).trimmed() : QString();
}
