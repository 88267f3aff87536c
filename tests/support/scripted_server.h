#pragma once
// An HTTPS server on loopback that answers from a script at the level of the connection, for
// what an ordinary server will not do: announce a body and reset the connection in the middle
// of it, send a body slowly (a trickle), send one without end, or keep a connection alive and
// then drop it as the next request arrives. One connection per request (Connection: close)
// unless the answer keeps it alive.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct ScriptedAnswer {
    int status = 200;
    std::string body;
    // Sends this many body bytes of the announced length, then resets the connection (RST).
    long resetAfter = -1;
    // Sends the body in pieces of this size with a pause between them (0: all at once).
    size_t chunkBytes = 0;
    int chunkPauseMs = 0;
    // No length announced; the body is sent again and again until the client goes away or the
    // server stops.
    bool endless = false;
    // Connection: keep-alive. The connection is then held open, and the next request that comes
    // on it is met with a reset and no answer, as from a service that closed the idle
    // connection just when the client reused it.
    bool keepAlive = false;
};

class ScriptedHttpsServer {
public:
    // script(path, n): the answer to the n-th request (from 1) for the path.
    explicit ScriptedHttpsServer(std::function<ScriptedAnswer(const std::string& path, int n)> script);
    ~ScriptedHttpsServer();
    ScriptedHttpsServer(const ScriptedHttpsServer&) = delete;
    ScriptedHttpsServer& operator=(const ScriptedHttpsServer&) = delete;

    int port() const { return m_port; }
    std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(m_port) + path; }
    int hits(const std::string& path) const;
    // Answers whose last byte was sent (or whose reset was done).
    int answered() const { return m_answered.load(); }
    // Requests on kept-alive connections that were met with a reset.
    int dropped() const { return m_dropped.load(); }
    // Bytes of endless bodies sent so far.
    long long endlessBytes() const { return m_endlessBytes.load(); }

private:
    struct Impl;
    void serve(int client);

    std::unique_ptr<Impl> m_impl;
    std::function<ScriptedAnswer(const std::string&, int)> m_script;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_answered{0};
    std::atomic<int> m_dropped{0};
    std::atomic<long long> m_endlessBytes{0};
    mutable std::mutex m_lock;
    std::map<std::string, int> m_hits;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

}  // namespace testsupport
