// The operating system names: the Windows naming rules over version facts, and the POSIX form.
#include "package/os_display_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::WindowsVersionFacts;

// productType values; the domain controller cases (2008 R2, x64 standard, 2000 server) are named
// just as the server ones are.
constexpr std::uint8_t kWorkstation = 1;
constexpr std::uint8_t kDomainController = 2;
constexpr std::uint8_t kServer = 3;
// processorArchitecture values; from version 6 up amd64 adds ", 64-bit" and x86 ", 32-bit", while
// Itanium and ARM64 add no bitness, and on 5.2 amd64 and Itanium instead pick the edition text.
constexpr std::uint16_t kX86 = 0;
constexpr std::uint16_t kIa64 = 6;
constexpr std::uint16_t kAmd64 = 9;
constexpr std::uint16_t kArm64 = 12;

// Builds facts as a successful read on platformId 2, which the "not NT" case leaves by setting 1;
// the zero and empty defaults let each case set only what its rule reads, such as the suite mask
// for 5.x or productInfo for 6 and up.
WindowsVersionFacts Nt(std::uint32_t major, std::uint32_t minor, std::uint32_t build,
                       std::uint8_t productType, std::uint16_t architecture,
                       std::uint32_t productInfo = 0, std::uint16_t suiteMask = 0,
                       std::string servicePack = "", int serverR2 = 0) {
  WindowsVersionFacts facts;
  // versionRead separates these facts from a default-constructed set, which the first case shows
  // yields only the generic family name.
  facts.versionRead = true;
  facts.platformId = 2;
  facts.majorVersion = major;
  facts.minorVersion = minor;
  facts.buildNumber = build;
  facts.productType = productType;
  facts.processorArchitecture = architecture;
  facts.productInfo = productInfo;
  facts.suiteMask = suiteMask;
  // The service pack text is placed into the name as given; the last table case shows non-ASCII
  // bytes coming through.
  facts.servicePack = std::move(servicePack);
  facts.serverR2 = serverR2;
  return facts;
}

