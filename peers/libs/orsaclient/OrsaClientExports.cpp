// The entry points of orsaclient.so (include/orsa/orsaclient.h).

#include "ServiceConnection.h"

#include "orsa/orsaclient.h"
#include "orsawire/OrsaWire.h"
#include "UniText.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <string>

// C linkage and default visibility, so each entry point is exported from the shared object under
// its plain name even if other symbols are hidden.
#define ORSA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using peers::orsaclient::ServiceConnection;
using peers::orsawire::Message;
namespace wire = peers::orsawire;

// Statuses returned across the C interface; Failed counts any value with the top bit set as
// failing, so of these only kSuccess and kReady pass.
constexpr ORSA_STATUS kSuccess = 0x20FF0000u;
constexpr ORSA_STATUS kReady = 0x20110001u;
constexpr ORSA_STATUS kNotInitialised = 0xE0110003u;
constexpr ORSA_STATUS kNotReady = 0xE0110004u;
constexpr ORSA_STATUS kBufferTooShort = 0xE012001Bu;
constexpr ORSA_STATUS kBadArgument = 0xE0FF0007u;
constexpr ORSA_STATUS kBadAnswer = 0xE0F0000Du;
constexpr std::size_t kIdLength = 36;

// Every InitWithPrepare counts one user of the library in this process and every UnInit ends one; the library is
// ready while it has a user, and the connection goes with the last one.
std::mutex g_usersLock;
// Guarded by g_usersLock; g_ready is atomic so the entry points can test it without that lock.
unsigned g_users = 0;
std::atomic<bool> g_ready{false};

std::string RandomId()
{
    // One generator per thread, seeded once, so concurrent callers share nothing. Hyphens at
    // positions 8, 13, 18 and 23 group the 36 characters 8-4-4-4-12; every other position is a hex
    // digit from the low four bits of one draw.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static const char digits[] = "0123456789abcdef";
    std::string id;
    for (std::size_t i = 0; i < kIdLength; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            id.push_back('-');
        else
            id.push_back(digits[generator() & 0xF]);
    }
    return id;
}

// A 36-character ASCII identifier from a record field, or empty.
std::wstring IdOf(const char* field, std::size_t capacity)
{
    // strnlen stops at capacity, so a field without a terminator is never read past its end; any
    // length other than 36 yields empty, which callers treat as a bad argument.
    std::size_t length = strnlen(field, capacity);
    if (length != kIdLength)
        return {};
    return std::wstring(field, field + length);
}

// Accepts exactly 36 characters from 0x21 to 0x7E (printable, no space), writing each as a byte
// and then a NUL at index 36, so target must hold 37 bytes.
bool CopyId(const std::wstring& id, char* target)
{
    if (id.size() != kIdLength)
        return false;
    for (std::size_t i = 0; i < kIdLength; ++i) {
        if (id[i] < 0x21 || id[i] > 0x7E)
            return false;
        target[i] = static_cast<char>(id[i]);
    }
    target[kIdLength] = '\0';
    return true;
}

// Read as signed: 0xE0110004 becomes negative and fails, while 0x20110001 stays positive.
bool Failed(ORSA_STATUS status)
{
    return static_cast<int32_t>(status) < 0;
}

// A request of `kind` that carries one identifier record field and whose answer holds nothing but its status.
ORSA_STATUS SendIdentifier(wire::Operation kind, wire::Field field, const char* id, std::size_t capacity)
{
    // A malformed identifier is refused before any connection is made; only the status of the
    // answer is used.
    std::wstring text = IdOf(id, capacity);
    if (text.empty())
        return kBadArgument;
    Message request(kind);
    request.PutText(field, text);
    Message answer;
    return ServiceConnection::Instance().Call(request, answer);
}

} // namespace

