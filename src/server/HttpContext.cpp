#include "server/HttpContext.h"

#include "os/winsock/Poller.h"
#include "os/winsock/WinsockError.h"
#include "server/HttpConnection.h"
#include "server/HttpTime.h"
#include "server/RequestPath.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace server {

namespace {

// A large body leaves from the polling thread a piece at a time as the client takes it. Were the whole body
// queued at once, the client's acknowledgements would move the rest on, and over loopback that work would be
// done on the client's processor, slowing the client down.
constexpr std::size_t kUnsentLimit = 128 * 1024;

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

std::vector<std::string> Split(const std::string& list)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        std::string item(Trim(std::string_view(list).substr(start, comma - start)));
        if (!item.empty())
            items.push_back(item);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return items;
}

} // namespace

HttpContext::HttpContext()
{
    os::winsock::Startup();
    m_startTime = std::time(nullptr);
    m_nonce = std::to_string(static_cast<unsigned long>(m_startTime));
    rlimit limit{};
    m_descriptorLimit = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        m_descriptorLimit = static_cast<std::size_t>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
    m_clientLimit = std::max<std::size_t>(
        1, (m_descriptorLimit > kReservedDescriptors ? m_descriptorLimit - kReservedDescriptors : 0) / 2);
}

HttpContext::~HttpContext()
{
    // Connections end first: a CGI program still running is stopped with its connection. Programs whose
    // start was under way are ended once the spawner has finished with them.
    m_connections.clear();
    m_spawner.Stop();
    for (auto& result : m_spawner.TakeResults()) {
        result.child.Kill();
        AdoptChild(std::move(result.child));
    }
    m_listeners.clear();
    m_files.Clear();
    ReapChildren();
}

std::unique_ptr<HttpContext> HttpContext::Create(int argc, char* argv[])
{
    std::unique_ptr<HttpContext> context(new HttpContext());

    // Option pairs come first; an option without its value is a usage error of the whole command.
    int next = 1;
    while (next < argc && argv[next] && argv[next][0] == '-') {
        if (next + 1 >= argc || !argv[next + 1]) {
            std::fputs(HttpOptions::UsageText().c_str(), stderr);
            std::exit(1);
        }
        next += 2;
    }

    if (next < argc && argv[next]) {
        context->LoadConfigFile(argv[next], true);
    } else {
        std::string program = argc > 0 && argv[0] ? argv[0] : "";
        std::size_t slash = program.rfind('/');
        std::string path = slash == std::string::npos ? "panehttp.conf" : program.substr(0, slash + 1) + "panehttp.conf";
        context->LoadConfigFile(path, false);
    }

    for (int i = 1; i < next; i += 2)
        context->StoreOption(argv[i] + 1, argv[i + 1]);

    for (std::size_t i = 0; i < HttpOptions::kCount; ++i) {
        auto option = static_cast<Option>(i);
        if (HttpOptions::Spec(option).hasSetter && !context->RunSetter(option))
            return nullptr;
    }
    return context;
}

bool HttpContext::LoadConfigFile(const std::string& path, bool named)
{
    std::ifstream file(path);
    if (!file) {
        if (named)
            m_log.Error({}, "cannot open config file " + path + ": " + std::strerror(errno));
        return false;
    }
    m_log.Error({}, "Loading config file " + path);
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        // "name value": the value runs up to a "#" or the end of the line.
        std::size_t nameEnd = line.find_first_of(" \t");
        std::size_t valueStart = nameEnd == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", nameEnd);
        std::string value = valueStart == std::string::npos ? std::string() : line.substr(valueStart);
        value = value.substr(0, value.find('#'));
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.pop_back();
        if (nameEnd == 0 || valueStart == std::string::npos || value.empty()) {
            m_log.Error({}, "line " + std::to_string(number) + " in " + path + " is invalid");
            continue;
        }
        StoreOption(line.substr(0, nameEnd), value.c_str());
    }
    return true;
}

