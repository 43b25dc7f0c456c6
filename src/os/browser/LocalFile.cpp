/*
 * Reads a local file into an HTTP-style reply so that file URLs answer like a page load. A missing
 * path gives 404, and anything else that cannot be served gives 403.
 */
#include "os/browser/LocalFile.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace os::browser {

namespace {

// Files larger than this are refused like an unreadable file.
constexpr std::uintmax_t kMaximumFile = 64u << 20;

ScriptHost::HttpReply Status(int status, const char* text)
{
    ScriptHost::HttpReply reply;
    reply.status = status;
    reply.statusText = text;
    return reply;
}

} // namespace

ScriptHost::HttpReply ReadLocalFile(const std::string& path)
{
    std::error_code error;
    auto status = std::filesystem::status(path, error);
    // An error from status() is treated as absence, so a path that cannot even be looked up
    // answers 404 rather than 403.
    if (error || !std::filesystem::exists(status))
        return Status(404, "Not Found");
    // The size check runs before `error` is tested, but the `||` still turns a failed file_size
    // into 403. With kMaximumFile at 64 MiB, a file of 64 MiB plus one byte is refused.
    if (!std::filesystem::is_regular_file(status) || std::filesystem::file_size(path, error) > kMaximumFile || error)
        return Status(403, "Forbidden");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Status(403, "Forbidden");
    std::ostringstream bytes;
    // Reads the whole stream into memory in binary mode, so the body holds the file's bytes
    // unaltered.
    bytes << in.rdbuf();
    ScriptHost::HttpReply reply = Status(200, "OK");
    reply.body = bytes.str();
    return reply;
}

} // namespace os::browser
