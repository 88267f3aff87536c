#pragma once
// What the benchmarks share: clocks, the peak memory of a phase, medians, JSON text, a wider
// listen queue for the loopback servers, and the reference every network figure is set beside:
// libcurl's multi interface alone fetching the same URLs with the pipeline's TLS settings.

#include <curl/curl.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tiles/net/curl_options.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline long maxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

inline long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n);
    return -1;
}

// Resets the kernel's peak-RSS mark so that each phase reports its own peak; false when the
// kernel does not allow it (then only the process peak is known).
inline bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// The peak resident memory since the last resetPeak (the process's peak when it could not be
// reset).
inline long peakKb(bool wasReset) { return wasReset ? statusKb("VmHWM:") : maxRssKb(); }

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline std::string jsonText(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The server library listens with a backlog of 5: forty clients connecting at once overflow it
// and wait for the kernel's SYN retransmission (a second), which times the server's accept
// queue, not the client. A production server listens with a long queue; give this one the same
// by listening again on its socket (found among the process's descriptors by its port).
inline bool widenListenBacklog(int port) {
    bool widened = false;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return false;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        int listening = 0;
        socklen_t length = sizeof listening;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || !listening) continue;
        sockaddr_in address{};
        socklen_t addressLength = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressLength) != 0 ||
            address.sin_family != AF_INET || ntohs(address.sin_port) != port)
            continue;
        widened = ::listen(fd, 1024) == 0;
    }
    ::closedir(dir);
    return widened;
}

// Every URL through libcurl's multi interface alone, `parallel` at a time, with the pipeline's
// own TLS and protocol settings (so that only the pipeline differs), no decoding; cap 0 is no
// receive limit. good(index, status, body) says whether an answer counts; finished, when
// given, is called once the last answer is in (before the handles are cleaned up); answers how
// many counted.
inline size_t fetchWithCurlMulti(const std::vector<std::string>& urls, size_t parallel, long cap,
                                 const std::function<bool(size_t, long, const std::string&)>& good,
                                 const std::function<void()>& finished = {}) {
    struct Transfer {
        CURL* easy = nullptr;
        std::string body;
        size_t index = 0;
    };
    auto collect = +[](char* data, size_t size, size_t count, void* user) {
        static_cast<Transfer*>(user)->body.append(data, size * count);
        return size * count;
    };
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(parallel + 10));
    std::vector<std::unique_ptr<Transfer>> idle;
    std::map<CURL*, std::unique_ptr<Transfer>> active;
    size_t next = 0, answered = 0;
    auto start = [&](size_t index) {
        std::unique_ptr<Transfer> t;
        if (!idle.empty()) {
            t = std::move(idle.back());
            idle.pop_back();
        } else {
            t = std::make_unique<Transfer>();
            t->easy = curl_easy_init();
            applyTransferSafety(t->easy);
            applyDirect(t->easy);
            curl_easy_setopt(t->easy, CURLOPT_WRITEFUNCTION, collect);
            curl_easy_setopt(t->easy, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(cap));
        }
        t->body.clear();
        t->index = index;
        curl_easy_setopt(t->easy, CURLOPT_URL, urls[index].c_str());
        curl_easy_setopt(t->easy, CURLOPT_WRITEDATA, t.get());
        curl_multi_add_handle(multi, t->easy);
        active[t->easy] = std::move(t);
    };
    while (next < urls.size() && active.size() < parallel) start(next++);
    int stillRunning = 0;
    while (!active.empty()) {
        curl_multi_perform(multi, &stillRunning);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            auto it = active.find(message->easy_handle);
            if (it == active.end()) continue;
            long status = 0;
            curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &status);
            if (message->data.result == CURLE_OK && good(it->second->index, status, it->second->body)) ++answered;
            curl_multi_remove_handle(multi, message->easy_handle);
            idle.push_back(std::move(it->second));
            active.erase(it);
            if (next < urls.size()) start(next++);
        }
        if (!active.empty()) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    if (finished) finished();
    for (auto& t : idle) curl_easy_cleanup(t->easy);
    curl_multi_cleanup(multi);
    return answered;
}

}  // namespace bench
