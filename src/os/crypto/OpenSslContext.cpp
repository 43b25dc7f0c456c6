#include "os/crypto/OpenSslContext.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

namespace os::crypto {

std::string TakeOpenSslError()
{
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return {};
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

OpenSslContext::OpenSslContext() = default;

OpenSslContext::~OpenSslContext()
{
    EVP_CIPHER_free(m_rc4);
    EVP_MD_free(m_sha512);
    EVP_MD_free(m_md5);
    if (m_legacyProvider)
        OSSL_PROVIDER_unload(m_legacyProvider);
    if (m_defaultProvider)
        OSSL_PROVIDER_unload(m_defaultProvider);
    OSSL_LIB_CTX_free(m_libraryContext);
}

bool OpenSslContext::Load()
{
    m_libraryContext = OSSL_LIB_CTX_new();
    if (!m_libraryContext) {
        m_failure = "OSSL_LIB_CTX_new failed: " + TakeOpenSslError();
        return false;
    }
    m_defaultProvider = OSSL_PROVIDER_load(m_libraryContext, "default");
    if (!m_defaultProvider) {
        m_failure = "the default provider did not load: " + TakeOpenSslError();
        return false;
    }
    // RC4 is only offered by the legacy provider, which lives in a module of its own (legacy.so).
    m_legacyProvider = OSSL_PROVIDER_load(m_libraryContext, "legacy");
    if (!m_legacyProvider) {
        m_failure = "the legacy provider did not load: " + TakeOpenSslError();
        return false;
    }
    m_md5 = EVP_MD_fetch(m_libraryContext, "MD5", nullptr);
    m_sha512 = EVP_MD_fetch(m_libraryContext, "SHA512", nullptr);
    m_rc4 = EVP_CIPHER_fetch(m_libraryContext, "RC4", nullptr);
    if (!m_md5 || !m_sha512 || !m_rc4) {
        m_failure = "an algorithm could not be fetched: " + TakeOpenSslError();
        return false;
    }
    return true;
}

// Made once, thread-safely, by the first caller. The context stays alive until static destruction, which runs
// before OpenSSL's own clean-up at exit because OpenSSL registered that clean-up earlier, while it started.
OpenSslContext& OpenSslContext::Shared(bool& loaded)
{
    static OpenSslContext context;
    static const bool s_loaded = context.Load();
    loaded = s_loaded;
    return context;
}

const OpenSslContext* OpenSslContext::Instance()
{
    bool loaded = false;
    OpenSslContext& context = Shared(loaded);
    return loaded ? &context : nullptr;
}

const std::string& OpenSslContext::Failure()
{
    bool loaded = false;
    return Shared(loaded).m_failure;
}

} // namespace os::crypto
