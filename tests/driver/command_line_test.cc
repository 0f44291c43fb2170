/*
 * Checks that ParseCommandLine fills RunOptions from "--name=value" options and bare switches,
 * matching names without regard to case. On the first argument it cannot take, it stops and logs
 * two lines. Also checks that ValidateOptions accepts or rejects a parsed set, logging only the
 * first rule it finds broken. The fixture collects log lines, so the cases that should succeed
 * also check that nothing was logged.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include "support/log_fixture.h"

namespace {

using driver::RunOptions;

class CommandLineTest : public testing_support::LogFixture {
 protected:
  bool Parse(std::vector<std::string> arguments) {
    // Puts a program name in front, as argv has it, so the listed strings are the arguments that
    // follow it.
    arguments.insert(arguments.begin(), "vaultlift");
    return driver::ParseCommandLine(arguments, options_);
  }
  RunOptions options_ = driver::DefaultRunOptions();
};

// Only the text before the first '=' is the name, so D:\Q=1 keeps its '=' in the value. A repeated
// option keeps its last value, and an empty value is accepted.
TEST_F(CommandLineTest, AcceptsValuedOptionsAndSwitches) {
  const struct {
    std::vector<std::string> args;
    std::string RunOptions::*field;
    const char* value;
  } cases[] = {
      {{"--Email=a@b.example"}, &RunOptions::email, "a@b.example"},
      {{"--email=x"}, &RunOptions::email, "x"},
      {{"--EMAIL=x", "--Email=last"}, &RunOptions::email, "last"},
      {{"--Email="}, &RunOptions::email, ""},
      {{"--Quarantine-Folder=D:\\Q=1"}, &RunOptions::quarantineFolder, "D:\\Q=1"},
      {{"--quarantine-folder=/srv/q"}, &RunOptions::quarantineFolder, "/srv/q"},
      {{"--Proxy-server=proxy.example"}, &RunOptions::proxyServer, "proxy.example"},
      {{"--PROXY-PORT=3128"}, &RunOptions::proxyPort, "3128"},
      {{"--Config-script=http://pac.example/p.pac"},
       &RunOptions::configScript,
       "http://pac.example/p.pac"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    // Each case starts from the defaults, so the value checked is the one this case's arguments
    // set.
    options_ = driver::DefaultRunOptions();
    EXPECT_TRUE(Parse(c.args));
    EXPECT_EQ(options_.*c.field, c.value);
  }
  EXPECT_TRUE(LoggedMessages().empty());
}

TEST_F(CommandLineTest, SwitchesAreBareAndCaseInsensitive) {
  EXPECT_TRUE(Parse({"--no-upload", "--SEGREGATE", "--Email=x"}));
  EXPECT_TRUE(options_.noUpload);
  EXPECT_TRUE(options_.segregate);
  EXPECT_EQ(options_.email, "x");
  // A switch that is not given stays false.
  EXPECT_FALSE(options_.ignoreSentCache);
}

TEST_F(CommandLineTest, NoArgumentsKeepTheDefaults) {
  const RunOptions defaults = driver::DefaultRunOptions();
  EXPECT_TRUE(Parse({}));
  EXPECT_EQ(options_.quarantineFolder, defaults.quarantineFolder);
  // The comment has a default of its own, while the email has none.
  EXPECT_EQ(options_.comment, "Vaultlift submission");
  EXPECT_TRUE(options_.email.empty());
  EXPECT_FALSE(options_.noUpload || options_.segregate || options_.ignoreSentCache);
}

// Rejected here: a valued option without '=', a switch given a value, a name with extra letters, a
// bare word, a lone value and an empty string. In the third case parsing stops at "stray", so
// "--Also-bad=1" is never reported.
TEST_F(CommandLineTest, RejectsTheFirstBadArgumentAndStops) {
  const struct {
    std::vector<std::string> args;
    const char* rejected;
  } cases[] = {
      {{"--Verbose=1"}, "--Verbose=1"},
      {{"--Email"}, "--Email"},
      {{"--Email=x", "stray", "--Also-bad=1"}, "stray"},
      {{"--No-Upload=1"}, "--No-Upload=1"},
      {{"--Segregate=yes"}, "--Segregate=yes"},
      {{"--Emails=x"}, "--Emails=x"},
      {{"=value"}, "=value"},
      {{""}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rejected);
    // Runs the fixture's SetUp again so that each case's log check sees only that case's lines.
    SetUp();
    options_ = driver::DefaultRunOptions();
    EXPECT_FALSE(Parse(c.args));
    EXPECT_EQ(LoggedMessages(),
              (std::vector<std::string>{std::string("Invalid command line argument ") + c.rejected,
                                        "Stopping Vaultlift.exe utility"}));
  }
}

// Rules are checked in this order: an email is needed unless --No-Upload is set, --Segregate needs
// --No-Upload, a proxy server needs a port, and a server with a port excludes a script. So a
// missing port is reported before a script conflict, and a port or a script alone passes.
TEST_F(CommandLineTest, ValidationLogsTheFirstBrokenRuleOnly) {
  // Starts every case from the defaults with an email set, so only the named change decides the
  // outcome.
  const auto make = [](auto change) {
    RunOptions options = driver::DefaultRunOptions();
    options.email = "x";
    change(options);
    return options;
  };
  const struct {
    const char* name;
    RunOptions options;
    const char* message;  // null: accepted
  } cases[] = {
      {"email given", make([](RunOptions&) {}), nullptr},
      {"email missing", make([](RunOptions& o) { o.email.clear(); }),
       "Email ID is missing in command-line options, stopping tool execution"},
      {"email missing, no upload", make([](RunOptions& o) { o.email.clear(), o.noUpload = true; }),
       nullptr},
      {"email missing beats segregate",
       make([](RunOptions& o) { o.email.clear(), o.segregate = true; }),
       "Email ID is missing in command-line options, stopping tool execution"},
      {"segregate alone", make([](RunOptions& o) { o.segregate = true; }),
       "--Segregate option is valid only with --No-Upload option"},
      {"segregate with no upload", make([](RunOptions& o) { o.segregate = o.noUpload = true; }),
       nullptr},
      {"server without port", make([](RunOptions& o) { o.proxyServer = "p"; }),
       "Invalid proxy info, missing proxy port info"},
      {"server, port and script",
       make([](RunOptions& o) { o.proxyServer = "p", o.proxyPort = "1", o.configScript = "s"; }),
       "Invalid proxy info, proxy and proxy script both supplied as input"},
      {"server without port beats script",
       make([](RunOptions& o) { o.proxyServer = "p", o.configScript = "s"; }),
       "Invalid proxy info, missing proxy port info"},
      {"server and port", make([](RunOptions& o) { o.proxyServer = "p", o.proxyPort = "1"; }),
       nullptr},
      {"port alone", make([](RunOptions& o) { o.proxyPort = "1"; }), nullptr},
      {"script alone", make([](RunOptions& o) { o.configScript = "s"; }), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // The return value says whether the set was accepted; the log must then be empty or hold
    // exactly that one message.
    EXPECT_EQ(driver::ValidateOptions(c.options), c.message == nullptr);
    if (c.message == nullptr) {
      EXPECT_TRUE(LoggedMessages().empty());
    } else {
      EXPECT_EQ(LoggedMessages(), std::vector<std::string>{c.message});
    }
  }
}

}  // namespace