// Each case pins the exact text, blanks included: an empty edition part leaves two blanks ("8 with
// an unknown product", "unknown 5.x"), and some names run straight into the edition ("10 server",
// "storage server", "home server").
TEST(WindowsOsDisplayNameTest, NamingRules) {
  WindowsVersionFacts unread;
  // These facts with platformId 1 give an empty name, as NT 4.0 does in the next case.
  WindowsVersionFacts windows98 = Nt(4, 10, 1998, kWorkstation, kX86);
  windows98.platformId = 1;
  // Among 5.2 servers the labels fix an order over the suite mask: compute cluster, then
  // datacenter, enterprise, web, else standard; with 0x2 also set, the storage server mask falls
  // back to the plain Server 2003 name, and serverR2 adds "R2" on 5.2 but is ignored from 6 up.
  const struct {
    const char* label;
    WindowsVersionFacts facts;
    std::string expected;
  } cases[] = {
      {"version not read", unread, "Microsoft Windows"},
      {"not NT", windows98, ""},
      {"NT 4", Nt(4, 0, 1381, kWorkstation, kX86), ""},
      {"10 workstation", Nt(10, 0, 19045, kWorkstation, kAmd64, 4),
       "Microsoft Windows 10 Enterprise Edition (build 19045), 64-bit"},
      {"10 server (no blank after the name)", Nt(10, 0, 14393, kServer, kAmd64, 8),
       "Microsoft Windows Server 2016Datacenter Edition (build 14393), 64-bit"},
      {"11 counts as 10", Nt(11, 0, 22631, kWorkstation, kX86, 1),
       "Microsoft Windows 10 Ultimate Edition (build 22631), 32-bit"},
      {"Vista", Nt(6, 0, 6002, kWorkstation, kX86, 1, 0, "Service Pack 2"),
       "Microsoft Windows Vista Ultimate Edition Service Pack 2 (build 6002), 32-bit"},
      {"2008 core", Nt(6, 0, 6001, kServer, kAmd64, 12),
       "Microsoft Windows Server 2008 Datacenter Edition (core installation) (build 6001), 64-bit"},
      {"7", Nt(6, 1, 7601, kWorkstation, kAmd64, 3, 0x100, "Service Pack 1"),
       "Microsoft Windows 7 Home Premium Edition Service Pack 1 (build 7601), 64-bit"},
      {"2008 R2 on a domain controller", Nt(6, 1, 7600, kDomainController, kAmd64, 17),
       "Microsoft Windows Server 2008 R2 Web Server Edition (build 7600), 64-bit"},
      {"8 with an unknown product", Nt(6, 2, 9200, kWorkstation, kAmd64, 0x30),
       "Microsoft Windows 8  (build 9200), 64-bit"},
      {"2012", Nt(6, 2, 9200, kServer, kAmd64, 7),
       "Microsoft Windows Server 2012 Standard Edition (build 9200), 64-bit"},
      {"8.1 on Itanium: no bitness", Nt(6, 3, 9600, kWorkstation, kIa64, 6),
       "Microsoft Windows 8.1 Business Edition (build 9600)"},
      {"2012 R2 on ARM: no bitness", Nt(6, 3, 9600, kServer, kArm64, 25),
       "Microsoft Windows Server 2012 R2 Small Business Server Premium Edition (build 9600)"},
      {"unknown 6.x", Nt(6, 4, 9841, kWorkstation, kX86, 11),
       "Microsoft Starter Edition (build 9841), 32-bit"},
      {"SM_SERVERR2 ignored on 6.x", Nt(6, 1, 7601, kServer, kAmd64, 10, 0, "", 1),
       "Microsoft Windows Server 2008 R2 Enterprise Edition (build 7601), 64-bit"},
      // 5.2: Server 2003 and relatives; no bitness below version 6.
      {"2003 R2", Nt(5, 2, 3790, kServer, kX86, 0, 0x80, "Service Pack 2", 1),
       "Microsoft Windows Server 2003 R2, Datacenter Edition Service Pack 2 (build 3790)"},
      {"storage server", Nt(5, 2, 3790, kServer, kX86, 0, 0x2000),
       "Microsoft Windows Storage Server 2003Standard Edition (build 3790)"},
      {"storage server mask with other bits", Nt(5, 2, 3790, kServer, kX86, 0, 0x2002),
       "Microsoft Windows Server 2003, Enterprise Edition (build 3790)"},
      {"home server", Nt(5, 2, 3790, kServer, kX86, 0, 0x8000),
       "Microsoft Windows Home ServerStandard Edition (build 3790)"},
      {"XP x64", Nt(5, 2, 3790, kWorkstation, kAmd64, 0, 0, "Service Pack 2"),
       "Microsoft Windows XP Professional x64 Edition Service Pack 2 (build 3790)"},
      {"5.2 workstation on x86", Nt(5, 2, 3790, kWorkstation, kX86),
       "Microsoft Windows Server 2003,  (build 3790)"},
      {"Itanium datacenter", Nt(5, 2, 3790, kServer, kIa64, 0, 0x82),
       "Microsoft Windows Server 2003, Datacenter Edition for Itanium-based Systems (build 3790)"},
      {"Itanium enterprise", Nt(5, 2, 3790, kServer, kIa64, 0, 0x2),
       "Microsoft Windows Server 2003, Enterprise Edition for Itanium-based Systems (build 3790)"},
      {"Itanium other", Nt(5, 2, 3790, kServer, kIa64, 0, 0x400),
       "Microsoft Windows Server 2003,  (build 3790)"},
      {"x64 datacenter", Nt(5, 2, 3790, kServer, kAmd64, 0, 0x82),
       "Microsoft Windows Server 2003, Datacenter x64 Edition (build 3790)"},
      {"x64 enterprise", Nt(5, 2, 3790, kServer, kAmd64, 0, 0x2),
       "Microsoft Windows Server 2003, Enterprise x64 Edition (build 3790)"},
      {"x64 standard", Nt(5, 2, 3790, kDomainController, kAmd64, 0, 0x400),
       "Microsoft Windows Server 2003, Standard x64 Edition (build 3790)"},
      {"compute cluster first", Nt(5, 2, 3790, kServer, kX86, 0, 0x4082),
       "Microsoft Windows Server 2003, Compute Cluster Edition (build 3790)"},
      {"datacenter before enterprise", Nt(5, 2, 3790, kServer, kX86, 0, 0x482),
       "Microsoft Windows Server 2003, Datacenter Edition (build 3790)"},
      {"enterprise before web", Nt(5, 2, 3790, kServer, kX86, 0, 0x402),
       "Microsoft Windows Server 2003, Enterprise Edition (build 3790)"},
      {"web", Nt(5, 2, 3790, kServer, kX86, 0, 0x400),
       "Microsoft Windows Server 2003, Web Edition (build 3790)"},
      {"standard", Nt(5, 2, 3790, kServer, kX86, 0, 0x10),
       "Microsoft Windows Server 2003, Standard Edition (build 3790)"},
      {"XP home", Nt(5, 1, 2600, kWorkstation, kX86, 0, 0x300, "Service Pack 3"),
       "Microsoft Windows XP Home Edition Service Pack 3 (build 2600)"},
      {"XP professional", Nt(5, 1, 2600, kWorkstation, kX86, 0, 0x100),
       "Microsoft Windows XP Professional (build 2600)"},
      {"2000 professional", Nt(5, 0, 2195, kWorkstation, kX86, 0, 0x80, "Service Pack 4"),
       "Microsoft Windows 2000 Professional Service Pack 4 (build 2195)"},
      {"2000 datacenter", Nt(5, 0, 2195, kServer, kX86, 0, 0x82),
       "Microsoft Windows 2000 Datacenter Server (build 2195)"},
      {"2000 advanced", Nt(5, 0, 2195, kServer, kX86, 0, 0x2),
       "Microsoft Windows 2000 Advanced Server (build 2195)"},
      {"2000 server", Nt(5, 0, 2195, kDomainController, kX86),
       "Microsoft Windows 2000 Server (build 2195)"},
      {"unknown 5.x", Nt(5, 3, 1, kWorkstation, kAmd64), "Microsoft  (build 1)"},
      {"non-ASCII service pack",
       Nt(6, 1, 7601, kWorkstation, kAmd64, 1, 0, "Servicepack 1 \xc3\xa9"),
       "Microsoft Windows 7 Ultimate Edition Servicepack 1 \xc3\xa9 (build 7601), 64-bit"},
  };
  // SCOPED_TRACE tags any failure inside the loop with the case's label.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(package::WindowsOsDisplayName(c.facts), c.expected);
  }
}

