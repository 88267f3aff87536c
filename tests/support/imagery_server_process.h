#pragma once
// The sample imagery service in a process of its own, on loopback, for tests that use the
// real service: the fonts its tile labels load stay out of the test's process (whose text
// service keeps its own font for the process).

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

class ImageryServerProcess {
public:
    ImageryServerProcess() = default;
    // Stops the service and waits for it.
    ~ImageryServerProcess();
    ImageryServerProcess(const ImageryServerProcess&) = delete;
    ImageryServerProcess& operator=(const ImageryServerProcess&) = delete;

    // Starts it with its certificate authority in dir (any extra arguments after the usual
    // ones) and waits until it listens; false with the reason otherwise.
    bool start(const std::string& dir, std::string& error, const std::vector<std::string>& extra = {});
    // Stops it now: from then on its address refuses connections.
    void stop();

    pid_t pid() const { return m_pid; }

    std::string hostPort, key, caPath;

private:
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
};

}  // namespace testsupport
