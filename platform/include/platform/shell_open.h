#pragma once
// Handing an address to the desktop's opener (the browser for web addresses).

#include <string>

namespace platform {

// Starts the opener program with the address as its one argument, without a shell in
// between, and does not wait for it. Answers false when nothing was started (an empty
// address, one that would read as an option, or a program that cannot be started).
// The opener is, in this order: the program set by setShellOpener, the program named by the
// environment variable DRAXEL_SHELL_OPENER, or "xdg-open" found on the PATH.
bool shellOpen(const std::wstring& address);

// Chooses the opener program (a path or a name looked up on the PATH); empty restores the
// default. Tests and scripted sessions point it at a program that records its arguments.
void setShellOpener(const std::string& program);
std::string shellOpener();

// Waits until every opener started so far has ended (they are reaped in the background).
void waitForShellOpens();

}  // namespace platform
