/*
 * Parses an HTTP Digest Authorization header into Credentials and checks it against a password
 * file of user:realm:HA1 lines, where HA1 is a hex MD5 used as stored. Check rebuilds the expected
 * response from that HA1, the method, the URI and the nonce, then compares it with the client's
 * response in constant time. The response is lowercased first because Md5Hex emits lowercase hex.
 */
#include "server/DigestAuth.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <strings.h>

namespace server {

namespace {

std::string_view SkipBlanks(std::string_view text)
{
    // Commas are skipped along with blanks, so this also steps over the separator between
    // name=value pairs.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == ','))
        text.remove_prefix(1);
    return text;
}

bool ConstantTimeEquals(const std::string& a, const std::string& b)
{
    // CRYPTO_memcmp takes time that does not depend on where the bytes differ; sizes are checked
    // first because it compares equal lengths.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

std::string DigestAuth::Md5Hex(std::string_view text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr))
        return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

bool DigestAuth::Parse(std::string_view header, Credentials& credentials)
{
    // Reset first, so fields absent from this header are empty rather than left over from an
    // earlier call.
    credentials = Credentials();
    constexpr std::string_view scheme = "Digest ";
    if (header.size() < scheme.size() || strncasecmp(header.data(), scheme.data(), scheme.size()) != 0)
        return false;
    std::string_view rest = header.substr(scheme.size());
    for (rest = SkipBlanks(rest); !rest.empty(); rest = SkipBlanks(rest)) {
        std::size_t equals = rest.find('=');
        if (equals == std::string_view::npos)
            return false;
        std::string_view name = rest.substr(0, equals);
        while (!name.empty() && name.back() == ' ')
            name.remove_suffix(1);
        rest.remove_prefix(equals + 1);
        std::string value;
        // A quoted value runs to the next double quote, with no escape handling. An unquoted one
        // runs to the next comma, with trailing blanks trimmed, so "nc=00000001 ," gives
        // "00000001".
        if (!rest.empty() && rest.front() == '"') {
            std::size_t close = rest.find('"', 1);
            if (close == std::string_view::npos)
                return false;
            value.assign(rest.substr(1, close - 1));
            rest.remove_prefix(close + 1);
        } else {
            std::size_t end = rest.find(',');
            value.assign(rest.substr(0, end));
            while (!value.empty() && value.back() == ' ')
                value.pop_back();
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        }
        if (name == "username")
            credentials.user = value;
        else if (name == "realm")
            credentials.realm = value;
        else if (name == "nonce")
            credentials.nonce = value;
        else if (name == "uri")
            credentials.uri = value;
        else if (name == "qop")
            credentials.qop = value;
        else if (name == "nc")
            credentials.nc = value;
        else if (name == "cnonce")
            credentials.cnonce = value;
        else if (name == "response")
            credentials.response = value;
    }
    // Unknown names are ignored; username, nonce and response must be present and non-empty.
    return !credentials.user.empty() && !credentials.response.empty() && !credentials.nonce.empty();
}

DigestAuth::Result DigestAuth::Check(const Credentials& credentials, std::string_view method, std::string_view uri,
                                     std::string_view nonce, const std::string& passwordFile, std::string& error)
{
    std::ifstream file(passwordFile);
    if (!file) {
        error = std::strerror(errno);
        return Result::FileMissing;
    }
    // The digest covers the URI it names: it opens that URI only, not whatever the request asks for.
    if (credentials.nonce != nonce || credentials.uri != uri)
        return Result::Denied;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::size_t first = line.find(':');
        std::size_t second = first == std::string::npos ? std::string::npos : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        // Both the compared text and its length must match, so user "al" does not match a line
        // starting "alice:". In "alice:site:…" first is 5 and second is 10, so the user is bytes
        // 0-4 and the realm bytes 6-9.
        if (line.compare(0, first, credentials.user) != 0 || first != credentials.user.size())
            continue;
        if (line.compare(first + 1, second - first - 1, credentials.realm) != 0 ||
            second - first - 1 != credentials.realm.size())
            continue;
        std::string ha1 = line.substr(second + 1);
        std::string ha2 = Md5Hex(std::string(method) + ":" + credentials.uri);
        std::string expected =
            credentials.qop.empty()
                ? Md5Hex(ha1 + ":" + credentials.nonce + ":" + ha2)
                : Md5Hex(ha1 + ":" + credentials.nonce + ":" + credentials.nc + ":" + credentials.cnonce + ":" +
                         credentials.qop + ":" + ha2);
        std::string given = credentials.response;
        for (auto& c : given)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The first line matching user and realm decides; later lines for the same pair are never
        // read.
        return ConstantTimeEquals(expected, given) ? Result::Granted : Result::Denied;
    }
    return Result::Denied;
}

} // namespace server
