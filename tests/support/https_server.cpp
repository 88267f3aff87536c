/*
 * Runs loopback servers on their own threads, so that a test can talk to real sockets within one
 * process. HttpsTestServer binds a port and passes requests to Impl::handle, which logs each one,
 * picks a scripted answer or asks the handler, and sends the result with any delay or cut.
 * SilentServer accepts connections and holds them; ConnectProxy starts a thread for each client,
 * which checks the request and then relays bytes to a loopback port. Logs that a test may read
 * while threads run are kept under a mutex, and the three server destructors raise a stop flag
 * before they join.
 */
#include "https_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <httplib.h>

namespace testsupport {

// Made on the first call and kept until the process ends, so all servers without an authority of
// their own share one root. It aborts on failure because a reference cannot report one.
const tlsid::CertificateAuthority& testAuthority() {
    static std::unique_ptr<tlsid::CertificateAuthority> ca = tlsid::CertificateAuthority::create("Mappix Test CA");
    if (!ca) std::abort();
    return *ca;
}

const std::string& testAuthorityPemPath() {
    static const std::string path = [] {
        char name[] = "/tmp/mappix-test-ca-XXXXXX";
        // mkstemp creates the file and writes its unique name into the array. Only the name is
        // needed, so the descriptor is closed and the certificate is written by name.
        int fd = ::mkstemp(name);
        if (fd < 0) std::abort();
        ::close(fd);
        if (!testAuthority().writeCertificatePem(name)) std::abort();
        std::string p = name;
        // Removed when the test process ends.
        static struct Remove {
            std::string path;
            ~Remove() { std::remove(path.c_str()); }
        } remove{p};
        return p;
    }();
    return path;
}

// The lock guards stopping, answers, handler, hits and seen, which pool threads and the test both
// touch. The identity is declared before the server and so destroyed after it, as the server is
// built from pointers into it.
struct HttpsTestServer::Impl {
    std::unique_ptr<tlsid::Identity> identity;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    mutable std::mutex lock;
    std::condition_variable stopped;
    bool stopping = false;
    std::map<std::string, Answer> answers;
    std::function<Answer(const SeenRequest&)> handler;
    std::map<std::string, int> hits;
    std::vector<SeenRequest> seen;

    // Runs on the pool's threads, several at a time.
    void handle(const httplib::Request& req, httplib::Response& res) {
        SeenRequest r;
        r.method = req.method;
        r.path = req.path;
        // The query is cut from the raw target, undecoded: "/tile?x=1&y=2" gives "x=1&y=2", while
        // params holds the two pairs.
        size_t q = req.target.find('?');
        if (q != std::string::npos) r.query = req.target.substr(q + 1);
        for (const auto& [k, v] : req.params) r.params.emplace(k, v);
        Answer a;
        bool found = false;
        std::function<Answer(const SeenRequest&)> h;
        {
            // The request is counted before it is answered, so a test sees it even during a delay.
            // The answer and handler are copied and used after the lock is released: a handler may
            // then call hits() or answer() without deadlock.
            std::lock_guard<std::mutex> guard(lock);
            ++hits[req.path];
            seen.push_back(r);
            auto it = answers.find(req.path);
            if (it != answers.end()) {
                a = it->second;
                found = true;
            }
            h = handler;
        }
        // An answer for the exact path wins over the handler, and 404 is left when there is
        // neither.
        if (!found) {
            if (h) {
                a = h(r);
            } else {
                a.status = 404;
                a.body = "not found";
                a.contentType = "text/plain";
            }
        }
        if (a.delayMs > 0) {
            std::unique_lock<std::mutex> guard(lock);
            // The wait gives up the lock, so other requests go on meanwhile. The predicate ends it
            // at once when the server is already stopping, and keeps a spurious wake-up from
            // shortening the delay.
            stopped.wait_for(guard, std::chrono::milliseconds(a.delayMs), [this] { return stopping; });
        }
        res.status = a.status;
        for (const auto& [k, v] : a.headers) res.set_header(k, v);
        if (a.resetAfter >= 0) {
            // The provider runs after this method has returned, when the local answer is gone, so
            // it shares ownership of a copy of the body.
            auto body = std::make_shared<std::string>(a.body);
            const size_t cut = static_cast<size_t>(a.resetAfter) < body->size() ? a.resetAfter : body->size();
            // The full length is announced but cut bytes are sent. With a 10-byte body and
            // resetAfter 4, the first call writes 4 bytes and returns true; the next comes with
            // offset 4 and returns false, which makes httplib drop the connection. A resetAfter of
            // 10 or more sends the whole body.
            res.set_content_provider(body->size(), a.contentType,
                                     [body, cut](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset < cut) sink.write(body->data() + offset, cut - offset);
                                         return offset >= cut ? false : true;
                                     });
        } else {
            res.set_content(a.body, a.contentType);
        }
    }
};

