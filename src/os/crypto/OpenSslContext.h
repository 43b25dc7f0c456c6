// OpenSslContext: the process-wide OpenSSL library context behind the data-protection provider and file
// signatures, with the algorithms they use fetched once.
#pragma once

#include <openssl/types.h>

#include <string>

namespace os::crypto {

// The context is our own (not OpenSSL's default one), so what the process or a configuration file does to the
// default context changes nothing here. It loads the "default" provider (MD5, SHA-512, Ed25519) and the
// "legacy" provider (RC4) explicitly. It is made on first use and lives until the process ends; the fetched
// algorithms are immutable and may be used from any thread.
class OpenSslContext {
public:
    // The context, or null when its providers or algorithms could not be loaded (Failure() says why).
    static const OpenSslContext* Instance();
    // Why Instance() is null; empty when it is not.
    static const std::string& Failure();

    OSSL_LIB_CTX* LibraryContext() const { return m_libraryContext; }
    const EVP_MD* Md5() const { return m_md5; }
    const EVP_MD* Sha512() const { return m_sha512; }
    const EVP_CIPHER* Rc4() const { return m_rc4; }

    OpenSslContext(const OpenSslContext&) = delete;
    OpenSslContext& operator=(const OpenSslContext&) = delete;
    ~OpenSslContext();

private:
    OpenSslContext();
    static OpenSslContext& Shared(bool& loaded);
    bool Load();

    OSSL_LIB_CTX* m_libraryContext = nullptr;
    OSSL_PROVIDER* m_defaultProvider = nullptr;
    OSSL_PROVIDER* m_legacyProvider = nullptr;
    EVP_MD* m_md5 = nullptr;
    EVP_MD* m_sha512 = nullptr;
    EVP_CIPHER* m_rc4 = nullptr;
    std::string m_failure;
};

// The text of the oldest error in OpenSSL's per-thread error queue, which is then emptied; empty when the
// queue holds none.
std::string TakeOpenSslError();

} // namespace os::crypto
