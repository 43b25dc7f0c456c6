// LoopbackListener: a TCP socket listening on 127.0.0.1 at a port the system picks, closed on destruction.
#pragma once

namespace testsupport {

class LoopbackListener {
public:
    explicit LoopbackListener(int backlog = 16);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // False when the socket could not be opened, bound or made to listen (then the port is 0).
    bool Listening() const { return m_port != 0; }
    int Fd() const { return m_fd; }
    int Port() const { return m_port; }
    // Hands the descriptor over to the caller, who closes it.
    int Release();

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace testsupport
