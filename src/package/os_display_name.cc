/*
 * Builds the operating system name for the submission report. For Windows it picks a release name
 * from the major and minor version and the product type, adds an edition from the product info
 * value or the suite mask, then appends the service pack, the build and, from version 6 on, the
 * bitness. For POSIX systems it uses the pretty or system name, followed by the kernel release and
 * machine. GetOsDisplayName reads the host facts and calls one of the two.
 */
#include "package/os_display_name.h"

#include <cstdint>

namespace package {

namespace {

// VER_SUITE_* bits.
constexpr std::uint16_t kSuiteEnterprise = 0x2;
constexpr std::uint16_t kSuiteDatacenter = 0x80;
constexpr std::uint16_t kSuitePersonal = 0x200;
constexpr std::uint16_t kSuiteBlade = 0x400;
constexpr std::uint16_t kSuiteStorageServer = 0x2000;
constexpr std::uint16_t kSuiteComputeServer = 0x4000;
constexpr std::uint16_t kSuiteHomeServer = 0x8000;

// The edition named by GetProductInfo's type; empty for a type without one.
const char* ProductEdition(std::uint32_t productInfo) {
  // A product info value without a case here, such as 5 or 16, gives an empty edition, so the name
  // goes straight from the release to the service pack.
  switch (productInfo) {
    case 1:
      return "Ultimate Edition";
    case 2:
      return "Home Basic Edition";
    case 3:
      return "Home Premium Edition";
    case 4:
    case 10:
      return "Enterprise Edition";
    case 6:
      return "Business Edition";
    case 7:
      return "Standard Edition";
    case 8:
      return "Datacenter Edition";
    case 9:
      return "Small Business Server";
    case 11:
      return "Starter Edition";
    case 12:
      return "Datacenter Edition (core installation)";
    case 13:
      return "Standard Edition (core installation)";
    case 14:
      return "Enterprise Edition (core installation)";
    case 15:
      return "Enterprise Edition for Itanium-based Systems";
    case 17:
      return "Web Server Edition";
    case 18:
      return "Cluster Server Edition";
    case 25:
      return "Small Business Server Premium Edition";
    default:
      return "";
  }
}

// Version 6.x: the release by minor version, workstation or server.
const char* Version6Release(std::uint32_t minor, bool workstation) {
  // Minor versions above 3 give no release text, leaving only the edition after "Microsoft ".
  switch (minor) {
    case 0:
      return workstation ? "Windows Vista " : "Windows Server 2008 ";
    case 1:
      return workstation ? "Windows 7 " : "Windows Server 2008 R2 ";
    case 2:
      return workstation ? "Windows 8 " : "Windows Server 2012 ";
    case 3:
      return workstation ? "Windows 8.1 " : "Windows Server 2012 R2 ";
    default:
      return "";
  }
}

// Version 5.2: Windows Server 2003 and its relatives.
std::string Version52Name(const platform::WindowsVersionFacts& facts, bool workstation) {
  const std::uint16_t suite = facts.suiteMask;
  const std::uint16_t architecture = facts.processorArchitecture;
  std::string name;
  // The R2 flag is tested before any suite bit. The storage and home server tests compare the
  // whole mask, so any extra suite bit set alongside them skips those names.
  if (facts.serverR2 != 0) {
    name = "Windows Server 2003 R2, ";
  } else if (suite == kSuiteStorageServer) {
    name = "Windows Storage Server 2003";
  } else if (suite == kSuiteHomeServer) {
    name = "Windows Home Server";
  } else if (workstation && architecture == platform::kProcessorArchitectureAmd64) {
    name = "Windows XP Professional x64 Edition";
  } else {
    name = "Windows Server 2003, ";
  }
  // Workstations get no edition suffix; every other branch goes on to have one chosen below.
  if (workstation) return name;
  // The edition is chosen by architecture first, then by the first suite bit found in the order
  // tested. x64 and the remaining architectures fall back to Standard.
  if (architecture == platform::kProcessorArchitectureIa64) {
    if (suite & kSuiteDatacenter) {
      name += "Datacenter Edition for Itanium-based Systems";
    } else if (suite & kSuiteEnterprise) {
      name += "Enterprise Edition for Itanium-based Systems";
    }
  } else if (architecture == platform::kProcessorArchitectureAmd64) {
    name += (suite & kSuiteDatacenter)   ? "Datacenter x64 Edition"
            : (suite & kSuiteEnterprise) ? "Enterprise x64 Edition"
                                         : "Standard x64 Edition";
  } else {
    // Compute cluster is tested before Datacenter, so a mask with both bits set gives "Compute
    // Cluster Edition".
    name += (suite & kSuiteComputeServer) ? "Compute Cluster Edition"
            : (suite & kSuiteDatacenter)  ? "Datacenter Edition"
            : (suite & kSuiteEnterprise)  ? "Enterprise Edition"
            : (suite & kSuiteBlade)       ? "Web Edition"
                                          : "Standard Edition";
  }
  return name;
}

}  // namespace

std::string WindowsOsDisplayName(const platform::WindowsVersionFacts& facts) {
  // An unread version yields only the generic name, with no build or bitness.
  if (!facts.versionRead) return "Microsoft Windows";
  if (facts.platformId != platform::kVerPlatformWin32Nt || facts.majorVersion < 5) return {};
  const bool workstation = facts.productType == platform::kVerNtWorkstation;
  const std::uint32_t major = facts.majorVersion;
  const std::uint32_t minor = facts.minorVersion;

  std::string name = "Microsoft ";
  // Every major version from 10 up gets the same release names. Majors 7 to 9 take neither branch
  // and get only the edition from the step below.
  if (major >= 10) {
    name += workstation ? "Windows 10 " : "Windows Server 2016";
  } else if (major == 6) {
    name += Version6Release(minor, workstation);
  }
  // From version 6 on, the edition comes from the product info value. For version 5 the minor
  // version picks the family, and a minor version above 2 adds nothing after "Microsoft ".
  // Example: 5.1 with the personal suite bit gives "Microsoft Windows XP Home Edition".
  if (major >= 6) {
    name += ProductEdition(facts.productInfo);
  } else if (minor == 2) {
    name += Version52Name(facts, workstation);
  } else if (minor == 1) {
    name += "Windows XP ";
    name += (facts.suiteMask & kSuitePersonal) ? "Home Edition" : "Professional";
  } else if (minor == 0) {
    name += "Windows 2000 ";
    name += workstation                            ? "Professional"
            : (facts.suiteMask & kSuiteDatacenter) ? "Datacenter Server"
            : (facts.suiteMask & kSuiteEnterprise) ? "Advanced Server"
                                                   : "Server";
  }

  // The service pack text gets one leading space. The build is always appended, e.g. " (build
  // 2600)".
  if (!facts.servicePack.empty()) name += " " + facts.servicePack;
  name += " (build " + std::to_string(facts.buildNumber) + ")";
  // Only AMD64 and Intel add a bitness suffix, and only from version 6 on; other architectures add
  // nothing.
  if (major >= 6) {
    if (facts.processorArchitecture == platform::kProcessorArchitectureAmd64) {
      name += ", 64-bit";
    } else if (facts.processorArchitecture == platform::kProcessorArchitectureIntel) {
      name += ", 32-bit";
    }
  }
  return name;
}

std::string PosixOsDisplayName(const platform::UnixSystemFacts& facts) {
  std::string name = facts.prettyName.empty() ? facts.systemName : facts.prettyName;
  // When only one of release and machine is known, the brackets are still written with the other
  // left empty, e.g. " (kernel , x86_64)".
  if (facts.kernelRelease.empty() && facts.machine.empty()) return name;
  return name + " (kernel " + facts.kernelRelease + ", " + facts.machine + ")";
}

std::string GetOsDisplayName() {
  const platform::HostSystemFacts facts = platform::ReadHostSystemFacts();
  // The host facts decide which of the two builders runs.
  return facts.isWindows ? WindowsOsDisplayName(facts.windows) : PosixOsDisplayName(facts.posix);
}

}  // namespace package
