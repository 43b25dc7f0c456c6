/*
 * Runs the service's single-threaded poll loop. Run opens the listening socket, reports its states
 * to the service manager, and then on each pass polls the stop descriptor, the listener, the
 * descriptors of watched callers and every client connection. A ready client goes through Read or
 * Flush and then Serve, which turns each complete request into an Answer frame. Answer dispatches
 * on the operation to ProductTable and, for command mail, to ExclusionPlugin. After the clients,
 * each pass applies the shared input cap, forgets processes that ended, drops timed-out clients
 * and accepts new ones last, so a new connection is first polled on the next pass.
 * m_connectionsOfUser must follow m_clients, so every removal goes through Drop.
 */
#include "OrsaService.h"

#include "ServiceLog.h"
#include "ServiceSocket.h"
#include "UniText.h"

#include "os/kernel/Handle.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Synch.h"
#include "os/services/WinSvc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <vector>

namespace orsa {

namespace wire = peers::orsawire;

namespace {

// Status words put in each answer's status field; kSuccess is also the status Answer starts from.
constexpr std::uint32_t kSuccess = 0x20FF0000u;
constexpr std::uint32_t kBadArgument = 0xE0FF0007u;
constexpr std::uint32_t kNotRegistered = 0xE012003Du;
constexpr std::uint32_t kInvalidContext = 0xE0110005u;
constexpr std::uint32_t kAccessDenied = 0xE0F00005u; // ERROR_ACCESS_DENIED
constexpr std::uint32_t kTooMany = 0xE0F00718u;      // ERROR_NOT_ENOUGH_QUOTA
constexpr std::uint32_t kCommandMail = 0x2051;

constexpr const wchar_t* kServiceName = L"orsa";
constexpr const wchar_t* kReadyEvent = L"Global\\EVENT_ID_CORVANE_OCLI_AUTO_START_ORSA_SUCCESS";

// Connections accepted in one pass, so that a flood of them never starves the clients already served.
constexpr int kAcceptsPerPass = 16;
// How long accepting pauses when no descriptor can be freed to turn a connection away.
constexpr std::chrono::milliseconds kAcceptPause{100};

// Tells the service manager the new state. A null handle, as when run by hand, makes this a no-op.
// Only the type and state are filled; every other status field is left zero.
void Report(SERVICE_STATUS_HANDLE handle, DWORD state)
{
    if (!handle)
        return;
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    (void)SetServiceStatus(handle, &status);
}

// Log suffix naming the caller's pid: pid 42 gives "[pid=42]".
std::wstring Pid(const Caller& caller)
{
    return L"[pid=" + std::to_wstring(caller.pid) + L"]";
}

} // namespace

// Counts every call, logged or not. It answers true on the first call (while last is still the
// default) or once a full second has passed since the last true. Calls at 0 s, 0.4 s and 1.1 s
// give true, false, true, with count 3 when the third is logged, so the logged count is the
// running total of refusals.
bool OrsaService::Throttle::Due(Clock::time_point now)
{
    ++count;
    if (last != Clock::time_point{} && now - last < std::chrono::seconds(1))
        return false;
    last = now;
    return true;
}

// m_reserve holds one spare descriptor on /dev/null so that a connection can still be accepted and
// closed when the process has no descriptors left.
OrsaService::OrsaService(Options options)
    : m_options(options), m_idleTimeout(options.idleTimeoutMs), m_ioTimeout(options.ioTimeoutMs),
      m_reserve(open("/dev/null", O_RDONLY | O_CLOEXEC))
{
}

OrsaService::~OrsaService() = default;

int OrsaService::Run(int stopFd)
{
    // Under the service manager the service reports its states; run by hand it has no manager to tell.
    SERVICE_STATUS_HANDLE status = RegisterServiceCtrlHandlerW(kServiceName, nullptr);
    Report(status, SERVICE_START_PENDING);

    std::filesystem::path path = wire::SocketPath();
    ServiceSocket socket;
    // Every outcome but Listening returns at once, each after reporting SERVICE_STOPPED, with exit
    // code 3 only for another instance.
    switch (socket.Open(path)) {
    case ServiceSocket::Outcome::Listening:
        break;
    case ServiceSocket::Outcome::AnotherInstance:
        ORSA_SVC_LOG(5, L"another instance already serves; this one does not start [path=" + path.wstring() + L"]");
        std::fprintf(stderr, "orsa: another instance already serves on %s; this one does not start\n", path.c_str());
        Report(status, SERVICE_STOPPED);
        return 3;
    case ServiceSocket::Outcome::UnsafeFolder:
        ORSA_SVC_LOG(6, L"the socket folder is a symbolic link or another user's [path=" +
                            path.parent_path().wstring() + L"]");
        std::fprintf(stderr, "orsa: the socket folder %s is a symbolic link or another user's; not serving there\n",
                     path.parent_path().c_str());
        Report(status, SERVICE_STOPPED);
        return 1;
    case ServiceSocket::Outcome::Failed:
        ORSA_SVC_LOG(6, L"cannot listen [path=" + path.wstring() + L"][errno=" + std::to_wstring(errno) + L"]");
        std::fprintf(stderr, "orsa: cannot listen on %s (errno %d)\n", path.c_str(), errno);
        Report(status, SERVICE_STOPPED);
        return 1;
    }
    m_listener = socket.Listener();
    ORSA_SVC_LOG(2, L"listening [path=" + path.wstring() + L"][pid=" + std::to_wstring(getpid()) + L"]");
    Report(status, SERVICE_RUNNING);

    // The event is created manual-reset and set once; it stays open for the whole run and is
    // closed only after the loop.
    HANDLE ready = nullptr;
    if (m_options.announceReady) {
        ready = CreateEventW(nullptr, TRUE, FALSE, kReadyEvent);
        if (!ready || !SetEvent(ready))
            ORSA_SVC_LOG(5, L"cannot set the ready event [GetLastError=" + std::to_wstring(GetLastError()) + L"]");
        else
            ORSA_SVC_LOG(2, L"ready to serve");
    }

    bool stopping = false;
    // acceptFrom stays at the clock's epoch until descriptors run out, so at first the listener is
    // always watched.
    Clock::time_point acceptFrom{};
    std::vector<pollfd> entries;
    while (!stopping) {
        Clock::time_point now = Clock::now();
        entries.clear();
        entries.push_back({stopFd, POLLIN, 0});
        // poll ignores a negative descriptor, so during an accept pause the listener cannot wake
        // the loop.
        entries.push_back({now >= acceptFrom ? m_listener : -1, POLLIN, 0});
        // Entries are laid out as stop, listener, watched callers, then clients in m_clients
        // order. The index ranges recorded here are what the handling below relies on, so no
        // client may be added or removed between building the list and walking it.
        std::size_t firstWatched = entries.size();
        for (int fd : m_callers.Descriptors())
            entries.push_back({fd, POLLIN, 0});
        std::size_t firstClient = entries.size();
        for (const ClientConnection& client : m_clients)
            entries.push_back({client.Fd(), client.Events(), 0});
        // The wait ends at the earliest client deadline, or sooner when an accept pause ends
        // first. The pause is rounded up so the loop does not wake just before it expires.
        int timeout = PollTimeoutMs(now);
        if (now < acceptFrom)
            timeout = std::min<int>(timeout, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(
                                                                  acceptFrom - now).count()));
        // EINTR only restarts the pass. Any other poll failure leaves the loop, and the run then
        // ends through the normal stop path with exit code 0.
        if (poll(entries.data(), entries.size(), timeout) < 0) {
            if (errno == EINTR)
                continue;
            ORSA_SVC_LOG(6, L"poll failed [errno=" + std::to_wstring(errno) + L"]");
            break;
        }
        now = Clock::now();
        // A stop still lets this pass finish serving the clients that are ready before the loop
        // ends.
        if (entries[0].revents)
            stopping = true;
        // client advances in step with i, because both follow m_clients order. Drop returns the
        // next element, so a dropped client keeps the two aligned.
        auto client = m_clients.begin();
        for (std::size_t i = firstClient; i < entries.size(); ++i) {
            short events = entries[i].revents;
            bool keep = true;
            // Errors drop the client at once. POLLOUT wins over input in one pass: pending input
            // stays readable and, since poll is level-triggered, wakes the next pass. After a
            // flush Serve runs again, because requests held back while answers were queued can now
            // be answered.
            if (events & (POLLERR | POLLNVAL))
                keep = false;
            else if (events & POLLOUT)
                keep = client->Flush(now) && Serve(*client, now);
            else if (events & (POLLIN | POLLHUP))
                keep = client->Read(now) == ClientConnection::Io::Open && Serve(*client, now);
            client = keep ? std::next(client) : Drop(client);
        }
        // Runs after the reads so the cap covers input just received; clients accepted below are
        // not counted until the next pass.
        DropLargestInput();
        // Readiness on any watched caller descriptor means some process may have ended;
        // ForgetEnded then asks m_callers which ones.
        if (std::any_of(entries.begin() + static_cast<std::ptrdiff_t>(firstWatched),
                        entries.begin() + static_cast<std::ptrdiff_t>(firstClient),
                        [](const pollfd& entry) { return entry.revents != 0; }))
            ForgetEnded();
        DropTimedOut(now);
        // If Accept could not reopen the reserve, accepting stops for kAcceptPause. Otherwise a
        // listener with waiting connections would wake every poll with no descriptor free to turn
        // them away.
        if (entries[1].revents & POLLIN) {
            Accept(now);
            if (!m_reserve.Valid())
                acceptFrom = now + kAcceptPause;
        }
    }

