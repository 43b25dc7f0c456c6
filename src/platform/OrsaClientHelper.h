// OrsaClientHelper: the owner of this process's use of the platform's client library: the signer checks, the
// library's initialisation and end, and the library steps of a product's registration.
#pragma once

#include "orsa/orsaclient.h"
#include "platform/OrsaClientLibrary.h"
#include "platform/OrsaStatus.h"

// Made and destroyed on one thread (the application's main thread). The library steps work on records the
// caller passes in (the process-wide records of OrsaCVClientHelper, under its lock); the state is this
// object's. The library is initialised only when this program and the client library both carry a valid
// signature of an accepted signer, and the client library is checked before it is loaded.
class OrsaClientHelper {
public:
    OrsaClientHelper();
    virtual ~OrsaClientHelper();
    OrsaClientHelper(const OrsaClientHelper&) = delete;
    OrsaClientHelper& operator=(const OrsaClientHelper&) = delete;

    ORSA_STATUS GetState() const { return m_state; }
    bool IsAdministrator() const { return m_bAdministrator; }
    const char* GetTrackingID() const { return m_szTrackingID; }
    // True once both signer checks passed and the library was initialised: nothing else loads or calls it.
    bool LibraryInitialized() const { return m_bLibraryInitialized; }

protected:
    // "RegisterProductInfo": 0xE0FF0007 for an empty product name, 0xE0110003 (no call) while the state is a
    // failure; on success the state becomes 0x20110003. The helper's tracking ID is written into the
    // registration record after the call.
    ORSA_STATUS RegisterProduct(const ORSA_CLI_PRODUCT_INFO& product, ORSA_CLI_REGISTRATION& registration);
    // "ProductLogoff", "createcontext", "DestroyContext": refused (state := 0xE0110004) unless the state is one
    // of the ready ones; 0xE0FF0007 without a 36-character identifier; destroy only a valid context (0xE0110005).
    ORSA_STATUS LogOffProduct(const ORSA_CLI_REGISTRATION& registration);
    ORSA_STATUS CreateContext(const ORSA_CLI_REGISTRATION& registration, ORSA_CLI_CONTEXT_RECORD& context);
    ORSA_STATUS DestroyContext(const ORSA_CLI_CONTEXT_RECORD& context);

    // The unique-text and encryption callbacks given to the library.
    static void UniqueText(uint8_t* buffer, uint32_t n);
    static ORSA_STATUS Encrypt(const char* passPhrase, const uint8_t* bytes, uint32_t length, uint8_t* output,
                               uint32_t capacity, uint32_t* outputLength);

    ORSA_STATUS m_state = ORSA_E_CLIENT_NOT_INITIALIZED;
    void* m_pUserValue = nullptr;
    bool m_bAdministrator = false;
    char m_szTrackingID[37] = {};

private:
    // The library's entry points once this helper initialised it, else null: a helper that did not never calls it.
    const platform::OrsaClientLibrary::Entry* InitializedLibrary() const;
    bool StateIsReady() const;
    bool m_bLibraryInitialized = false;
};