// Only productInfo varies, on 6.1 server amd64 facts, so every expected string is the 2008 R2
// frame around the edition; values with no edition (5, 16, 19 and an unlisted large one) leave two
// blanks before the build.
TEST(WindowsOsDisplayNameTest, EveryProductEdition) {
  const struct {
    std::uint32_t productInfo;
    std::string edition;
  } cases[] = {
      {1, "Ultimate Edition"},
      {2, "Home Basic Edition"},
      {3, "Home Premium Edition"},
      {4, "Enterprise Edition"},
      {5, ""},
      {6, "Business Edition"},
      {7, "Standard Edition"},
      {8, "Datacenter Edition"},
      {9, "Small Business Server"},
      {10, "Enterprise Edition"},
      {11, "Starter Edition"},
      {12, "Datacenter Edition (core installation)"},
      {13, "Standard Edition (core installation)"},
      {14, "Enterprise Edition (core installation)"},
      {15, "Enterprise Edition for Itanium-based Systems"},
      {16, ""},
      {17, "Web Server Edition"},
      {18, "Cluster Server Edition"},
      {19, ""},
      {25, "Small Business Server Premium Edition"},
      {0xABCDABCD, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.productInfo);
    // The fixed frame also checks that productInfo never changes the family name or the bitness.
    EXPECT_EQ(package::WindowsOsDisplayName(Nt(6, 1, 7600, kServer, kAmd64, c.productInfo)),
              "Microsoft Windows Server 2008 R2 " + c.edition + " (build 7600), 64-bit");
  }
}

// The four facts fill in as the cases show: the first gives the name, the second stands in when
// the first is empty, and the third and fourth go in the kernel parentheses. The parentheses are
// dropped when those two are empty, and all-empty facts give an empty name.
TEST(PosixOsDisplayNameTest, Form) {
  const struct {
    platform::UnixSystemFacts facts;
    std::string expected;
  } cases[] = {
      {{"Debian GNU/Linux 12 (bookworm)", "Linux", "6.1.0-18-amd64", "x86_64"},
       "Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-18-amd64, x86_64)"},
      {{"", "Linux", "5.15.0", "aarch64"}, "Linux (kernel 5.15.0, aarch64)"},
      {{"Alpine Linux v3.19", "", "", ""}, "Alpine Linux v3.19"},
      {{"", "", "", ""}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(package::PosixOsDisplayName(c.facts), c.expected);
  }
}

}  // namespace