    // Open clients are closed here, before the exit code is returned.
    ORSA_SVC_LOG(2, L"stopping [clients=" + std::to_wstring(m_clients.size()) + L"]");
    Report(status, SERVICE_STOP_PENDING);
    m_clients.clear();
    m_listener = -1;
    if (ready)
        CloseHandle(ready);
    return 0;
}

int OrsaService::PollTimeoutMs(Clock::time_point now) const
{
    // Even with no clients the loop wakes at least every 60 seconds.
    Clock::time_point next = now + std::chrono::seconds(60);
    for (const ClientConnection& client : m_clients)
        next = std::min(next, client.Deadline(m_idleTimeout, m_ioTimeout));
    // A deadline already passed gives 0, so poll returns at once and DropTimedOut handles it.
    // Otherwise the wait is rounded up: 0.3 ms left waits 1 ms instead of spinning at 0.
    if (next <= now)
        return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
}

void OrsaService::Accept(Clock::time_point now)
{
    // At most kAcceptsPerPass connections are taken per pass, refused ones included. Any failed
    // accept4 ends the pass, including the one that finds the backlog empty.
    for (int accepted = 0; accepted < kAcceptsPerPass; ++accepted) {
        os::kernel::UniqueFd fd(accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!fd.Valid()) {
            if (errno == EMFILE || errno == ENFILE)
                AcceptWithoutDescriptors(now);
            return;
        }
        // Only peers whose credentials can be read and whose uid equals the service's effective
        // uid are kept; an unreadable caller is logged with uid -1.
        std::optional<Caller> caller = Caller::Of(fd.Get());
        if (!caller || caller->uid != static_cast<long>(geteuid())) {
            ORSA_SVC_LOG(5, L"refused a client of another user [uid=" + std::to_wstring(caller ? caller->uid : -1) +
                                L"]");
            continue;
        }
        // operator[] creates a zero count on a user's first connection, and Drop erases it again
        // at zero, so the map holds only users with live connections.
        std::size_t& connections = m_connectionsOfUser[caller->uid];
        if (connections >= kMaxConnectionsPerUser) {
            if (m_tooManyLog.Due(now))
                ORSA_SVC_LOG(3, L"refused a connection: too many connections of one user [uid=" +
                                    std::to_wstring(caller->uid) + L"][connections=" + std::to_wstring(connections) +
                                    L"][refused=" + std::to_wstring(m_tooManyLog.count) + L"]");
            // A refused connection still counts toward kAcceptsPerPass.
            continue;
        }
        ++connections;
        m_clients.emplace_back(std::move(fd), *caller, now);
    }
}

