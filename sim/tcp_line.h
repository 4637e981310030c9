// The simulator's end of the line as a device server in TCP-server mode offers it: a listening
// socket that takes one connection at a time, whose bytes are the line's. A client that comes
// while one is connected is refused (closed at once), as such servers do. Used on the
// simulator's one thread (and by the serial port tests, which play the controller on it); owned
// by main() or the test.
#pragma once

#include <string>

namespace ovistat::sim {

class TcpLine {
public:
    // Listens on `host` (an IPv4 or IPv6 address) and `port` (0: a free one). Throws
    // std::system_error when it cannot.
    TcpLine(const std::string& host, int port);
    ~TcpLine();
    TcpLine(const TcpLine&) = delete;
    TcpLine& operator=(const TcpLine&) = delete;

    // "tcp://127.0.0.1:PORT" (an IPv6 address in brackets).
    std::string Name() const;
    int port() const { return port_; }
    // The listening socket: readable when a client is waiting to be taken.
    int listener() const { return listener_; }
    // Takes a waiting client, when there is one: it becomes the line (a second is refused).
    // True when a client was taken.
    bool Accept();
    // The connected client, non-blocking; -1 while none is.
    int connection() const { return connection_; }
    // Drops the client, like a server whose line went away; listening goes on.
    void Disconnect();

private:
    std::string host_;
    int port_ = 0;
    int listener_ = -1;
    int connection_ = -1;
};

}  // namespace ovistat::sim