ORSA_EXPORT ORSA_STATUS ORSA_CLI_GetClientPath(wchar_t* buffer, uint32_t capacity)
{
    Dl_info info{};
    // dladdr on this function's own address reports the file of the shared object that holds it.
    if (!buffer || dladdr(reinterpret_cast<void*>(&ORSA_CLI_GetClientPath), &info) == 0 || !info.dli_fname)
        return kBadArgument;
    std::wstring path = peers::unitext::Utf8ToWide(info.dli_fname);
    // capacity counts wide characters including the terminator: a 20-character path needs 21.
    if (path.size() + 1 > capacity)
        return kBufferTooShort;
    std::wmemcpy(buffer, path.c_str(), path.size() + 1);
    return kSuccess;
}

ORSA_EXPORT ORSA_STATUS ORSA_CLI_InitWithPrepare(ORSA_CLI_UNIQUE_TEXT_CALLBACK uniqueText, ORSA_CLI_ENCRYPT_CALLBACK,
                                                 void*, uint32_t)
{
    // Only the text callback is required and the other arguments go unused; the connection is made
    // by the first request, not here.
    if (!uniqueText)
        return kBadArgument;
    std::lock_guard lock(g_usersLock);
    ++g_users;
    g_ready = true;
    return kReady;
}

ORSA_EXPORT ORSA_STATUS ORSA_CLI_GenerateTrackingID(char* buffer, uint32_t capacity)
{
    if (!buffer)
        return kBadArgument;
    if (capacity < kIdLength + 1)
        return kBufferTooShort;
    std::string id = RandomId();
    std::memcpy(buffer, id.c_str(), id.size() + 1);
    return kSuccess;
}

ORSA_EXPORT ORSA_STATUS ORSA_CLI_DestroyTrackingID(const char* trackingId)
{
    // Tracking identifiers are plain text in the caller's buffer, so there is nothing to release.
    return trackingId ? kSuccess : kBadArgument;
}

ORSA_EXPORT ORSA_STATUS ORSA_CLI_RegisterProductInfo(const ORSA_CLI_PRODUCT_INFO* product,
                                                     ORSA_CLI_REGISTRATION* registration)
{
    // Each request to the service except Ping checks readiness before its arguments, so before
    // InitWithPrepare, or after the last UnInit, every such call gives kNotReady.
    if (!g_ready)
        return kNotReady;
    if (!product || !registration)
        return kBadArgument;
    std::size_t length = 0;
    // The name is read up to its first NUL but never past 128 UTF-16 units, so an unterminated
    // name is cut there.
    while (length < 128 && product->szProductName[length] != u'\0')
        ++length;
    Message request(wire::kRegister);
    request.PutText(wire::kFieldProductName,
                    peers::unitext::Utf16ToWide(std::u16string_view(product->szProductName, length)));
    request.PutUInt(wire::kFieldProductId, product->uiProductID);
    Message answer;
    ORSA_STATUS status = ServiceConnection::Instance().Call(request, answer);
    // A failing status is passed on as it is; a passing one still needs a well-formed registration
    // identifier in the answer, or the call gives kBadAnswer.
    if (Failed(status))
        return status;
    if (!CopyId(answer.Text(wire::kFieldRegistrationId), registration->szRegistrationID))
        return kBadAnswer;
    return status;
}

ORSA_EXPORT ORSA_STATUS ORSA_CLI_ProductLogOff(const ORSA_CLI_REGISTRATION* registration)
{
    if (!g_ready)
        return kNotReady;
    if (!registration)
        return kBadArgument;
    return SendIdentifier(wire::kLogOff, wire::kFieldRegistrationId, registration->szRegistrationID,
                          sizeof registration->szRegistrationID);
}