bool HttpContext::StoreOption(std::string_view name, const char* value)
{
    auto option = HttpOptions::Find(name);
    if (!option) {
        m_log.Error({}, "no such option: [" + std::string(name) + "]");
        return false;
    }
    if (value)
        m_options.Set(*option, value);
    else
        m_options.Clear(*option);
    return true;
}

int HttpContext::SetOption(std::string_view name, const char* value)
{
    auto option = HttpOptions::Find(name);
    if (!option) {
        m_log.Error({}, "no such option: [" + std::string(name) + "]");
        return 0;
    }
    const char* old = m_options.GetOrNull(*option);
    std::optional<std::string> previous = old ? std::optional<std::string>(old) : std::nullopt;
    // What the cache holds depends on options (the root, MIME types, the interpreter): it starts afresh.
    m_files.Clear();
    StoreOption(name, value);
    if (HttpOptions::Spec(*option).hasSetter && !RunSetter(*option)) {
        if (previous)
            m_options.Set(*option, *previous);
        else
            m_options.Clear(*option);
        return 0;
    }
    return 1;
}

const char* HttpContext::GetOption(std::string_view name) const
{
    auto option = HttpOptions::Find(name);
    return option ? m_options.GetOrNull(*option) : nullptr;
}

bool HttpContext::RunSetter(Option option)
{
    const std::string& value = m_options.Get(option);
    std::string error;
    switch (option) {
    case Option::Ports: return SetPorts(value);
    case Option::Acl: return SetAcl(value);
    case Option::AccessLog:
        if (!m_log.SetAccessFile(value, error)) {
            m_log.Error({}, "cannot open " + value + ": " + error, HttpLog::Severity::Fatal);
            return false;
        }
        return true;
    case Option::ErrorLog:
        if (!m_log.SetErrorFile(value, error)) {
            m_log.Error({}, "cannot open " + value + ": " + error, HttpLog::Severity::Fatal);
            return false;
        }
        return true;
    case Option::SslCert:
        if (!value.empty() && access(value.c_str(), R_OK) != 0) {
            m_log.Error({}, "cannot open " + value + ": " + std::strerror(errno), HttpLog::Severity::Fatal);
            return false;
        }
        return true;
    case Option::CfgUri:
        if (!value.empty() && value.front() != '/') {
            m_log.Error({}, "cfg_uri must start with /: [" + value + "]", HttpLog::Severity::Fatal);
            return false;
        }
        return true;
    case Option::Service:
        if (!value.empty()) {
            m_log.Error({}, "service: system services are not available here", HttpLog::Severity::Fatal);
            return false;
        }
        return true;
    case Option::Systray:
        // There is no console to hide and no tray to show an icon in; both answers are accepted.
        if (value != "yes" && value != "no") {
            m_log.Error({}, "systray: yes or no expected: [" + value + "]", HttpLog::Severity::Fatal);
            return false;
        }
        return true;
    case Option::Threads:
        if (value != "1") {
            m_log.Error({}, "threads: only one worker thread is supported: [" + value + "]", HttpLog::Severity::Fatal);
            return false;
        }
        return true;
    default: return true;
    }
}

