// libFuzzer harness for the request parser: head delimiting, the request line and headers, the path
// normaliser, If-Modified-Since dates, digest credentials and content types, on arbitrary client bytes.
#include "server/DigestAuth.h"
#include "server/HttpRequest.h"
#include "server/HttpTime.h"
#include "server/MimeTypes.h"
#include "server/RequestPath.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t length = server::HttpRequest::HeaderBlockLength(input);
    if (length > size)
        std::abort();
    std::string_view block = length ? input.substr(0, length) : input;

    server::HttpRequest request;
    server::HttpError error = server::HttpRequest::Parse(block, request);
    if (error)
        return 0;
    if (request.tokenText.size() > server::HttpRequest::kMaxTokenLength)
        std::abort();

    std::string normalized;
    if (!server::RequestPath::Normalize(request.path, normalized)) {
        // A normalised path never climbs, never holds a NUL or a backslash and always starts at the root.
        if (normalized.empty() || normalized.front() != '/' || normalized.find("/../") != std::string::npos ||
            normalized.find('\\') != std::string::npos || normalized.find('\0') != std::string::npos ||
            normalized == "/.." || normalized.ends_with("/.."))
            std::abort();
        (void)server::MimeTypes::Lookup(normalized, "x=a/b,.y=c/d");
    }
    for (const auto& [name, value] : request.headers) {
        (void)server::HttpTime::Parse(value);
        server::DigestAuth::Credentials credentials;
        (void)server::DigestAuth::Parse(value, credentials);
    }
    return 0;
}
