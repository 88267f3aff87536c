#pragma once
// Real servers on loopback for the tile engine's tests: an HTTPS server whose certificate a
// test authority made at run time, with scripted answers; a server that accepts and never
// answers; and an HTTP proxy that tunnels CONNECT once it sees the right credentials.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tls_identity.h"

namespace testsupport {

// The process's test authority and the file that holds its certificate (for the
// CertificateAuthorityBundle setting).
const tlsid::CertificateAuthority& testAuthority();
const std::string& testAuthorityPemPath();

// A socket listening on 127.0.0.1 at a port the system chose (stored in port); -1 when there
// is none.
int listenLoopback(int& port);

struct Answer {
    Answer() = default;
    Answer(int status_, std::string body_, std::string contentType_ = "application/json")
        : status(status_), body(std::move(body_)), contentType(std::move(contentType_)) {}
    Answer& withDelay(int ms) { delayMs = ms; return *this; }
    Answer& withReset(long bytes) { resetAfter = bytes; return *this; }
    Answer& withHeader(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }

    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    int delayMs = 0;          // waits this long before answering (cut short when the server stops)
    long resetAfter = -1;     // sends this many body bytes of the announced length, then drops the connection
    std::vector<std::pair<std::string, std::string>> headers;
};

struct SeenRequest {
    std::string method;
    std::string path;
    std::string query;  // the raw text after '?'
    std::multimap<std::string, std::string> params;
};

struct ServerOptions {
    // Signs the server's certificate; the process's test authority when null.
    const tlsid::CertificateAuthority* authority = nullptr;
    // Requests served at once (a transfer pool's test wants many).
    int threads = 64;
    // False: the certificate names only "elsewhere.invalid", for tests of host-name checks.
    bool loopbackNames = true;
    // False: plain HTTP.
    bool tls = true;
};

class HttpsTestServer {
public:
    // Listens on 127.0.0.1 (HTTPS with a certificate for 127.0.0.1 and localhost, unless the
    // options say otherwise).
    explicit HttpsTestServer(const ServerOptions& options = {});
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    bool running() const { return m_port > 0; }
    int port() const { return m_port; }
    std::string hostPort() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::string url(const std::string& pathAndQuery) const {
        return (m_tls ? "https://" : "http://") + hostPort() + pathAndQuery;
    }

    // The answer for an exact path; replaces an earlier one.
    void answer(const std::string& path, const Answer& a);
    // Asked for paths without their own answer; without it they get 404.
    void setHandler(std::function<Answer(const SeenRequest&)> handler);

    int hits(const std::string& path) const;
    int totalHits() const;
    std::vector<SeenRequest> requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    int m_port = 0;
    bool m_tls = true;
};

// Accepts connections and never sends a byte, like a server that hangs.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    int port() const { return m_port; }
    int accepted() const { return m_accepted.load(); }

private:
    int m_listen = -1;
    int m_port = 0;
    std::atomic<int> m_accepted{0};
    std::atomic<bool> m_stop{false};
    std::vector<int> m_held;
    std::thread m_thread;
};

// A proxy on 127.0.0.1 that tunnels to loopback targets: HTTP CONNECT, and SOCKS 5 (without
// authentication) on the same port. With credentials set it answers 407 (Basic) to every
// CONNECT that does not carry them.
class ConnectProxy {
public:
    explicit ConnectProxy(std::string user = {}, std::string password = {});
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    int port() const { return m_port; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // CONNECT requests seen, and how many were tunnelled.
    int attempts() const { return m_attempts.load(); }
    int tunnels() const { return m_tunnels.load(); }
    int socksAttempts() const { return m_socksAttempts.load(); }
    // "user:password" of each CONNECT that carried a Proxy-Authorization header, in order
    // (empty when it was not Basic).
    std::vector<std::string> credentialsSeen() const;

private:
    void serve(int client);
    bool serveSocks(int client);

    std::string m_expected;  // "user:password", empty for none
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_attempts{0};
    std::atomic<int> m_tunnels{0};
    std::atomic<int> m_socksAttempts{0};
    mutable std::mutex m_lock;
    std::vector<std::string> m_seen;
    std::vector<int> m_sockets;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

}  // namespace testsupport