ORSA_EXPORT ORSA_STATUS ORSA_CLI_CreateContext(const ORSA_CLI_REGISTRATION* registration,
                                               ORSA_CLI_CONTEXT_RECORD* context)
{
    if (!g_ready)
        return kNotReady;
    if (!registration || !context)
        return kBadArgument;
    std::wstring id = IdOf(registration->szRegistrationID, sizeof registration->szRegistrationID);
    if (id.empty())
        return kBadArgument;
    Message request(wire::kCreateContext);
    request.PutText(wire::kFieldRegistrationId, id);
    Message answer;
    ORSA_STATUS status = ServiceConnection::Instance().Call(request, answer);
    if (Failed(status))
        return status;
    // The record is zeroed first, so fields this call does not fill stay zero, also when the call
    // ends with kBadAnswer.
    std::memset(context, 0, sizeof *context);
    if (!CopyId(answer.Text(wire::kFieldContextId), context->szContextID) ||
        !CopyId(answer.Text(wire::kFieldSessionId), context->szSessionID))
        return kBadAnswer;
    return status;
}

ORSA_EXPORT ORSA_STATUS ORSA_CLI_DestroyContext(const ORSA_CLI_CONTEXT_RECORD* context)
{
    if (!g_ready)
        return kNotReady;
    if (!context)
        return kBadArgument;
    return SendIdentifier(wire::kDestroyContext, wire::kFieldContextId, context->szContextID,
                          sizeof context->szContextID);
}

ORSA_EXPORT ORSA_STATUS ORSA_CLI_ExecuteCommand(const ORSA_CLI_COMMAND* command, void*, ORSA_CLI_RESULT* result)
{
    if (!g_ready)
        return kNotReady;
    if (!command || !result)
        return kBadArgument;
    const auto* context = reinterpret_cast<const ORSA_CLI_CONTEXT_RECORD*>(command->context);
    uint32_t envelopeName = 0;
    // The envelope's name travels in kFieldEnvelopeName beside its data; the answer is read back
    // the same way, with its envelope taken from under the name the answer gives.
    if (ORSA_Msg_GetNameID(command->hEnvelope, &envelopeName) != kSuccess)
        return kBadArgument;
    Message request(wire::kExecute);
    request.PutText(wire::kFieldContextId, IdOf(context->szContextID, sizeof context->szContextID));
    request.PutUInt(wire::kFieldCommand, command->uiCommand);
    request.PutText(wire::kFieldTrackingId,
                    std::wstring(command->szTrackingID,
                                 command->szTrackingID + strnlen(command->szTrackingID, sizeof command->szTrackingID)));
    request.PutUInt(wire::kFieldEnvelopeName, envelopeName);
    if (ORSA_Msg_PutData(request.Get(), command->hEnvelope) != kSuccess)
        return kBadArgument;
    Message answer;
    ORSA_STATUS status = ServiceConnection::Instance().Call(request, answer);
    if (Failed(status))
        return status;
    uint32_t answerName = answer.UInt(wire::kFieldEnvelopeName);
    if (ORSA_Msg_GetDataAt(answer.Get(), answerName, 0, &result->hAnswer) != kSuccess)
        return kBadAnswer;
    return status;
}

ORSA_EXPORT ORSA_STATUS ORSA_CLI_DestroyDataHandle(ORSA_DATA_HANDLE* handle)
{
    return ORSA_Msg_DestroyDataHandle(handle);
}

ORSA_EXPORT ORSA_STATUS ORSA_CLI_ClientWaitEnding(const char* trackingId)
{
    // Every call is synchronous, so nothing of this client is still under way here.
    return trackingId ? kSuccess : kBadArgument;
}

ORSA_EXPORT ORSA_STATUS ORSA_CLI_UnInit(void)
{
    std::lock_guard lock(g_usersLock);
    // The g_users > 0 test keeps an unmatched call from wrapping the count. With two users, the
    // first call only lowers the count to 1; the second clears g_ready and closes the connection.
    if (g_users > 0 && --g_users == 0) {
        g_ready = false;
        ServiceConnection::Instance().Close();
    }
    return kNotInitialised;
}

// Not part of the platform's interface: a request that goes through the service and back doing nothing, for
// measuring the transport.
ORSA_EXPORT ORSA_STATUS ORSA_CLI_Ping(void)
{
    // There is no readiness check, so this works, and connects, without InitWithPrepare.
    Message request(wire::kPing);
    Message answer;
    return ServiceConnection::Instance().Call(request, answer);
}