void OrsaService::AcceptWithoutDescriptors(Clock::time_point now)
{
    // The waiting connection is taken with the descriptor kept for this and closed at once: its client learns
    // that it was refused, and the listener stops being readable instead of waking the loop for ever.
    m_reserve.Reset();
    int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0)
        close(fd);
    // The spare is reopened at once. If that fails, m_reserve stays invalid, which Run takes as
    // the cue to pause accepting.
    m_reserve.Reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (m_noDescriptorLog.Due(now))
        ORSA_SVC_LOG(5, L"refused a connection: no descriptor left [refused=" +
                            std::to_wstring(m_noDescriptorLog.count) + L"]");
}

bool OrsaService::Serve(ClientConnection& client, Clock::time_point now)
{
    // Answers every complete request the decoder holds, in order. An empty frame or a refused
    // Queue drops the client, and any later requests go unanswered.
    while (std::optional<Request> request = client.NextRequest()) {
        wire::Message answer = Answer(*request, client.Who());
        std::vector<std::uint8_t> frame = wire::Frame(answer.Get());
        if (frame.empty() || !client.Queue(std::move(frame), now))
            return false;
    }
    // Garbled is tested only once the loop has drained NextRequest.
    if (client.Garbled()) {
        ORSA_SVC_LOG(5, L"dropped a client that sent what is not a request " + Pid(client.Who()));
        return false;
    }
    return true;
}

