/*
 * Keeps a last error code and text for each thread, set together so that one never describes
 * another failure, and maps errno values to the codes used here.
 */
#include "platform/last_error.h"

#include <cerrno>

namespace platform {

namespace {
thread_local uint32_t t_code = kErrorSuccess;
thread_local std::wstring t_text;
}  // namespace

void setLastError(uint32_t code, const std::wstring& text) {
    t_code = code;
    t_text = text;
}

uint32_t lastError() { return t_code; }

std::wstring lastErrorText() { return t_text; }

uint32_t errorFromErrno(int error) {
    switch (error) {
        case 0: return kErrorSuccess;
        case ENOENT: return kErrorFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return kErrorPathNotFound;
        case EACCES:
        case EPERM: return kErrorAccessDenied;
        case ENOMEM: return kErrorOutOfMemory;
        case EIO: return kErrorReadFault;
        case EFBIG: return kErrorFileTooLarge;
        // Any errno without its own case, EINVAL for example, becomes the general failure code.
        default: return kErrorFail;
    }
}

}  // namespace platform
