// A real Mosquitto broker for the tests: started as a child process on 127.0.0.1 and a free port
// with a generated configuration (optionally a password file made by mosquitto_passwd and a TLS
// listener with certificates made by openssl), stopped and started again on the same ports, and
// killed and reaped when the object goes. Also a recording MQTT client on the raw client library,
// so what the broker carries is checked by code that is not ours. Test-only; each test or suite
// owns its brokers and clients.
#pragma once

#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "publish/broker_settings.h"

namespace ovistat::publish::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous, because ctest runs tests side by side; only a failing wait lasts this long.
constexpr auto kPatience = 15s;

// A client of a test broker on 127.0.0.1: publishing as `name`, quick to try again, so a broker
// stopped and started by the test is found again within a test's patience.
inline BrokerSettings LocalClient(int port, const std::string& name) {
    BrokerSettings settings;
    settings.port = port;
    settings.name = name;
    settings.retry_min = 100ms;
    settings.retry_max = 400ms;
    return settings;
}

inline std::string FindProgram(const std::string& name) {
    std::vector<std::string> folders;
    if (const char* path = std::getenv("PATH")) {
        std::string list = path;
        for (std::size_t start = 0; start <= list.size();) {
            const std::size_t end = std::min(list.find(':', start), list.size());
            folders.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    // Debian puts the broker in sbin, which a user's PATH may lack.
    folders.insert(folders.end(), {"/usr/sbin", "/usr/local/sbin", "/sbin"});
    for (const std::string& folder : folders) {
        const fs::path candidate = fs::path(folder) / name;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

inline int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no free port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

inline bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

inline void Run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

// Spawns `args`, stdout and stderr to `log`; on Linux the child dies with the test process.
inline pid_t Spawn(std::vector<std::string> args, const fs::path& log) {
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string log_path = log.string();
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
#if defined(__linux__)
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
#endif
        const int out = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid < 0) throw std::runtime_error("fork");
    return pid;
}

inline void Reap(pid_t& pid, int signal) {
    if (pid <= 0) return;
    ::kill(pid, signal);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}

class MosquittoBroker {
public:
    struct Options {
        bool passwords = false;    // a password file with kUser / kPassword, no anonymous login
        bool tls = false;          // a second listener speaking TLS
        bool persistence = false;  // sessions and queued messages survive a restart
    };
    static constexpr const char* kUser = "hatchery";
    static constexpr const char* kPassword = "s3cret-Pa55";

    static std::string Program() { return FindProgram("mosquitto"); }

    MosquittoBroker(const fs::path& folder, Options options) : folder_(folder), port_(FreePort()) {
        while (options.tls && (tls_port_ == 0 || tls_port_ == port_))
            tls_port_ = FreePort();
        fs::create_directories(folder_);
        std::ofstream config(folder_ / "mosquitto.conf");
        config << "listener " << port_ << " 127.0.0.1\n";
        if (options.tls) {
            MakeCertificates();
            config << "listener " << tls_port_ << " 127.0.0.1\n"
                   << "cafile " << (folder_ / "ca.crt").string() << "\n"
                   << "certfile " << (folder_ / "server.crt").string() << "\n"
                   << "keyfile " << (folder_ / "server.key").string() << "\n";
        }
        if (options.passwords) {
            const fs::path passwords = folder_ / "passwords";
            Run(FindProgram("mosquitto_passwd") + " -b -c " + passwords.string() + " " + kUser +
                " " + kPassword);
            config << "allow_anonymous false\npassword_file " << passwords.string() << "\n";
        } else {
            config << "allow_anonymous true\n";
        }
        if (options.persistence) {
            config << "persistence true\npersistence_location " << folder_.string()
                   << "/\nqueue_qos0_messages true\n";
        }
        // Started as root the broker drops to its own user, who cannot read our folder.
        if (const passwd* me = ::getpwuid(::geteuid())) config << "user " << me->pw_name << "\n";
        config << "log_dest file " << (folder_ / "mosquitto.log").string() << "\n";
        config << "log_type all\n";
        config.close();
        Start();
    }
    ~MosquittoBroker() { Reap(pid_, SIGKILL); }
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    void Start() {
        if (pid_ > 0) return;
        pid_ = Spawn({Program(), "-c", (folder_ / "mosquitto.conf").string()},
                     folder_ / "mosquitto.out");
        const auto until = Clock::now() + kPatience;
        while (!(Accepts(port_) && (tls_port_ == 0 || Accepts(tls_port_)))) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_ || Clock::now() > until) {
                pid_ = -1;
                throw std::runtime_error("mosquitto did not start; see " +
                                         (folder_ / "mosquitto.log").string());
            }
            std::this_thread::sleep_for(10ms);
        }
    }
    // As an operator stops it: the broker saves its store (when it keeps one) and ends. Start it
    // again from the thread that first started it: it dies with that thread.
    void Stop() { Reap(pid_, SIGTERM); }

    int port() const { return port_; }
    int tls_port() const { return tls_port_; }
    pid_t pid() const { return pid_; }
    fs::path ca_file() const { return folder_ / "ca.crt"; }
    fs::path other_ca_file() const { return folder_ / "other-ca.crt"; }

private:
    void MakeCertificates() {
        const std::string openssl = FindProgram("openssl");
        const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        const auto at = [&](const char* name) { return (folder_ / name).string(); };
        std::ofstream(at("server.ext")) << "subjectAltName=IP:127.0.0.1\n";
        Run(openssl + " req -x509" + key + " -keyout " + at("ca.key") + " -out " + at("ca.crt") +
            " -days 2 -subj /CN=ovistat-test-ca");
        Run(openssl + " req" + key + " -keyout " + at("server.key") + " -out " + at("server.csr") +
            " -subj /CN=127.0.0.1");
        Run(openssl + " x509 -req -in " + at("server.csr") + " -CA " + at("ca.crt") + " -CAkey " +
            at("ca.key") + " -CAcreateserial -out " + at("server.crt") + " -days 2 -extfile " +
            at("server.ext"));
        Run(openssl + " req -x509" + key + " -keyout " + at("other-ca.key") + " -out " +
            at("other-ca.crt") + " -days 2 -subj /CN=somebody-else");
    }

    fs::path folder_;
    int port_;
    int tls_port_ = 0;
    pid_t pid_ = -1;
};

// An MQTT client on the raw library that records everything it receives. Subscribes again on
// every connection, and reconnects by itself (within about a second) when the broker comes back.
class Recorder {
public:
    struct Message {
        std::string topic;
        std::string payload;
        bool retain = false;
    };

    // Who the recorder logs in as, and the authority of a TLS listener (none: plain).
    struct Login {
        std::string user;
        std::string password;
        std::string ca_file;
    };

    // An empty `id` is a clean session; a named one keeps its session (and queued messages) at a
    // broker with persistence. `login` logs in as MosquittoBroker::kUser.
    Recorder(int port, std::string pattern, const std::string& id = {}, bool login = false)
        : Recorder(
              port, std::move(pattern), id,
              login ? Login{MosquittoBroker::kUser, MosquittoBroker::kPassword, {}} : Login{}) {}
    // An empty `pattern` subscribes to nothing until Subscribe.
    Recorder(int port, std::string pattern, const std::string& id, const Login& as)
        : pattern_(std::move(pattern)) {
        mosquitto_lib_init();
        client_ = mosquitto_new(id.empty() ? nullptr : id.c_str(), id.empty(), this);
        if (!as.user.empty())
            mosquitto_username_pw_set(client_, as.user.c_str(), as.password.c_str());
        if (!as.ca_file.empty())
            mosquitto_tls_set(client_, as.ca_file.c_str(), nullptr, nullptr, nullptr, nullptr);
        mosquitto_connect_callback_set(client_, [](mosquitto* c, void* self, int rc) {
            auto& me = *static_cast<Recorder*>(self);
            {
                std::lock_guard lock(me.mutex_);
                me.connected_ = rc == 0;
                me.changed_.notify_all();
            }
            if (rc == 0 && !me.pattern_.empty())
                mosquitto_subscribe(c, nullptr, me.pattern_.c_str(), 1);
        });
        mosquitto_subscribe_callback_set(client_, [](mosquitto*, void* self, int, int, const int*) {
            auto& me = *static_cast<Recorder*>(self);
            std::lock_guard lock(me.mutex_);
            ++me.subscriptions_;
            me.changed_.notify_all();
        });
        mosquitto_message_callback_set(
            client_, [](mosquitto*, void* self, const mosquitto_message* m) {
                auto& me = *static_cast<Recorder*>(self);
                std::lock_guard lock(me.mutex_);
                me.messages_.push_back({m->topic,
                                        std::string(static_cast<const char*>(m->payload),
                                                    static_cast<std::size_t>(m->payloadlen)),
                                        m->retain});
                me.changed_.notify_all();
            });
        mosquitto_reconnect_delay_set(client_, 1, 1, false);
        if (mosquitto_connect(client_, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS)
            throw std::runtime_error("recorder cannot connect");
        mosquitto_loop_start(client_);
        if (!WaitFor([&] { return pattern_.empty() ? connected_ : subscriptions_ > 0; }))
            throw std::runtime_error("recorder not subscribed");
    }
    ~Recorder() {
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, false);
        mosquitto_destroy(client_);
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Waits until `done` (called with the recorder's lock held) holds.
    bool WaitFor(const std::function<bool()>& done, Clock::duration limit = kPatience) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, done);
    }
    bool WaitForCount(std::size_t count, Clock::duration limit = kPatience) {
        return WaitFor([&] { return messages_.size() >= count; }, limit);
    }
    int Subscriptions() {
        std::lock_guard lock(mutex_);
        return subscriptions_;
    }
    std::vector<Message> Messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    // Subscribes to `pattern` as well; true once the broker has answered.
    bool Subscribe(const std::string& pattern) {
        int before = 0;
        {
            std::lock_guard lock(mutex_);
            before = subscriptions_;
        }
        mosquitto_subscribe(client_, nullptr, pattern.c_str(), 1);
        return WaitFor([&] { return subscriptions_ > before; });
    }
    // What a misbehaving peer would send.
    void Publish(const std::string& topic, const std::string& payload, bool retain = false) {
        mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), 1, retain);
    }

    // For WaitFor predicates, which run under the lock.
    const std::vector<Message>& messages_locked() const { return messages_; }

private:
    std::string pattern_;
    mosquitto* client_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    int subscriptions_ = 0;
    bool connected_ = false;
    std::vector<Message> messages_;
};

}  // namespace ovistat::publish::testing