// Every removal from m_clients goes through here so the per-user count falls with it. Like
// list::erase, it returns the element after the erased one.
OrsaService::Clients::iterator OrsaService::Drop(Clients::iterator client)
{
    auto count = m_connectionsOfUser.find(client->Who().uid);
    if (count != m_connectionsOfUser.end() && --count->second == 0)
        m_connectionsOfUser.erase(count);
    return m_clients.erase(client);
}

// Each connection's deadline combines the two timeouts. The log tells which case expired by
// checking queued output first, then unfinished input.
void OrsaService::DropTimedOut(Clock::time_point now)
{
    for (auto client = m_clients.begin(); client != m_clients.end();) {
        if (now < client->Deadline(m_idleTimeout, m_ioTimeout)) {
            ++client;
            continue;
        }
        if (client->QueuedOutput() > 0)
            ORSA_SVC_LOG(3, L"dropped a client that does not take its answers " + Pid(client->Who()) + L"[queued=" +
                                std::to_wstring(client->QueuedOutput()) + L"]");
        else if (client->PendingInput() > 0)
            ORSA_SVC_LOG(3, L"dropped a client that left a request unfinished " + Pid(client->Who()) + L"[bytes=" +
                                std::to_wstring(client->PendingInput()) + L"]");
        else
            ORSA_SVC_LOG(2, L"closed an idle connection " + Pid(client->Who()));
        client = Drop(client);
    }
}

// Sums every connection's unfinished input and, while the sum is above kMaxPendingInput, drops the
// connection holding the most. With 10, 5 and 3 MiB pending (18 MiB over a 16 MiB cap), only the
// 10 MiB one goes, leaving 8 MiB.
void OrsaService::DropLargestInput()
{
    std::size_t total = 0;
    for (const ClientConnection& client : m_clients)
        total += client.PendingInput();
    while (total > kMaxPendingInput) {
        auto largest = std::max_element(m_clients.begin(), m_clients.end(),
                                        [](const ClientConnection& a, const ClientConnection& b) {
                                            return a.PendingInput() < b.PendingInput();
                                        });
        ORSA_SVC_LOG(3, L"dropped the client holding most of the unfinished requests " + Pid(largest->Who()) +
                            L"[bytes=" + std::to_wstring(largest->PendingInput()) + L"]");
        // total is reduced before Drop because largest is no longer valid afterwards.
        total -= largest->PendingInput();
        Drop(largest);
    }
}

void OrsaService::ForgetEnded()
{
    // Each ended process loses both its registrations and its exclusion; the log shows how many of
    // each went.
    for (const Caller& ended : m_callers.Ended()) {
        std::size_t registrations = m_products.ForgetProcess(ended);
        bool excluded = m_plugin.ForgetProcess(ended);
        ORSA_SVC_LOG(2, L"process ended: what it left is dropped " + Pid(ended) + L"[registrations=" +
                            std::to_wstring(registrations) + L"][exclusion=" + (excluded ? L"1" : L"0") + L"]");
    }
}

