// The misbehaving loopback servers.
#include "loopbackservers.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <vector>

namespace loopback {

namespace {

// The zeroed sin_port asks the system for a free port, and getsockname reads the chosen one back
// into `port`. On any failure the socket is closed, -1 is returned and `port` is left as it was.
int listenOnLoopback(int &port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
        ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// The connect blocks until it completes. A failed socket() gives its negative fd back as is, and a
// failed connect closes the socket and gives -1.
int connectToLoopback(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

SilentServer::SilentServer()
{
    // The socket listens but is never accepted from, so the system queues a client's connection
    // and nothing ever answers it.
    m_fd = listenOnLoopback(m_port);
}

SilentServer::~SilentServer()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

SilencingProxy::SilencingProxy(int target) : m_target(target)
{
    m_listener = listenOnLoopback(m_port);
    // Without a listener or the quit pipe, the port is 0 and no thread starts, so the destructor
    // only closes descriptors.
    if (m_listener < 0 || ::pipe(m_quit) != 0) {
        m_port = 0;
        return;
    }
    m_thread = std::thread([this] { serve(); });
}

SilencingProxy::~SilencingProxy()
{
    if (m_thread.joinable()) {
        // One byte on the pipe wakes poll and makes serve() leave its loop. The join comes before
        // closing the descriptors so that the thread never uses a closed one.
        [[maybe_unused]] ssize_t written = ::write(m_quit[1], "q", 1);
        m_thread.join();
    }
    for (int fd : {m_listener, m_quit[0], m_quit[1]})
        if (fd >= 0)
            ::close(fd);
}

void SilencingProxy::serve()
{
    struct Link
    {
        int client, server;
        bool silent;
    };
    std::vector<Link> links;
    for (;;) {
        // exchange() clears the request, so one request silences every link that exists at that
        // moment; links accepted later still forward.
        if (m_silent.exchange(false))
            for (Link &link : links)
                link.silent = true;
        // Slots 0 and 1 are the quit pipe and the listener. Each link that is not silent adds its
        // client and then its server, and `polled` maps each pair back to its link. Silent links
        // stay open but are never read.
        std::vector<pollfd> fds{{m_quit[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
        std::vector<std::size_t> polled; // the link of fds[2 + 2 * i] and the next
        for (std::size_t i = 0; i < links.size(); ++i) {
            if (links[i].silent)
                continue;
            fds.push_back({links[i].client, POLLIN, 0});
            fds.push_back({links[i].server, POLLIN, 0});
            polled.push_back(i);
        }
        // Looks at the silent flag again now and then.
        if (::poll(fds.data(), fds.size(), 50) < 0)
            continue;
        if (fds[0].revents)
            break;
        if (fds[1].revents) {
            int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            // Each accepted client gets its own connection to the target. When that connection
            // fails, the client is closed.
            int server = client >= 0 ? connectToLoopback(m_target) : -1;
            if (server >= 0)
                links.push_back({client, server, false});
            else if (client >= 0)
                ::close(client);
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            // Links accepted in this pass are only appended, so the indices in `polled` still name
            // the links that were polled.
            const Link link = links[polled[(i - 2) / 2]];
            const int from = fds[i].fd, to = from == link.client ? link.server : link.client;
            char buffer[65536];
            const ssize_t got = ::read(from, buffer, sizeof buffer);
            // End of file or an error on one side shuts down writing toward the other side.
            if (got <= 0) {
                ::shutdown(to, SHUT_WR);
                continue;
            }
            // Writes repeat until every byte read has gone out, and the rest is dropped at the
            // first failed write.
            for (ssize_t sent = 0; sent < got;) {
                const ssize_t now = ::write(to, buffer + sent, std::size_t(got - sent));
                if (now <= 0)
                    break;
                sent += now;
            }
            // The count covers every byte read from the target, including bytes whose forwarding
            // failed.
            if (from == link.server)
                m_fromServer += std::size_t(got);
        }
    }
    // Both sockets of every link are closed, silent ones included.
    for (const Link &link : links) {
        ::close(link.client);
        ::close(link.server);
    }
}

// Binding port 0 yields a free port, which is then closed, so nothing listens there unless another
// socket takes it. The calls' results are not checked.
int closedPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

} // namespace loopback
