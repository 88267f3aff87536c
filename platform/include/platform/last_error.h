#pragma once
// The calling thread's last error, as the system keeps it: a code and, where the failing
// service says more, a text. Codes of failed calls are HRESULT-like: the high bit set, the
// facility in the middle, the reason below.

#include <cstdint>
#include <string>

namespace platform {

enum : uint32_t {
    kErrorSuccess = 0,
    kErrorPointer = 0x80004003,       // an operation on nothing (a null node)
    kErrorFail = 0x80004005,          // unspecified
    kErrorFileNotFound = 0x80070002,
    kErrorPathNotFound = 0x80070003,
    kErrorAccessDenied = 0x80070005,
    kErrorOutOfMemory = 0x8007000E,
    kErrorReadFault = 0x8007001E,
    kErrorInvalidArgument = 0x80070057,
    kErrorFileTooLarge = 0x800700DF,
};

void setLastError(uint32_t code, const std::wstring& text = {});
uint32_t lastError();
std::wstring lastErrorText();

// The code of a failed system call's errno.
uint32_t errorFromErrno(int error);

}  // namespace platform