bool HttpContext::SetPorts(const std::string& value)
{
    std::vector<os::winsock::Listener> listeners;
    std::vector<std::string> ports;
    for (const std::string& item : Split(value)) {
        std::string number = item;
        if (number.back() == 's') {
            if (m_options.Get(Option::SslCert).empty())
                m_log.Error({}, "cannot add SSL socket, please specify certificate file", HttpLog::Severity::Fatal);
            else
                m_log.Error({}, "cannot add SSL socket: SSL is not supported by this engine", HttpLog::Severity::Fatal);
            return false;
        }
        char* end = nullptr;
        errno = 0;
        long port = std::strtol(number.c_str(), &end, 10);
        if (errno != 0 || *end != '\0' || port < 0 || port > 65535) {
            m_log.Error({}, "cannot open port " + number, HttpLog::Severity::Fatal);
            return false;
        }
        os::winsock::Listener listener;
        DWORD error = listener.Open(static_cast<std::uint16_t>(port));
        if (error != 0) {
            m_log.Error({}, "open_listening_port(" + std::to_string(port) + "): " + os::winsock::SocketErrorText(error),
                        HttpLog::Severity::Fatal);
            m_log.Error({}, "cannot open port " + std::to_string(port), HttpLog::Severity::Fatal);
            return false;
        }
        (void)listener.SetNoDelay();
        (void)listener.SetUnsentLimit(kUnsentLimit);
        ports.push_back(std::to_string(listener.Port()));
        listeners.push_back(std::move(listener));
    }
    m_listeners = std::move(listeners);
    m_listenerPorts = std::move(ports);
    return true;
}

bool HttpContext::SetAcl(const std::string& value)
{
    std::vector<AclRule> rules;
    for (const std::string& item : Split(value)) {
        if (item[0] != '+' && item[0] != '-') {
            m_log.Error({}, "bad acl: [" + item + "]", HttpLog::Severity::Fatal);
            return false;
        }
        unsigned a = 0, b = 0, c = 0, d = 0, bits = 32;
        int n = 0;
        int fields = std::sscanf(item.c_str() + 1, "%u.%u.%u.%u%n/%u%n", &a, &b, &c, &d, &n, &bits, &n);
        if (fields < 4 || a > 255 || b > 255 || c > 255 || d > 255 || bits > 32 ||
            static_cast<std::size_t>(n) != item.size() - 1) {
            m_log.Error({}, "bad acl: [" + item + "]", HttpLog::Severity::Fatal);
            return false;
        }
        std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t(0) << (32 - bits);
        std::uint32_t network = (a << 24 | b << 16 | c << 8 | d) & mask;
        rules.push_back({item[0] == '+', network, mask});
    }
    m_acl = std::move(rules);
    return true;
}

bool HttpContext::Allowed(const std::string& address) const
{
    if (m_acl.empty())
        return true;
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1)
        return false;
    std::uint32_t host = ntohl(parsed.s_addr);
    // A list that starts by allowing denies everyone else; one that starts by denying allows everyone else.
    bool allowed = !m_acl.front().allow;
    for (const auto& rule : m_acl) {
        if ((host & rule.mask) == rule.network)
            allowed = rule.allow;
    }
    return allowed;
}

const std::string& HttpContext::CanonicalRoot()
{
    const std::string& root = m_options.Get(Option::Root);
    if (m_canonicalRoot.empty() || m_canonicalRootOf != root) {
        m_canonicalRoot = RequestPath::Canonical(root);
        m_canonicalRootOf = root;
    }
    return m_canonicalRoot;
}

const os::winsock::FileSource& HttpContext::RootFolder()
{
    const std::string& root = m_options.Get(Option::Root);
    if (!m_rootFolder.Valid() || m_rootFolderOf != root)
        OpenRoot();
    return m_rootFolder;
}

void HttpContext::OpenRoot()
{
    const std::string& root = m_options.Get(Option::Root);
    m_rootFolder.Close();
    m_rootFolderOf = root;
    m_rootIdentity = {};
    if (m_rootFolder.OpenFolder(root) != 0)
        return;
    struct stat info{};
    if (::fstat(m_rootFolder.Fd(), &info) == 0)
        m_rootIdentity = {info.st_dev, info.st_ino};
}

void HttpContext::CheckRoot()
{
    // The folder may have been replaced under its name (a new user interface folder moved into place) or
    // removed: requests are served from whatever the name gives now, never from the folder held open.
    const std::string& root = m_options.Get(Option::Root);
    struct stat info{};
    bool present = ::stat(root.c_str(), &info) == 0;
    std::pair<dev_t, ino_t> identity = present ? std::pair<dev_t, ino_t>{info.st_dev, info.st_ino}
                                               : std::pair<dev_t, ino_t>{};
    if (m_rootFolderOf == root && identity == m_rootIdentity && m_rootFolder.Valid() == present)
        return;
    m_files.Clear();
    m_canonicalRoot.clear();
    OpenRoot();
}

