#include "scripted_server.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <chrono>
#include <cstdlib>

#include "https_server.h"

namespace testsupport {

struct ScriptedHttpsServer::Impl {
    std::unique_ptr<tlsid::Identity> identity;
    SSL_CTX* context = nullptr;
    ~Impl() {
        if (context) SSL_CTX_free(context);
    }
};

ScriptedHttpsServer::ScriptedHttpsServer(std::function<ScriptedAnswer(const std::string&, int)> script)
    : m_impl(std::make_unique<Impl>()), m_script(std::move(script)) {
    m_impl->identity = testAuthority().issue("127.0.0.1", {"localhost"}, {"127.0.0.1"});
    if (!m_impl->identity) std::abort();
    m_impl->context = SSL_CTX_new(TLS_server_method());
    if (!m_impl->context || SSL_CTX_use_certificate(m_impl->context, m_impl->identity->certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(m_impl->context, m_impl->identity->key.get()) != 1)
        std::abort();

    m_listen = listenLoopback(m_port);
    if (m_listen < 0) std::abort();
    // Started last, because the thread uses the listening socket and, through serve(), the TLS
    // context.
    m_acceptor = std::thread([this] {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            // The short poll lets the loop notice m_stop within about 20 ms; a blocking accept
            // could hold up the destructor's join.
            if (::poll(&p, 1, 20) <= 0) continue;
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::lock_guard<std::mutex> guard(m_lock);
            m_threads.emplace_back([this, client] { serve(client); });
        }
    });
}

ScriptedHttpsServer::~ScriptedHttpsServer() {
    m_stop = true;
    // The acceptor goes first, so that no connection thread can be added after the swap below.
    if (m_acceptor.joinable()) m_acceptor.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Joining happens outside the lock: serve() takes m_lock to count its hit, and joining it
        // with the lock held would deadlock.
        threads.swap(m_threads);
    }
    for (auto& t : threads) t.join();
    ::close(m_listen);
}

int ScriptedHttpsServer::hits(const std::string& path) const {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_hits.find(path);
    return it == m_hits.end() ? 0 : it->second;
}

void ScriptedHttpsServer::serve(int client) {
    // A client that went away (a stopped pool) ends this answer with EPIPE; it must never end
    // the test program with SIGPIPE.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    SSL* ssl = SSL_new(m_impl->context);
    SSL_set_fd(ssl, client);
    auto finish = [&](bool reset) {
        if (reset) {
            // Close with a reset instead of an orderly end.
            linger l{1, 0};
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        } else {
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ::close(client);
    };
    if (SSL_accept(ssl) != 1) {
        finish(false);
        return;
    }
    char buffer[4096];
    // Reads one request head; false when the client went away (or the server stops).
    auto readHead = [&](std::string& request) {
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) return false;
            request.append(buffer, static_cast<size_t>(n));
        }
        return true;
    };
    std::string request;
    if (!readHead(request)) {
        finish(false);
        return;
    }
    const size_t start = request.find(' ') + 1;
    std::string path = request.substr(start, request.find(' ', start) - start);
    path = path.substr(0, path.find('?'));
    int n;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        n = ++m_hits[path];
    }
    const ScriptedAnswer a = m_script(path, n);
    std::string head = "HTTP/1.1 " + std::to_string(a.status) + " Scripted\r\nContent-Type: application/octet-stream\r\n";
    if (!a.endless) head += "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
    head += a.keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    SSL_write(ssl, head.data(), static_cast<int>(head.size()));
    if (a.endless) {
        const std::string piece = a.body.empty() ? std::string(16384, 'e') : a.body;
        while (!m_stop && SSL_write(ssl, piece.data(), static_cast<int>(piece.size())) > 0) {
            m_endlessBytes += static_cast<long long>(piece.size());
            if (a.chunkPauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(a.chunkPauseMs));
        }
        finish(true);
        return;
    }
    const size_t total = a.resetAfter >= 0 && size_t(a.resetAfter) < a.body.size() ? size_t(a.resetAfter) : a.body.size();
    const size_t chunk = a.chunkBytes ? a.chunkBytes : (total ? total : 1);
    size_t sent = 0;
    while (sent < total && !m_stop) {
        const size_t count = std::min(chunk, total - sent);
        if (SSL_write(ssl, a.body.data() + sent, static_cast<int>(count)) <= 0) break;
        sent += count;
        if (a.chunkPauseMs > 0 && sent < total)
            std::this_thread::sleep_for(std::chrono::milliseconds(a.chunkPauseMs));
    }
    if (a.resetAfter >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // An answer cut short by the client or by the server's end was not answered.
    if (sent == total) ++m_answered;
    if (a.keepAlive && sent == total && a.resetAfter < 0) {
        // Held open until a request comes on it (or the client or the server ends it).
        std::string next;
        bool arrived = false;
        while (!m_stop) {
            pollfd p{client, POLLIN, 0};
            if (SSL_pending(ssl) == 0 && ::poll(&p, 1, 20) <= 0) continue;
            arrived = readHead(next);
            break;
        }
        if (arrived) ++m_dropped;
        finish(true);
        return;
    }
    finish(a.resetAfter >= 0);
}

}  // namespace testsupport
