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

// libcurl's debug hook keeping the last server reply line in the QString given as CURLOPT_DEBUGDATA.
inline int KeepCurlServerReply(CURL *, curl_infotype Type, char *Data, size_t Size, void *LastReply)
{
    const QString line = CurlServerReply(Type, Data, Size);
    if (!line.isEmpty())
        *static_cast<QString *>(LastReply) = line;
    return 0;
}

// libcurl's global set-up, once per process.
inline void CurlGlobalInit()
{
    static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Q_UNUSED(done);
}
