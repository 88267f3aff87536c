#pragma once
// Basic host types shared by every part of the host SDK: text, arrays, status codes and the
// prompt result codes.

#include <cstdint>
#include <string>
#include <vector>

#if defined(DRAXEL_BUILDING_HOST)
#define DRAXEL_API __attribute__((visibility("default")))
#else
#define DRAXEL_API
#endif

// Host text is wide text.
using KvString = std::wstring;

template <class T>
using KvArray = std::vector<T>;

namespace Drxl {

// Status of host operations; 0 is success. Codes that callers compare against are named.
enum ErrorStatus : int {
    eOk = 0,
    eNotImplementedYet = 1,
    eNotApplicable = 2,
    eInvalidInput = 3,
    eNullObjectId = 5,
    eInvalidIndex = 6,
    eOutOfMemory = 8,
    eNoViewport = 11,
    eKeyNotFound = 22,
    eInvalidExtents = 30,
    eDuplicateKey = 23,
    eWasErased = 80,
    eWasOpenForRead = 81,
    eWasOpenForWrite = 82,
    eWasOpenForUndo = 83,
    eWasNotOpenForWrite = 84,
    eNotOpenForRead = 86,
    eOnLockedLayer = 87,
    eInvalidOpenState = 90,
    eNoDatabase = 137,
    eWrongDatabase = 138,
    eAlreadyInDb = 139,
    eNotInDatabase = 140,
    eWasOpenForNotify = 141,
    eLockViolation = 150,
    eNoDocument = 151,
    eNotRegistered = 160,
    eInvalidCoordinateSystem = 200,
    eTransformFailed = 201,
    eNullPointer = 506,
};

}  // namespace Drxl

// Prompt, input and system-variable answers.
enum KvResult : int {
    RTNORM = 5100,   // success
    RTNONE = 5000,   // no input (Enter)
    RTERROR = -5001, // error
    RTCAN = -5002,   // cancel
    RTREJ = -5003,   // rejected
    RTKWORD = -5005, // keyword answered to a point or angle prompt
};

// Result-buffer value types.
enum KvResType : int {
    RTREAL = 5001,
    RTPOINT = 5002,
    RTSHORT = 5003,
    RTSTR = 5005,
    RT3DPOINT = 5009,
    RTLONG = 5010,
};
