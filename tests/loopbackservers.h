// Servers on loopback that misbehave on purpose: one that accepts and never
// answers, and a proxy that forwards to a real server until told to go
// silent.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

namespace loopback {

// A loopback port nobody listens on: bound a moment ago, then closed.
int closedPort();

// A TCP socket on loopback that listens and never accepts: the kernel
// completes the handshake, and then nothing ever answers.
class SilentServer
{
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;

    int port() const { return m_port; } // 0 when it could not listen

private:
    int m_fd = -1;
    int m_port = 0;
};

// Forwards every connection made to port() to 127.0.0.1:`target`, both ways,
// until goSilent(): from then on it reads nothing from either side and sends
// nothing, as a server that stopped would, while keeping the connections
// open. Connections made after goSilent() are forwarded as before.
class SilencingProxy
{
public:
    explicit SilencingProxy(int target);
    ~SilencingProxy();
    SilencingProxy(const SilencingProxy &) = delete;
    SilencingProxy &operator=(const SilencingProxy &) = delete;

    int port() const { return m_port; }
    // Silences the connections made so far.
    void goSilent() { m_silent.store(true); }
    // Bytes forwarded from the server so far, all connections together.
    std::size_t fromServer() const { return m_fromServer.load(); }

private:
    void serve();

    int m_target;
    int m_listener = -1;
    int m_port = 0;
    int m_quit[2] = {-1, -1};
    std::atomic<bool> m_silent{false};
    std::atomic<std::size_t> m_fromServer{0};
    std::thread m_thread;
};

} // namespace loopback
