// The host's progress meters. Every meter is recorded (tests read the record); the command-line
// host also draws each one as a bar on its terminal.

#include "draxel/progress_meter.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "progress_meter_internal.h"
#include "runtime_state.h"

namespace {

using draxel_host::ProgressMeterRecord;

// Records what each progress meter is told and, when a terminal is set, redraws the meter as a
// one-line bar. A meter holds just an id; its constructor adds a record under that id, and later
// calls look the record up and do nothing if it has been cleared. The records, the id counter, the
// availability switch and the terminal descriptor share one static state, guarded by one mutex
// that the public functions take before touching it.
struct ProgressState {
    std::mutex lock;
    // (meter id, record) in the order the meters were made; a clear drops the records of
    // meters still alive, which then write nowhere.
    std::vector<std::pair<int, ProgressMeterRecord>> records;
    int nextId = 1;
    bool available = true;
    int terminalFd = -1;
};

ProgressState& progress() {
    static ProgressState s;
    return s;
}

constexpr int kBarWidth = 30;

// Redraws the meter's line on the terminal: text, bar, steps done out of the limit.
void draw(int fd, const ProgressMeterRecord& r) {
    // A negative limit is treated as 0; the bar then stays empty and the raw step count is shown.
    const int limit = std::max(r.limit, 0);
    // Steps past the limit are drawn as the limit: 12 of 10 shows 10/10, while the record keeps
    // 12.
    const int done = limit > 0 ? std::min(r.steps, limit) : r.steps;
    // Multiplies before dividing, as whole-number division would otherwise give 0 until the last
    // step. 3 of 8 is 90 / 8, so 11 cells are filled and 19 are dots.
    const int filled = limit > 0 ? done * kBarWidth / limit : 0;
    std::string line = "\r" + draxel_host::narrow(r.text) + " [";
    line.append(static_cast<size_t>(filled), '#');
    line.append(static_cast<size_t>(kBarWidth - filled), '.');
    line += "] " + std::to_string(done) + "/" + std::to_string(limit);
    // write bypasses stdio's buffer, so text already printed must go out first to keep its place
    // before the bar.
    std::fflush(stdout);
    const char* p = line.data();
    size_t n = line.size();
    // write may take only part of the line, so the rest is sent again; an error drops this redraw
    // and leaves the record as it is.
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w <= 0) return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

// The caller must hold the lock and use the pointer before releasing it: adding or clearing
// records can invalidate it.
ProgressMeterRecord* find(ProgressState& s, int id) {
    for (auto& [recordId, record] : s.records)
        if (recordId == id) return &record;
    return nullptr;
}

// Asked again at each draw. A descriptor that is a file or a pipe gives -1, so no bar is written
// there.
int terminalOf(const ProgressState& s) { return s.terminalFd >= 0 && ::isatty(s.terminalFd) ? s.terminalFd : -1; }

}  // namespace

// A fresh host: no records, meters available, no terminal. Ids keep counting so a meter that
// outlives the host it was made in cannot write into a new meter's record.
void draxelResetProgressMeters() {
    ProgressState& s = progress();
    std::lock_guard<std::mutex> guard(s.lock);
    s.records.clear();
    s.available = true;
    s.terminalFd = -1;
}

KvDbHostApplicationProgressMeter::KvDbHostApplicationProgressMeter() {
    ProgressState& s = progress();
    std::lock_guard<std::mutex> guard(s.lock);
    m_record = s.nextId++;
    s.records.emplace_back(m_record, ProgressMeterRecord{});
}

KvDbHostApplicationProgressMeter::~KvDbHostApplicationProgressMeter() {
    ProgressState& s = progress();
    std::lock_guard<std::mutex> guard(s.lock);
    // The record outlives its meter, so the deletion can still be read afterwards.
    if (ProgressMeterRecord* r = find(s, m_record)) r->deleted = true;
}

void KvDbHostApplicationProgressMeter::setLimit(int max) {
    ProgressState& s = progress();
    std::lock_guard<std::mutex> guard(s.lock);
    // Does not redraw; a new limit shows at the next draw.
    if (ProgressMeterRecord* r = find(s, m_record)) r->limit = max;
}

void KvDbHostApplicationProgressMeter::start(const wchar_t* displayString) {
    ProgressState& s = progress();
    std::lock_guard<std::mutex> guard(s.lock);
    ProgressMeterRecord* found = find(s, m_record);
    if (!found) return;
    ProgressMeterRecord& r = *found;
    r.started = true;
    r.text = displayString ? displayString : L"";
    if (const int fd = terminalOf(s); fd >= 0) draw(fd, r);
}

void KvDbHostApplicationProgressMeter::meterProgress() {
    ProgressState& s = progress();
    std::lock_guard<std::mutex> guard(s.lock);
    ProgressMeterRecord* found = find(s, m_record);
    if (!found) return;
    ProgressMeterRecord& r = *found;
    // Steps count even before start; only the drawing waits for it.
    ++r.steps;
    if (const int fd = terminalOf(s); fd >= 0 && r.started) draw(fd, r);
}

void KvDbHostApplicationProgressMeter::stop() {
    ProgressState& s = progress();
    std::lock_guard<std::mutex> guard(s.lock);
    ProgressMeterRecord* found = find(s, m_record);
    if (!found) return;
    ProgressMeterRecord& r = *found;
    // Must be read before stopped is set: it keeps a second stop, or a stop without a start, from
    // writing another bar and newline.
    const bool wasShowing = r.started && !r.stopped;
    r.stopped = true;
    if (const int fd = terminalOf(s); fd >= 0 && wasShowing) {
        draw(fd, r);
        if (::write(fd, "\n", 1) < 0) return;
    }
}

KvDbHostApplicationServices::~KvDbHostApplicationServices() = default;

KvDbHostApplicationProgressMeter* KvDbHostApplicationServices::newProgressMeter() {
    {
        // This inner block releases the lock before the meter is built, since the constructor
        // takes the same non-recursive mutex and would deadlock.
        ProgressState& s = progress();
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.available) return nullptr;
    }
    return new KvDbHostApplicationProgressMeter();
}

KvDbHostApplicationServices* kvdbHostApplicationServices() {
    static KvDbHostApplicationServices services;
    return &services;
}

namespace draxel_host {

std::vector<ProgressMeterRecord> progressMeters() {
    ProgressState& s = progress();
    std::lock_guard<std::mutex> guard(s.lock);
    std::vector<ProgressMeterRecord> out;
    for (const auto& [id, record] : s.records) out.push_back(record);
    return out;
}

void clearProgressMeters() {
    ProgressState& s = progress();
    std::lock_guard<std::mutex> guard(s.lock);
    s.records.clear();
}

void setProgressMetersAvailable(bool available) {
    ProgressState& s = progress();
    std::lock_guard<std::mutex> guard(s.lock);
    // Affects newProgressMeter only; meters already made go on recording.
    s.available = available;
}

void showProgressOnTerminal(int fd) {
    ProgressState& s = progress();
    std::lock_guard<std::mutex> guard(s.lock);
    s.terminalFd = fd;
}

}  // namespace draxel_host
