// The test CA's install into this prefix's Root store is undone completely.
#include "trusted_root_certificate.h"

#include <gtest/gtest.h>

#include "winhttp_test_support.h"

namespace {

TEST(TrustedRootCertificateTest, AddedForItsLifetimeAndRemovedFromTheRegistryStore) {
  SKIP_WITHOUT_TEST_SERVERS(http_test::Servers());
  // The other CA: no test of this program trusts it otherwise.
  const auto pem = http_test::Servers()->certsFolder / "other-ca.pem";
  std::string der;
  {
    const http_test::TrustedRootCertificate ca(pem.string());
    ASSERT_TRUE(ca.Installed()) << ca.Failure();
    der = ca.Der();
    EXPECT_TRUE(http_test::TrustedRootCertificate::InRootStore(der));
  }
  EXPECT_FALSE(http_test::TrustedRootCertificate::InRootStore(der));
}

TEST(TrustedRootCertificateTest, FileWithoutCertificateInstallsNothing) {
  const http_test::TrustedRootCertificate ca("Z:\\no\\such\\ca.pem");
  EXPECT_FALSE(ca.Installed());
  EXPECT_FALSE(ca.Failure().empty());
}

}  // namespace