const std::string& HttpContext::DateText()
{
    std::time_t now = std::time(nullptr);
    if (now != m_dateOf) {
        m_dateText = HttpTime::Format(now);
        m_dateOf = now;
    }
    return m_dateText;
}

void HttpContext::AdoptChild(os::kernel::ChildProcess child)
{
    if (!child.Wait(0))
        m_children.push_back(std::move(child));
}

void HttpContext::ReapChildren()
{
    std::erase_if(m_children, [](os::kernel::ChildProcess& child) { return child.Wait(0); });
}

void HttpContext::DeliverSpawned()
{
    for (auto& result : m_spawner.TakeResults()) {
        // Only the connection that handed the start over (and still waits for it) takes the result.
        auto owner = std::find_if(m_connections.begin(), m_connections.end(),
                                  [&](const auto& connection) { return connection->TakeSpawned(result); });
        if (owner == m_connections.end()) {
            // The connection left while its program was being started.
            result.child.Kill();
            AdoptChild(std::move(result.child));
            continue;
        }
        (*owner)->Serve(0, 0);
    }
}

bool HttpContext::RoomFor(const std::string& address, int fd) const
{
    std::size_t held = 0;
    for (const auto& connection : m_connections)
        held += connection->PeerAddress() == address ? 1 : 0;
    if (held >= m_clientLimit)
        return false;
    // Descriptors are handed out lowest first, so every one below `fd` is in use: the last few are kept for
    // clients that have none.
    bool inReserve = static_cast<std::size_t>(fd) + kReservedDescriptors >= m_descriptorLimit;
    return held == 0 || !inReserve;
}

void HttpContext::AcceptPending(os::winsock::Listener& listener, const std::string& port)
{
    // A bounded batch, so that a flood of connections cannot starve the ones already open.
    for (int i = 0; i < 64; ++i) {
        os::winsock::Socket socket;
        os::winsock::Endpoint peer;
        DWORD error = listener.Accept(socket, peer);
        if (error == WSAEWOULDBLOCK)
            return;
        if (error == WSAEMFILE || error == WSAENOBUFS) {
            m_log.Error({}, std::string("accept: ") + os::winsock::SocketErrorText(error));
            m_acceptBlocked = true;
            // Files kept open for later requests give way to the clients waiting now.
            m_files.Clear();
            return;
        }
        if (error != 0)
            continue;
        if (!Allowed(peer.address)) {
            m_log.Error({peer.address, "-"}, peer.address + " is not allowed to connect");
            continue;
        }
        // One client cannot take every descriptor and so shut everyone else out.
        if (!RoomFor(peer.address, socket.Fd())) {
            if (!m_clientRefused)
                m_log.Error({peer.address, "-"}, "too many connections from " + peer.address);
            m_clientRefused = true;
            continue;
        }
        auto connection = std::make_unique<HttpConnection>(*this, std::move(socket), std::move(peer), port);
        // The request usually arrives with the connection; reading it now saves a wait.
        connection->Serve(os::winsock::Poller::kReadable, 0);
        m_connections.push_back(std::move(connection));
    }
}

void HttpContext::CloseIdle(std::time_t now)
{
    for (auto& connection : m_connections) {
        if (connection->IdleLongerThan(now, m_idleLimitSeconds))
            connection->Abort();
    }
}

