// Win32 error codes as the rest of the program sees them. Both targets report OS failures with
// these values, because the program logs them ("0x%x") and branches on a few of them.
#pragma once

#include <cstdint>

namespace platform {

using Win32Error = std::uint32_t;

inline constexpr Win32Error kErrorSuccess = 0;
inline constexpr Win32Error kErrorFileNotFound = 2;
inline constexpr Win32Error kErrorPathNotFound = 3;
inline constexpr Win32Error kErrorTooManyOpenFiles = 4;
inline constexpr Win32Error kErrorAccessDenied = 5;
inline constexpr Win32Error kErrorInvalidHandle = 6;
inline constexpr Win32Error kErrorNotEnoughMemory = 8;
inline constexpr Win32Error kErrorNoMoreFiles = 18;
inline constexpr Win32Error kErrorWriteProtect = 19;
inline constexpr Win32Error kErrorSharingViolation = 32;
inline constexpr Win32Error kErrorLockViolation = 33;
inline constexpr Win32Error kErrorHandleEof = 38;
inline constexpr Win32Error kErrorNotSupported = 50;
inline constexpr Win32Error kErrorBadNetPath = 53;
inline constexpr Win32Error kErrorFileExists = 80;
inline constexpr Win32Error kErrorInvalidParameter = 87;
inline constexpr Win32Error kErrorBrokenPipe = 109;
inline constexpr Win32Error kErrorDiskFull = 112;
inline constexpr Win32Error kErrorFileTooLarge = 223;
inline constexpr Win32Error kErrorInvalidName = 123;
inline constexpr Win32Error kErrorNegativeSeek = 131;
inline constexpr Win32Error kErrorDirNotEmpty = 145;
inline constexpr Win32Error kErrorBusy = 170;
inline constexpr Win32Error kErrorAlreadyExists = 183;
inline constexpr Win32Error kErrorFilenameExcedRange = 206;
inline constexpr Win32Error kErrorDirectory = 267;
// A FIFO, socket or device where a file was expected: nothing a file can be read from or written
// to. (Windows answers this for the reparse points of such files, which it cannot open.)
inline constexpr Win32Error kErrorCantAccessFile = 1920;
inline constexpr Win32Error kErrorCantResolveFilename = 1921;
inline constexpr Win32Error kErrorIoDevice = 1117;

}  // namespace platform
