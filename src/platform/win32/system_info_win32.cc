/*
 * Collects facts about the running Windows. GetVersionExA gives the version, build, product type,
 * suite and service pack text, and the architecture comes from GetNativeSystemInfo where kernel32
 * exports it, else from GetSystemInfo. GetProductInfo supplies the product type from version 6 on,
 * and GetSystemMetrics supplies the R2 flag. ComputerName reads the COMPUTERNAME variable.
 */
#include <windows.h>

#include <string>

#include "platform/system_info.h"
#include "platform/win32/wide.h"

namespace platform {

namespace {

using GetNativeSystemInfoFunction = void(WINAPI*)(LPSYSTEM_INFO);
using GetProductInfoFunction = BOOL(WINAPI*)(DWORD, DWORD, DWORD, DWORD, PDWORD);

// A kernel32 export looked up at run time: older systems lack these two.
template <typename Function>
Function Kernel32Function(const char* name) {
  HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  if (kernel32 == nullptr) return nullptr;
  // Through a generic function pointer, which GCC accepts for any function type.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(kernel32, name)));
}

// ANSI code-page text (GetVersionExA's) as UTF-8.
std::string AnsiToUtf8(const char* text) {
  const int units = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  // A count of 1 is only the terminator, so empty text and a failed conversion (0) both give an
  // empty string.
  if (units <= 1) return {};
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), units);
  // This drops the terminator that the -1 length counted.
  wide.resize(static_cast<std::size_t>(units - 1));
  return win32::Narrow(wide);
}

WindowsVersionFacts ReadWindowsVersionFacts() {
  WindowsVersionFacts facts;
  OSVERSIONINFOEXA version{};
  version.dwOSVersionInfoSize = sizeof(version);
  // On failure the facts come back with versionRead never set.
  if (!::GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version))) return facts;
  facts.versionRead = true;
  facts.platformId = version.dwPlatformId;
  facts.majorVersion = version.dwMajorVersion;
  facts.minorVersion = version.dwMinorVersion;
  facts.buildNumber = version.dwBuildNumber;
  facts.productType = version.wProductType;
  facts.suiteMask = version.wSuiteMask;
  facts.servicePack = AnsiToUtf8(version.szCSDVersion);

  SYSTEM_INFO system{};
  // GetNativeSystemInfo reports the machine's own architecture even to a 32-bit process under
  // WOW64, where GetSystemInfo reports the emulated one.
  if (auto native = Kernel32Function<GetNativeSystemInfoFunction>("GetNativeSystemInfo")) {
    native(&system);
  } else {
    ::GetSystemInfo(&system);
  }
  facts.processorArchitecture = system.wProcessorArchitecture;

  if (version.dwMajorVersion >= 6) {
    if (auto productInfo = Kernel32Function<GetProductInfoFunction>("GetProductInfo")) {
      DWORD type = 0;
      // The type is kept only when the call succeeds.
      if (productInfo(version.dwMajorVersion, version.dwMinorVersion, 0, 0, &type)) {
        facts.productInfo = type;
      }
    }
  }
  facts.serverR2 = ::GetSystemMetrics(SM_SERVERR2);
  return facts;
}

}  // namespace

HostSystemFacts ReadHostSystemFacts() {
  HostSystemFacts facts;
  facts.isWindows = true;
  facts.windows = ReadWindowsVersionFacts();
  return facts;
}

std::string ComputerName() {
  std::wstring value(64, L'\0');
  for (;;) {
    const DWORD length =
        ::GetEnvironmentVariableW(L"COMPUTERNAME", value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) return {};  // unset or empty
    if (length < value.size()) {
      value.resize(length);
      return win32::Narrow(value);
    }
    // A 70-character name with room for 64 returns 71; after the resize to 71, the next call
    // returns 70, which fits.
    value.resize(length);  // too small: `length` counts the terminator too
  }
}

}  // namespace platform
