// Linked into every test program that talks TLS to the test servers under wine: the test CA is
// in the prefix's LocalMachine Root store while the program runs, and gone after it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "trusted_root_certificate.h"
#include "winhttp_test_support.h"

namespace http_test {
namespace {

// The test CA is trusted before the first TLS handshake of the program: wine reads the Root
// store once per process, so a CA added later is not seen (nor one removed later forgotten).
class TrustedTestCa : public testing::Environment {
 public:
  void SetUp() override {
    if (!Servers()) return;
    ca_ = std::make_unique<TrustedRootCertificate>(Servers()->caFile.string());
    ASSERT_TRUE(ca_->Installed()) << ca_->Failure();
  }
  void TearDown() override {
    if (!ca_) return;
    const std::string der = ca_->Der();
    ca_.reset();
    EXPECT_FALSE(TrustedRootCertificate::InRootStore(der)) << "the test CA stayed trusted";
  }

 private:
  std::unique_ptr<TrustedRootCertificate> ca_;
};

[[maybe_unused]] testing::Environment* const trustedTestCa =
    testing::AddGlobalTestEnvironment(new TrustedTestCa);

}  // namespace
}  // namespace http_test