// Reports failure through the port: each early return leaves it 0, so running() is false. The
// destructor copes with a server that was never made or a thread never started.
HttpsTestServer::HttpsTestServer(const ServerOptions& options) : m_impl(std::make_unique<Impl>()), m_tls(options.tls) {
    if (options.tls) {
        const auto& ca = options.authority ? *options.authority : testAuthority();
        // The address goes in the list of IP names and localhost in that of host names, so clients
        // may use either. The other certificate matches neither, and a client that checks names
        // refuses it.
        m_impl->identity = options.loopbackNames ? ca.issue("127.0.0.1", {"localhost"}, {"127.0.0.1"})
                                                 : ca.issue("elsewhere.invalid", {"elsewhere.invalid"}, {});
        if (!m_impl->identity) return;
        m_impl->server = std::make_unique<httplib::SSLServer>(m_impl->identity->certificate.get(),
                                                              m_impl->identity->key.get());
    } else {
        m_impl->server = std::make_unique<httplib::Server>();
    }
    const int threads = options.threads;
    auto& s = *m_impl->server;
    if (!s.is_valid()) return;
    // httplib calls this when it starts to listen, and owns the pool it gets.
    s.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    // The plain pointer stays valid because the destructor joins the server's thread before m_impl
    // is destroyed.
    auto h = [impl = m_impl.get()](const httplib::Request& req, httplib::Response& res) { impl->handle(req, res); };
    s.Get(".*", h);
    s.Post(".*", h);
    s.Put(".*", h);
    // Bound before the thread starts, so the port the system chose is known here.
    const int port = s.bind_to_any_port("127.0.0.1");
    if (port <= 0) return;
    // A listen that fails ends the thread at once; the wait must not outlast it.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    // The thread shares ownership of ended, since it sets the flag when listening ends, long after
    // this constructor has returned.
    m_impl->thread = std::thread([&s, ended] {
        s.listen_after_bind();
        *ended = true;
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!s.is_running() && !*ended && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!s.is_running()) return;
    // Set last, so that a port above 0 means the server is accepting.
    m_port = port;
}

// Delayed answers are woken before the server is stopped; otherwise the join would wait out their
// full delay. The flag is set under the lock so that a handler about to wait cannot miss it.
HttpsTestServer::~HttpsTestServer() {
    {
        std::lock_guard<std::mutex> guard(m_impl->lock);
        m_impl->stopping = true;
    }
    m_impl->stopped.notify_all();
    if (m_impl->server) m_impl->server->stop();
    if (m_impl->thread.joinable()) m_impl->thread.join();
}

// Holds for requests that arrive from now on; one already being handled works with its own copy.
void HttpsTestServer::answer(const std::string& path, const Answer& a) {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    m_impl->answers[path] = a;
}

// An empty function takes the handler away, and unknown paths get 404 again.
void HttpsTestServer::setHandler(std::function<Answer(const SeenRequest&)> handler) {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    m_impl->handler = std::move(handler);
}

// Counts by path without the query: "/a?x=1" and "/a?x=2" are two hits on "/a". A path never asked
// for gives 0 and adds no entry.
int HttpsTestServer::hits(const std::string& path) const {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    auto it = m_impl->hits.find(path);
    return it == m_impl->hits.end() ? 0 : it->second;
}

// Includes requests that got 404.
int HttpsTestServer::totalHits() const {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    int n = 0;
    for (const auto& [path, count] : m_impl->hits) n += count;
    return n;
}

// A copy, in the order in which the handlers logged them, which stays unchanged while more
// requests come in.
std::vector<SeenRequest> HttpsTestServer::requests() const {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->seen;
}

// The caller owns the descriptor. Port 0 lets the system choose, and getsockname then tells which
// it was; on failure port is left as it was.
int listenLoopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

namespace {

// Waits up to 50 ms for the socket to become readable.
bool readable(int fd) {
    // A hang-up or an error also counts as readable, so the read that follows finds out. The short
    // limit lets the loops that call this check their stop flag often.
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 50) > 0;
}

// send may take part of the data, so it goes on with the rest. MSG_NOSIGNAL turns a closed peer
// into a failed call; the signal would end the whole test process.
bool sendAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

std::string decodeBase64(const std::string& text) {
    std::string out(text.size(), '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return {};
    // EVP_DecodeBlock counts padding as decoded bytes. "YQ==" gives n = 3 with two '=' signs, so
    // the result is cut to 1 byte, "a".
    size_t pad = 0;
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) ++pad;
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

std::string lowerAscii(std::string s) {
    // tolower is undefined for negative values, hence the cast through unsigned char.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

SilentServer::SilentServer() {
    m_listen = listenLoopback(m_port);
    if (m_listen < 0) return;
    m_thread = std::thread([this] {
        while (!m_stop) {
            if (!readable(m_listen)) continue;
            int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                // Kept open, because closing it would tell the client that the server has gone.
                // The list needs no lock: the destructor reads it after the join.
                m_held.push_back(c);
                ++m_accepted;
            }
        }
    });
}

SilentServer::~SilentServer() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    for (int fd : m_held) ::close(fd);
    if (m_listen >= 0) ::close(m_listen);
}

ConnectProxy::ConnectProxy(std::string user, std::string password) {
    // One of the two is enough to demand credentials: user "u" with no password expects "u:".
    if (!user.empty() || !password.empty()) m_expected = user + ":" + password;
    m_listen = listenLoopback(m_port);
    if (m_listen < 0) return;
    m_acceptor = std::thread([this] {
        while (!m_stop) {
            if (!readable(m_listen)) continue;
            int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            // The socket is listed together with its thread, so that the destructor can wake and
            // close it; serve does not close it.
            std::lock_guard<std::mutex> guard(m_lock);
            m_sockets.push_back(c);
            m_threads.emplace_back([this, c] { serve(c); });
        }
    });
}

// The acceptor ends first, so no socket or thread is added any more. The shutdown then wakes
// threads blocked on a client. The sockets are closed after the joins, since a number closed
// earlier could be reused while a thread still works with it.
ConnectProxy::~ConnectProxy() {
    m_stop = true;
    if (m_acceptor.joinable()) m_acceptor.join();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (int fd : m_sockets) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : m_threads) t.join();
    for (int fd : m_sockets) ::close(fd);
    if (m_listen >= 0) ::close(m_listen);
}