wire::Message OrsaService::Answer(Request& request, const Caller& caller)
{
    // The answer carries the request's operation with kAnswerBit set. Its status is added last,
    // after either the switch or the catch.
    wire::Message answer(request.operation | wire::kAnswerBit);
    std::uint32_t status = kSuccess;
    try {
        switch (request.operation) {
        case wire::kRegister: {
            // The caller must be watched before anything is stored for it. A false Watch is
            // answered with kAccessDenied and nothing is registered.
            if (!m_callers.Watch(caller)) {
                status = kAccessDenied;
                ORSA_SVC_LOG(5, L"refused a registration of a process that has ended " + Pid(caller));
                break;
            }
            std::optional<std::wstring> id = m_products.Register(request.productName, request.productId, caller);
            if (!id) {
                status = kTooMany;
                ORSA_SVC_LOG(3, L"refused a registration: the process holds too many " + Pid(caller));
                break;
            }
            answer.PutText(wire::kFieldRegistrationId, *id);
            ORSA_SVC_LOG(2, L"RegisterProductInfo [product=" + request.productName + L"][id=" +
                                std::to_wstring(request.productId) + L"]" + Pid(caller) + L"[registrations=" +
                                std::to_wstring(m_products.Registrations()) + L"]");
            break;
        }
        case wire::kLogOff:
            // LogOff fails both for an unknown identifier and for one another process owns; both
            // give kBadArgument.
            status = m_products.LogOff(request.registrationId, caller) ? kSuccess : kBadArgument;
            ORSA_SVC_LOG(2, L"ProductLogOff [status=" + std::to_wstring(status) + L"][registrations=" +
                                std::to_wstring(m_products.Registrations()) + L"]");
            break;
        case wire::kCreateContext: {
            std::pair<std::wstring, std::wstring> context;
            ProductTable::Outcome outcome = m_products.CreateContext(request.registrationId, caller, context);
            if (outcome != ProductTable::Outcome::Done) {
                // An unknown or foreign registration gives kNotRegistered; one already at its
                // context limit gives kTooMany.
                status = outcome == ProductTable::Outcome::TooMany ? kTooMany : kNotRegistered;
                break;
            }
            answer.PutText(wire::kFieldContextId, context.first);
            answer.PutText(wire::kFieldSessionId, context.second);
            ORSA_SVC_LOG(2, L"CreateContext");
            break;
        }
        case wire::kDestroyContext:
            status = m_products.DestroyContext(request.contextId, caller) ? kSuccess : kInvalidContext;
            ORSA_SVC_LOG(2, L"DestroyContext [status=" + std::to_wstring(status) + L"]");
            break;
        case wire::kExecute: {
            std::optional<std::wstring> product = m_products.ProductOf(request.contextId, caller);
            ORSA_SVC_LOG(2, L"ExecuteCommand [command=" + std::to_wstring(request.command) + L"][tracking=" +
                                request.trackingId + L"][registered=" + (product ? L"1" : L"0") + L"]");
            // The delay applies to every execute request, before the registration and command
            // checks.
            if (m_options.answerDelayMs > 0)
                usleep(m_options.answerDelayMs * 1000u);
            if (!product) {
                status = kNotRegistered;
                break;
            }
            // Only the mail command is served; any other command gets its own failure status and
            // never reaches the plugin.
            if (request.command != kCommandMail) {
                status = 0xE0FF000Du;
                break;
            }
            wire::Message answerEnvelope;
            (void)m_plugin.Handle(request.envelope, caller, answerEnvelope);
            answer.PutUInt(wire::kFieldEnvelopeName, ExclusionPlugin::kEnvelopeName);
            ORSA_Msg_PutData(answer.Get(), answerEnvelope.Get());
            // The mail result travels in the answer envelope; the command itself went through.
            break;
        }
        case wire::kPing:
            break;
        default:
            status = kBadArgument;
            break;
        }
    } catch (const std::exception& failure) {
        // Whatever one request does wrong ends that request, never the service.
        ORSA_SVC_LOG(6, L"a request failed [operation=" + std::to_wstring(request.operation) + L"][what=" +
                            peers::unitext::Utf8ToWide(failure.what()) + L"]");
        // The answer is rebuilt so that fields added before the failure are not sent; only the
        // operation and kBadArgument go back.
        answer = wire::Message(request.operation | wire::kAnswerBit);
        status = kBadArgument;
    }
    answer.PutUInt(wire::kFieldStatus, status);
    return answer;
}

} // namespace orsa
