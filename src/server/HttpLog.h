// HttpLog: the HTTP engine's error and access logs, written to the debug log under the module tag
// "panehttp" and to the optional log files of the "error_log" and "access_log" options.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace server {

// What a log line says about the request it belongs to.
struct LogClient {
    std::string_view address = "-";     // client address
    std::string_view requestLine = "-"; // the request line, when one was read
};

class HttpLog {
public:
    enum class Severity { Error, Fatal };

    HttpLog();
    ~HttpLog();
    HttpLog(const HttpLog&) = delete;
    HttpLog& operator=(const HttpLog&) = delete;

    // Opens (appending) or, with empty text, closes a log file. False, with `error` set, when it cannot open.
    bool SetErrorFile(const std::string& path, std::string& error);
    bool SetAccessFile(const std::string& path, std::string& error);

    // "[time] [error] [client addr] "request line" message": standard error, the error log file, and the
    // debug log (level 5, fatal messages level 6).
    void Error(const LogClient& client, std::string_view message, Severity severity = Severity::Error);

    // True when an access line would be written anywhere, so callers can skip building it.
    bool AccessEnabled() const;
    // One access line per request (debug log level 2 and the access log file).
    void Access(const LogClient& client, std::string_view user, int status, std::uint64_t bytesSent,
                const std::string* referer, const std::string* userAgent);

private:
    struct FileCloser {
        void operator()(std::FILE* file) const;
    };
    using File = std::unique_ptr<std::FILE, FileCloser>;

    static bool Open(const std::string& path, File& file, std::string& error);

    File m_errorFile;
    File m_accessFile;
};

} // namespace server
