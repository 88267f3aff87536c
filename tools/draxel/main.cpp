// draxel: the command-line host. Starts the host with one new drawing, loads Mappix.pgx,
// runs a session from a script or the terminal and unloads the module at the end.

#include <unistd.h>

#include <clocale>
#include <cstring>
#include <fstream>
#include <iostream>

#include "draxel/documents.h"
#include "draxel/rx.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/progress_testing.h"
#include "platform/credentials_prompt.h"
#include "platform/registry.h"
#include "platform/utf8.h"
#include "script.h"

namespace {

void usage() {
    std::cerr << "usage: draxel [--script FILE] [--registry FILE] [--module-folder DIR] [--background]\n";
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    std::string scriptPath, moduleFolder, registryPath;
    bool background = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--script" && i + 1 < argc) {
            scriptPath = argv[++i];
        } else if (a == "--registry" && i + 1 < argc) {
            registryPath = argv[++i];
        } else if (a == "--module-folder" && i + 1 < argc) {
            moduleFolder = argv[++i];
        } else if (a == "--background") {
            background = true;
        } else {
            usage();
            return 2;
        }
    }

    std::ifstream file;
    std::istream* in = &std::cin;
    if (!scriptPath.empty()) {
        file.open(scriptPath);
        if (!file) {
            std::cerr << "draxel: cannot open script " << scriptPath << ": " << std::strerror(errno) << "\n";
            return 2;
        }
        in = &file;
    }
    bool interactive = scriptPath.empty() && isatty(STDIN_FILENO);
    if (!registryPath.empty()) {
        std::string error;
        if (!platform::registryLoadFile(registryPath, &error)) {
            std::cerr << "draxel: cannot read registry file " << registryPath << ": " << error << "\n";
            return 2;
        }
    }
    // Proxy sign-in asks on the terminal when there is one; a script answers with .credentials.
    platform::setCredentialsPromptInteractive(isatty(STDIN_FILENO));

    draxel_testing::HostOptions options;
    options.backgroundMode = background;
    options.moduleFolder = moduleFolder;
    draxel_testing::startHost(options);
    // Progress meters draw a bar when the output is a terminal; when it is piped into a file
    // (scripts/demo keeps its transcript so), on the terminal behind the error output.
    draxel_testing::showProgressOnTerminal(isatty(STDOUT_FILENO) ? STDOUT_FILENO : STDERR_FILENO);
    draxel_testing::setTranscriptSink([](const KvString& text) { std::cout << platform::toUtf8(text) << std::flush; });

    bool ok = kvrxLoadModule(L"Mappix.pgx", true);
    draxel_cli::Session session(*in, interactive);
    draxel_testing::setScriptRunning(!scriptPath.empty());
    if (ok) ok = session.run();
    draxel_testing::setScriptRunning(false);

    // The host quits: every module gets quit and unload. What they left behind is looked at
    // before the host clears its state.
    draxel_testing::quitModules();
    std::wstring leaks = draxel_cli::leakReport();
    draxel_testing::stopHost();
    std::cout << "\nHost leak report: " << (leaks.empty() ? "nothing left behind" : "\n" + platform::toUtf8(leaks))
              << "\n";
    return ok && leaks.empty() ? 0 : 1;
}
