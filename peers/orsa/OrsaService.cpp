#include "OrsaService.h"

#include "ServiceLog.h"

#include "orsawire/LocalSocket.h"
#include "os/kernel/Handle.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Synch.h"
#include "os/services/WinSvc.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace orsa {

namespace wire = peers::orsawire;

namespace {

constexpr std::uint32_t kSuccess = 0x20FF0000u;
constexpr std::uint32_t kBadArgument = 0xE0FF0007u;
constexpr std::uint32_t kNotRegistered = 0xE012003Du;
constexpr std::uint32_t kInvalidContext = 0xE0110005u;
constexpr std::uint32_t kCommandMail = 0x2051;

constexpr const wchar_t* kServiceName = L"orsa";
constexpr const wchar_t* kReadyEvent = L"Global\\EVENT_ID_CORVANE_OCLI_AUTO_START_ORSA_SUCCESS";

void Report(SERVICE_STATUS_HANDLE handle, DWORD state)
{
    if (!handle)
        return;
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    (void)SetServiceStatus(handle, &status);
}

} // namespace

OrsaService::~OrsaService()
{
    for (Client& client : m_clients)
        close(client.fd);
    if (m_listener >= 0)
        close(m_listener);
}

int OrsaService::Run(int stopFd)
{
    // Under the service manager the service reports its states; run by hand it has no manager to tell.
    SERVICE_STATUS_HANDLE status = RegisterServiceCtrlHandlerW(kServiceName, nullptr);
    Report(status, SERVICE_START_PENDING);

    std::filesystem::path path = wire::SocketPath();
    m_listener = wire::Listen(path);
    if (m_listener < 0) {
        ORSA_SVC_LOG(6, L"cannot listen [path=" + path.wstring() + L"][errno=" + std::to_wstring(errno) + L"]");
        Report(status, SERVICE_STOPPED);
        return 1;
    }
    ORSA_SVC_LOG(2, L"listening [path=" + path.wstring() + L"][pid=" + std::to_wstring(getpid()) + L"]");
    Report(status, SERVICE_RUNNING);

    HANDLE ready = nullptr;
    if (m_options.announceReady) {
        ready = CreateEventW(nullptr, TRUE, FALSE, kReadyEvent);
        if (!ready || !SetEvent(ready))
            ORSA_SVC_LOG(5, L"cannot set the ready event [GetLastError=" + std::to_wstring(GetLastError()) + L"]");
        else
            ORSA_SVC_LOG(2, L"ready to serve");
    }

    bool stopping = false;
    while (!stopping) {
        std::vector<pollfd> entries;
        entries.push_back({stopFd, POLLIN, 0});
        entries.push_back({m_listener, POLLIN, 0});
        for (const Client& client : m_clients)
            entries.push_back({client.fd, POLLIN, 0});
        if (poll(entries.data(), entries.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            ORSA_SVC_LOG(6, L"poll failed [errno=" + std::to_wstring(errno) + L"]");
            break;
        }
        if (entries[0].revents)
            stopping = true;
        auto client = m_clients.begin();
        for (std::size_t i = 2; i < entries.size(); ++i) {
            if (entries[i].revents && !Serve(*client)) {
                close(client->fd);
                client = m_clients.erase(client);
                continue;
            }
            ++client;
        }
        if (entries[1].revents & POLLIN)
            Accept();
    }

    ORSA_SVC_LOG(2, L"stopping [clients=" + std::to_wstring(m_clients.size()) + L"]");
    Report(status, SERVICE_STOP_PENDING);
    unlink(path.c_str());
    if (ready)
        CloseHandle(ready);
    return 0;
}

void OrsaService::Accept()
{
    int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return;
    long uid = wire::PeerUid(fd);
    if (uid != static_cast<long>(geteuid())) {
        ORSA_SVC_LOG(5, L"refused a client of another user [uid=" + std::to_wstring(uid) + L"]");
        close(fd);
        return;
    }
    m_clients.push_back(Client{fd, RequestDecoder()});
}

bool OrsaService::Serve(Client& client)
{
    std::uint8_t buffer[16384];
    ssize_t received = recv(client.fd, buffer, sizeof buffer, 0);
    if (received < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        return true;
    if (received <= 0)
        return false;
    client.decoder.Append(buffer, static_cast<std::size_t>(received));
    while (std::optional<Request> request = client.decoder.Next()) {
        wire::Message answer = Answer(*request);
        std::vector<std::uint8_t> frame = wire::Frame(answer.Get());
        if (frame.empty() || wire::SendAll(client.fd, frame.data(), frame.size()) != 0)
            return false;
    }
    if (client.decoder.Failed()) {
        ORSA_SVC_LOG(5, L"dropped a client that sent what is not a request");
        return false;
    }
    return true;
}

wire::Message OrsaService::Answer(Request& request)
{
    wire::Message answer(request.operation | wire::kAnswerBit);
    std::uint32_t status = kSuccess;
    switch (request.operation) {
    case wire::kRegister: {
        std::wstring id = m_products.Register(request.productName, request.productId);
        answer.PutText(wire::kFieldRegistrationId, id);
        ORSA_SVC_LOG(2, L"RegisterProductInfo [product=" + request.productName + L"][id=" +
                            std::to_wstring(request.productId) + L"][registrations=" +
                            std::to_wstring(m_products.Registrations()) + L"]");
        break;
    }
    case wire::kLogOff:
        status = m_products.LogOff(request.registrationId) ? kSuccess : kBadArgument;
        ORSA_SVC_LOG(2, L"ProductLogOff [status=" + std::to_wstring(status) + L"][registrations=" +
                            std::to_wstring(m_products.Registrations()) + L"]");
        break;
    case wire::kCreateContext: {
        auto context = m_products.CreateContext(request.registrationId);
        if (!context) {
            status = kNotRegistered;
            break;
        }
        answer.PutText(wire::kFieldContextId, context->first);
        answer.PutText(wire::kFieldSessionId, context->second);
        ORSA_SVC_LOG(2, L"CreateContext");
        break;
    }
    case wire::kDestroyContext:
        status = m_products.DestroyContext(request.contextId) ? kSuccess : kInvalidContext;
        ORSA_SVC_LOG(2, L"DestroyContext [status=" + std::to_wstring(status) + L"]");
        break;
    case wire::kExecute: {
        std::optional<std::wstring> product = m_products.ProductOf(request.contextId);
        ORSA_SVC_LOG(2, L"ExecuteCommand [command=" + std::to_wstring(request.command) + L"][tracking=" +
                            request.trackingId + L"][registered=" + (product ? L"1" : L"0") + L"]");
        if (m_options.answerDelayMs > 0)
            usleep(m_options.answerDelayMs * 1000u);
        if (!product) {
            status = kNotRegistered;
            break;
        }
        if (request.command != kCommandMail) {
            status = 0xE0FF000Du;
            break;
        }
        wire::Message answerEnvelope;
        status = m_plugin.Handle(request.envelope, answerEnvelope);
        answer.PutUInt(wire::kFieldEnvelopeName, ExclusionPlugin::kEnvelopeName);
        ORSA_Msg_PutData(answer.Get(), answerEnvelope.Get());
        // The mail result travels in the answer envelope; the command itself went through.
        status = kSuccess;
        break;
    }
    case wire::kPing:
        break;
    default:
        status = kBadArgument;
        break;
    }
    answer.PutUInt(wire::kFieldStatus, status);
    return answer;
}

} // namespace orsa
