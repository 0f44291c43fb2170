// What the host says about its operating system and its name, for the submission report.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The Windows version facts the OS display name is built from: GetVersionExA's extended
// structure, the native processor architecture, GetProductInfo's type and
// GetSystemMetrics(SM_SERVERR2).
struct WindowsVersionFacts {
  bool versionRead = false;      // GetVersionExA succeeded; nothing below is set otherwise
  std::uint32_t platformId = 0;  // VER_PLATFORM_WIN32_NT is 2
  std::uint32_t majorVersion = 0;
  std::uint32_t minorVersion = 0;
  std::uint32_t buildNumber = 0;
  std::uint8_t productType = 0;             // VER_NT_WORKSTATION 1, domain controller 2, server 3
  std::uint16_t suiteMask = 0;              // VER_SUITE_* bits
  std::string servicePack;                  // the CSD text ("Service Pack 1"), UTF-8, may be empty
  std::uint16_t processorArchitecture = 0;  // PROCESSOR_ARCHITECTURE_*: x86 0, IA64 6, x64 9
  std::uint32_t productInfo = 0;            // GetProductInfo's type, 0 when not asked or unknown
  int serverR2 = 0;                         // GetSystemMetrics(SM_SERVERR2)
};

inline constexpr std::uint32_t kVerPlatformWin32Nt = 2;
inline constexpr std::uint8_t kVerNtWorkstation = 1;
inline constexpr std::uint16_t kProcessorArchitectureIntel = 0;
inline constexpr std::uint16_t kProcessorArchitectureIa64 = 6;
inline constexpr std::uint16_t kProcessorArchitectureAmd64 = 9;

// The facts of a POSIX host: os-release's PRETTY_NAME and uname's fields.
struct UnixSystemFacts {
  std::string prettyName;     // empty when no os-release file names one
  std::string systemName;     // uname sysname ("Linux")
  std::string kernelRelease;  // uname release ("6.1.0-18-amd64")
  std::string machine;        // uname machine ("x86_64")
};

struct HostSystemFacts {
  bool isWindows = false;
  WindowsVersionFacts windows;  // set on Windows hosts
  UnixSystemFacts posix;        // set on POSIX hosts
};

// Reads the facts of this host.
HostSystemFacts ReadHostSystemFacts();

// The computer's name: the environment variable COMPUTERNAME (UTF-8), or on POSIX hosts, where
// it is usually unset or empty, the host name. Empty when neither is known.
std::string ComputerName();

}  // namespace platform
