// The sample imagery service's program as the demo starts it: it serves every connection a
// client keeps open at once, makes the folder it writes into, and stops when told.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/imagery_server_process.h"

namespace {

namespace fs = std::filesystem;

class ImageryServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A client writing to a connection the server has dropped gets an error, not a signal.
        ::signal(SIGPIPE, SIG_IGN);
        char dir[] = "/tmp/mappix-imagery-server-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_root = dir;
    }
    void TearDown() override {
        m_server.stop();
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    std::string m_root;
    testsupport::ImageryServerProcess m_server;
};

TEST_F(ImageryServerTest, MakesAMissingOutputFolder) {
    const std::string out = m_root + "/not/made/yet";
    std::string error;
    ASSERT_TRUE(m_server.start(out, error)) << error;
    EXPECT_EQ(m_server.caPath, out + "/imagery-ca.pem");
    EXPECT_GT(fs::file_size(m_server.caPath), 0u);
}

// More clients than the tile pipeline keeps connections, each on one kept-alive connection it
// uses every tenth of a second, so none of them ever falls idle: a server that gives fewer
// threads than that to connections never answers the ones past its count. The deadline only
// ends the wait.
TEST_F(ImageryServerTest, AnswersEveryConnectionAClientKeepsOpenAtOnce) {
    std::string error;
    ASSERT_TRUE(m_server.start(m_root, error)) << error;
    const int port = std::stoi(m_server.hostPort.substr(m_server.hostPort.rfind(':') + 1));

    constexpr int kClients = 48;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::mutex lock;
    std::condition_variable changed;
    int answered = 0;
    bool done = false;
    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&] {
            httplib::SSLClient client("127.0.0.1", port);
            client.set_ca_cert_path(m_server.caPath.c_str());
            client.enable_server_certificate_verification(true);
            client.set_keep_alive(true);
            client.set_connection_timeout(std::chrono::seconds(30));
            client.set_read_timeout(std::chrono::seconds(30));
            bool counted = false;
            for (;;) {
                {
                    std::unique_lock<std::mutex> guard(lock);
                    if (done || std::chrono::steady_clock::now() > deadline) break;
                }
                auto res = client.Get("/logo.png");
                if (res && res->status == 200 && !res->body.empty()) {
                    if (!counted) {
                        counted = true;
                        std::lock_guard<std::mutex> guard(lock);
                        if (!done && std::chrono::steady_clock::now() <= deadline) ++answered;
                        changed.notify_all();
                    }
                } else if (!res) {
                    ++failures;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    int seen = 0;
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait_until(guard, deadline, [&] { return answered == kClients; });
        seen = answered;
        done = true;
    }
    // Ends the connections still waiting for an answer.
    if (seen < kClients) m_server.stop();
    for (std::thread& t : clients) t.join();
    EXPECT_EQ(seen, kClients) << "clients answered while all " << kClients << " kept their connections";
    if (seen == kClients) {
        EXPECT_EQ(failures.load(), 0);
    }
}

}  // namespace

// A stop signal may be delivered to any thread of the process that does not block it; had a
// connection thread taken it, the main thread would wait for ever. Every other thread blocks
// it, so only the main thread's wait takes it (the main thread shows it unblocked while it
// waits), with connection threads running.
TEST_F(ImageryServerTest, OnlyTheMainThreadTakesTheStopSignal) {
    std::string error;
    ASSERT_TRUE(m_server.start(m_root, error)) << error;
    const int port = std::stoi(m_server.hostPort.substr(m_server.hostPort.rfind(':') + 1));
    std::vector<std::thread> clients;
    for (int i = 0; i < 4; ++i) {
        clients.emplace_back([&] {
            httplib::SSLClient client("127.0.0.1", port);
            client.set_ca_cert_path(m_server.caPath.c_str());
            client.enable_server_certificate_verification(true);
            auto res = client.Get("/logo.png");
            EXPECT_TRUE(res && res->status == 200);
        });
    }
    for (std::thread& t : clients) t.join();

    const unsigned long long termBit = 1ull << (SIGTERM - 1), intBit = 1ull << (SIGINT - 1);
    int threads = 0;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(m_server.pid()) + "/task")) {
        if (task.path().filename() == std::to_string(m_server.pid())) continue;
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("SigBlk:", 0) != 0) continue;
            const unsigned long long blocked = std::stoull(line.substr(7), nullptr, 16);
            EXPECT_TRUE((blocked & termBit) && (blocked & intBit)) << task.path() << " " << line;
            ++threads;
        }
    }
    EXPECT_GT(threads, 0);
    m_server.stop();
}