void HttpContext::Poll(int milliseconds)
{
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    bool served = false;
    os::winsock::Poller poller;
    struct Slots {
        std::size_t client;
        std::size_t cgi;
    };
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<Slots> slots;
    // Listeners that rested for want of descriptors are tried again once per pass.
    m_acceptBlocked = false;
    m_clientRefused = false;

    for (;;) {
        // Ended children are reaped as the loop comes round (at least once per poll call) rather than waking
        // it: a CGI program's end follows the end of its output, which wakes the loop anyway.
        ReapChildren();
        if (m_spawner.HasResults())
            DeliverSpawned();
        poller.Clear();
        slots.clear();
        if (!m_acceptBlocked) {
            for (const auto& listener : m_listeners)
                poller.Add(listener.Fd(), os::winsock::Poller::kReadable);
        }
        std::size_t listenerSlots = poller.Size();
        bool buffered = false;
        for (const auto& connection : m_connections) {
            buffered = buffered || connection->HasBufferedWork();
            Slots slot{kNone, kNone};
            if (short events = connection->ClientEvents())
                slot.client = poller.Add(connection->ClientFd(), events);
            if (short events = connection->HelperEvents())
                slot.cgi = poller.Add(connection->HelperFd(), events);
            slots.push_back(slot);
        }
        // A finished program start wakes the wait only when something waits for it, or when the loop would
        // otherwise sleep long (a connection that left while its program was being started); a busy loop
        // takes the results as it comes round.
        std::size_t workSlots = poller.Size();
        std::size_t spawnSlot = kNone;
        if (m_spawner.Outstanding() > 0 &&
            (!served || std::any_of(m_connections.begin(), m_connections.end(),
                                    [](const auto& connection) { return connection->AwaitsSpawn(); })))
            spawnSlot = poller.Add(m_spawner.ResultFd(), os::winsock::Poller::kReadable);

        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left < 0)
            left = 0;
        if (poller.Size() == 0) {
            if (!served)
                std::this_thread::sleep_for(std::chrono::milliseconds(left));
            return;
        }
        int timeout = served ? static_cast<int>(std::min<long long>(kLingerMs, left)) : static_cast<int>(left);
        // A connection that stopped after a batch of requests still holds the next one in its buffer.
        if (buffered)
            timeout = 0;
        DWORD error = 0;
        int ready = poller.Wait(timeout, error);
        std::time_t now = std::time(nullptr);
        if (ready < 0) {
            m_log.Error({}, std::string("poll: ") + os::winsock::SocketErrorText(error));
            return;
        }
        if (spawnSlot != kNone && poller.Ready(spawnSlot))
            DeliverSpawned();
        bool work = buffered;
        for (std::size_t i = 0; i < workSlots && !work; ++i)
            work = poller.Ready(i) != 0;
        if (work) {
            std::size_t count = slots.size();
            bool received = false;
            for (std::size_t i = 0; i < count; ++i) {
                if (slots[i].client != kNone)
                    received = m_connections[i]->ReceiveReady(poller.Ready(slots[i].client)) || received;
            }
            // One reading of the watch after every receive of the pass, rather than one per request.
            if (received && m_files.Size() > 0)
                m_files.Refresh();
            for (std::size_t i = 0; i < count; ++i) {
                short client = slots[i].client == kNone ? 0 : poller.Ready(slots[i].client);
                short cgi = slots[i].cgi == kNone ? 0 : poller.Ready(slots[i].cgi);
                if (client || cgi || m_connections[i]->HasBufferedWork())
                    m_connections[i]->Serve(client, cgi);
            }
            for (std::size_t i = 0; i < listenerSlots; ++i) {
                if (poller.Ready(i))
                    AcceptPending(m_listeners[i], m_listenerPorts[i]);
            }
        }
        CloseIdle(now);
        std::size_t before = m_connections.size();
        std::erase_if(m_connections, [](const auto& connection) { return connection->Finished(); });
        if (m_connections.size() < before)
            m_acceptBlocked = false;
        if (ready == 0 && !buffered)
            return;
        if (Clock::now() >= deadline)
            return;
        // Only served work counts towards lingering; a start report alone does not.
        served = served || work;
    }
}

} // namespace server