std::vector<std::string> ConnectProxy::credentialsSeen() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_seen;
}

namespace {

// Reads exactly n bytes, waiting while the proxy runs.
bool recvExactly(int fd, unsigned char* out, size_t n, const std::atomic<bool>& stop) {
    while (n > 0) {
        if (stop) return false;
        if (!readable(fd)) continue;
        ssize_t r = ::recv(fd, out, n, 0);
        if (r <= 0) return false;
        out += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

int connectLoopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// Copies in both directions until either side closes or fails, or the proxy stops. Index 1 - i is
// the other end: what comes from a goes to b, and the reverse. Both sockets stay open for the
// caller to close.
void relay(int a, int b, const std::atomic<bool>& stop) {
    char chunk[4096];
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    while (!stop) {
        if (::poll(fds, 2, 50) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::recv(fds[i].fd, chunk, sizeof chunk, 0);
            if (n <= 0 || !sendAll(fds[1 - i].fd, chunk, static_cast<size_t>(n))) return;
        }
    }
}

}  // namespace

bool ConnectProxy::serveSocks(int client) {
    // SOCKS 5 without authentication, CONNECT only, to loopback (by address or by name).
    unsigned char head[2];
    if (!recvExactly(client, head, 2, m_stop)) return false;
    // The second byte is the number of methods offered. They have to be read even though they are
    // not used, or the request after them would be read from the wrong place.
    std::vector<unsigned char> methods(head[1]);
    if (!methods.empty() && !recvExactly(client, methods.data(), methods.size(), m_stop)) return false;
    const unsigned char choice[2] = {5, 0};
    if (!sendAll(client, reinterpret_cast<const char*>(choice), 2)) return false;
    unsigned char request[4];
    if (!recvExactly(client, request, 4, m_stop) || request[0] != 5 || request[1] != 1) return false;
    // Counted once the request is known to be a version 5 CONNECT, so a broken greeting is no
    // attempt.
    ++m_attempts;
    ++m_socksAttempts;
    std::string host;
    if (request[3] == 1) {
        unsigned char ip[4];
        if (!recvExactly(client, ip, 4, m_stop)) return false;
        host = std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
               std::to_string(ip[3]);
    } else if (request[3] == 3) {
        unsigned char len;
        if (!recvExactly(client, &len, 1, m_stop)) return false;
        host.resize(len);
        if (len && !recvExactly(client, reinterpret_cast<unsigned char*>(host.data()), len, m_stop)) return false;
    } else {
        return false;
    }
    unsigned char portBytes[2];
    if (!recvExactly(client, portBytes, 2, m_stop)) return false;
    // The high byte comes first: 31 and 144 give 31 * 256 + 144 = 8080.
    const int port = portBytes[0] << 8 | portBytes[1];
    const bool loopback = host == "127.0.0.1" || host == "localhost";
    int upstream = loopback ? connectLoopback(port) : -1;
    unsigned char reply[10] = {5, static_cast<unsigned char>(upstream >= 0 ? 0 : 2), 0, 1, 127, 0, 0, 1, 0, 0};
    if (!sendAll(client, reinterpret_cast<const char*>(reply), sizeof reply) || upstream < 0) {
        if (upstream >= 0) ::close(upstream);
        return false;
    }
    ++m_tunnels;
    relay(client, upstream, m_stop);
    ::close(upstream);
    return true;
}

void ConnectProxy::serve(int client) {
    std::string buffer;
    char chunk[4096];
    {
        // A first byte of 5 is a SOCKS 5 greeting; anything else is HTTP.
        unsigned char first = 0;
        while (!m_stop && !readable(client)) {
        }
        // Peeking leaves the byte in the socket, so whichever protocol is chosen reads its message
        // from the start.
        if (m_stop || ::recv(client, &first, 1, MSG_PEEK) != 1) return;
        if (first == 5) {
            serveSocks(client);
            ::shutdown(client, SHUT_RDWR);
            return;
        }
    }
    for (;;) {
        // One request head per loop: a client that was told 407 may ask again on the same
        // connection.
        size_t end;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
            if (m_stop) return;
            if (!readable(client)) continue;
            ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
            if (n <= 0) return;
            buffer.append(chunk, static_cast<size_t>(n));
        }
        const std::string head = buffer.substr(0, end);
        // Bytes after the blank line stay in the buffer: they belong to the next request, or to
        // the tunnel if the client did not wait for the reply.
        buffer.erase(0, end + 4);

        const std::string firstLine = head.substr(0, head.find("\r\n"));
        const size_t sp1 = firstLine.find(' ');
        const size_t sp2 = firstLine.find(' ', sp1 + 1);
        const std::string method = firstLine.substr(0, sp1);
        const std::string target = sp1 == std::string::npos ? "" : firstLine.substr(sp1 + 1, sp2 - sp1 - 1);
        if (method != "CONNECT") {
            const char* reply = "HTTP/1.1 501 Not Implemented\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            sendAll(client, reply, std::strlen(reply));
            return;
        }
        // Each request counts, so a client that is told 407 and asks again makes two attempts.
        ++m_attempts;
        std::string credentials;
        bool carried = false;
        size_t pos = 0;
        // The first search skips the request line. The head was cut before its final line break,
        // so the last header has no end mark and runs to the end of the text.
        while ((pos = head.find("\r\n", pos)) != std::string::npos) {
            pos += 2;
            const size_t eol = head.find("\r\n", pos);
            const std::string line = head.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
            const size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            if (lowerAscii(line.substr(0, colon)) != "proxy-authorization") continue;
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            carried = true;
            if (lowerAscii(value.substr(0, 6)) == "basic ") credentials = decodeBase64(value.substr(6));
        }
        if (carried) {
            // Clients on other threads append to the same list. Wrong credentials are recorded
            // too, as the check comes afterwards.
            std::lock_guard<std::mutex> guard(m_lock);
            m_seen.push_back(credentials);
        }
        if (!m_expected.empty() && credentials != m_expected) {
            const char* reply =
                "HTTP/1.1 407 Proxy Authentication Required\r\n"
                "Proxy-Authenticate: Basic realm=\"mappix-test\"\r\nContent-Length: 0\r\n\r\n";
            if (!sendAll(client, reply, std::strlen(reply))) return;
            continue;
        }
        // Loopback targets only: the tests reach nothing else.
        const size_t colon = target.rfind(':');
        const std::string host = target.substr(0, colon);
        const int port = colon == std::string::npos ? 0 : std::atoi(target.c_str() + colon + 1);
        if (host != "127.0.0.1" && host != "localhost") {
            const char* reply = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            sendAll(client, reply, std::strlen(reply));
            return;
        }
        int upstream = connectLoopback(port);
        if (upstream < 0) {
            const char* reply = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            sendAll(client, reply, std::strlen(reply));
            return;
        }
        // Counted before the reply goes out, so a client that has read the 200 already finds its
        // tunnel in the count.
        ++m_tunnels;
        const char* ok = "HTTP/1.1 200 Connection established\r\n\r\n";
        // The reply goes first, then any bytes that came with the request head. relay reads from
        // the sockets alone and would never pass on what is already in the buffer.
        if (!sendAll(client, ok, std::strlen(ok)) ||
            (!buffer.empty() && !sendAll(upstream, buffer.data(), buffer.size()))) {
            ::close(upstream);
            return;
        }
        relay(client, upstream, m_stop);
        ::shutdown(client, SHUT_RDWR);
        ::close(upstream);
        return;
    }
}

}  // namespace testsupport
