/*
 * Checks how driver::ConnectionSettingsFor turns the proxy server, port and script options into
 * upload::ConnectionSettings. A server takes precedence over a script, a port alone gives no
 * proxy, and the user and password always come out empty.
 */
#include "driver/upload_archive.h"

#include <gtest/gtest.h>

#include "driver/run_options.h"

namespace {

TEST(ConnectionSettingsForTest, ProxyServerThenScriptThenDirect) {
  const struct {
    const char* server;
    const char* port;
    const char* script;
    // Holds only the fields checked by name below; the user and password slots stay empty in every
    // case.
    upload::ConnectionSettings expected;
  } cases[] = {
      {"proxy.local", "3128", "", {"proxy.local", "3128", "", "", "", true}},
      {"proxy.local", "", "", {"proxy.local", "", "", "", "", true}},
      // A server wins over a script (validation refuses both; the choice is still defined).
      {"proxy.local", "8080", "http://127.0.0.1/p.pac", {"proxy.local", "8080", "", "", "", true}},
      {"", "", "http://127.0.0.1/p.pac", {"", "", "", "", "http://127.0.0.1/p.pac", true}},
      // A port alone is no proxy.
      {"", "8080", "", {"", "", "", "", "", false}},
      {"", "", "", {"", "", "", "", "", false}},
  };
  // SCOPED_TRACE joins the three inputs with "|" so a failing row can be identified.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.server) + "|" + c.port + "|" + c.script);
    driver::RunOptions options;
    options.proxyServer = c.server;
    options.proxyPort = c.port;
    options.configScript = c.script;
    const upload::ConnectionSettings settings = driver::ConnectionSettingsFor(options);
    EXPECT_EQ(settings.proxyServer, c.expected.proxyServer);
    EXPECT_EQ(settings.proxyPort, c.expected.proxyPort);
    // None of the inputs set a proxy user or password, so both are expected empty in every case.
    EXPECT_EQ(settings.proxyUser, "");
    EXPECT_EQ(settings.proxyPassword, "");
    EXPECT_EQ(settings.configScript, c.expected.configScript);
    EXPECT_EQ(settings.useProxy, c.expected.useProxy);
  }
}

}  // namespace
