// DigestAuth: HTTP digest authentication (qop "auth") of a request against a password file of
// "user:realm:MD5(user:realm:password)" lines.
#pragma once

#include <string>
#include <string_view>

namespace server {

class DigestAuth {
public:
    struct Credentials {
        std::string user;
        std::string realm;
        std::string nonce;
        std::string uri;
        std::string qop;
        std::string nc;
        std::string cnonce;
        std::string response;
    };

    enum class Result { Granted, Denied, FileMissing };

    // Reads the value of an Authorization header of the "Digest" scheme; false for anything else.
    static bool Parse(std::string_view header, Credentials& credentials);

    // Checks the credentials of a request with `method` for `uri` (as the request line gives it) against the
    // file; the nonce must be the engine's and the digest's uri the request's. FileMissing when the password
    // file cannot be opened (`error` says why).
    static Result Check(const Credentials& credentials, std::string_view method, std::string_view uri,
                        std::string_view nonce,
                        const std::string& passwordFile, std::string& error);

    // Lower-case hexadecimal MD5 of the text.
    static std::string Md5Hex(std::string_view text);
};

} // namespace server
