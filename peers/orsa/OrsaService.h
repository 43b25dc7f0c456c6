// OrsaService: the platform service's loop: its socket, its clients and what it answers them.
#pragma once

#include "ExclusionPlugin.h"
#include "ProductTable.h"
#include "RequestDecoder.h"

#include <filesystem>
#include <list>

namespace orsa {

// Runs on the process's one thread. Each client connection has a decoder of its own; a client whose bytes do
// not decode is dropped and the others are served on. Clients of another user are refused at the door.
class OrsaService {
public:
    struct Options {
        bool announceReady = true; // create and set the success event once listening
        unsigned answerDelayMs = 0; // wait this long before answering each command (a slow service)
    };

    explicit OrsaService(Options options) : m_options(options) {}
    ~OrsaService();
    OrsaService(const OrsaService&) = delete;
    OrsaService& operator=(const OrsaService&) = delete;

    // Listens, announces itself and serves until `stopFd` becomes readable. Returns the process exit code.
    int Run(int stopFd);

    // The answer to one request (the requests of a connection are answered in order).
    peers::orsawire::Message Answer(Request& request);

private:
    struct Client {
        int fd = -1;
        RequestDecoder decoder;
    };

    void Accept();
    // False when the client must be dropped.
    bool Serve(Client& client);

    Options m_options;
    int m_listener = -1;
    std::list<Client> m_clients;
    ProductTable m_products;
    ExclusionPlugin m_plugin;
};

} // namespace orsa
