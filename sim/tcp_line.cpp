/*
 * Offers the simulated line as a non-blocking TCP listener with at most one client. The
 * constructor opens the listener and learns its port, Accept() turns a waiting client into the
 * connection, and Disconnect() ends that connection but keeps the listener, so another client can
 * follow.
 */
#include "sim/tcp_line.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace ovistat::sim {

namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

TcpLine::TcpLine(const std::string& host, int port) : host_(host) {
    sockaddr_storage address{};
    socklen_t size = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    // Only literal addresses pass, IPv4 tried first; a host name such as "localhost" throws
    // because nothing is looked up.
    if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(port));
        size = sizeof *v4;
    } else if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(port));
        size = sizeof *v6;
    } else {
        throw std::system_error(EINVAL, std::generic_category(), "not an address: " + host);
    }
    listener_ = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener_ < 0) ThrowErrno("socket");
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 4) != 0) {
        // The destructor doesn't run when a constructor throws, so the listener is closed here,
        // and errno is kept because close() may change it.
        const int error = errno;
        ::close(listener_);
        errno = error;
        ThrowErrno("listen on " + host + ":" + std::to_string(port));
    }
    // For port 0 the system picks the port, and only the bound socket can tell which.
    if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port_ = ntohs(address.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
    }
}

TcpLine::~TcpLine() {
    Disconnect();
    if (listener_ >= 0) ::close(listener_);
}

std::string TcpLine::Name() const {
    const bool v6 = host_.find(':') != std::string::npos;
    return "tcp://" + (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
}

bool TcpLine::Accept() {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0) return false;
    // A second client is accepted before it is closed; left in the queue, it would keep the
    // listener readable.
    if (connection_ >= 0) {
        ::close(client);
        return false;
    }
    const int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    connection_ = client;
    return true;
}

void TcpLine::Disconnect() {
    if (connection_ >= 0) ::close(connection_);
    connection_ = -1;
}

}  // namespace ovistat::sim
