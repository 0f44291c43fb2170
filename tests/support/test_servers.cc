/*
 * Reads the fixture's key=value file named in the environment and builds a TestServers from it, or
 * nullopt when any required value is missing.
 */
#include "support/test_servers.h"

#include <cstdlib>
#include <fstream>
#include <map>

#include "support/temp_dir.h"

namespace testing_support {

std::optional<TestServers> FixtureTestServers() {
  const char* file = std::getenv(kTestServersVariable);
  if (file == nullptr || *file == '\0') return std::nullopt;
  // An unopenable file yields no lines, so every key is absent and the result is nullopt.
  std::ifstream in(Utf8Path(file), std::ios::binary);
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(in, line);) {
    // Drops a trailing carriage return, so CRLF files give the same values.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto equals = line.find('=');
    // Splits at the first '=', so a value may itself contain '='; a repeated key keeps its last
    // value, and lines without '=' are ignored.
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  for (const char* key :
       {"backend_folder", "expired_folder", "other_ca_folder", "wrong_host_folder", "certs_folder",
        "ca_file", "user", "password", "proxy_port", "auth_proxy_port", "auth_proxy_user",
        "auth_proxy_password"}) {
    // operator[] inserts an empty value for an absent key, so absent and empty both give nullopt.
    if (values[key].empty()) return std::nullopt;
  }
  // atoi turns non-numeric port text into 0 rather than failing.
  return TestServers{BackendFolder(Utf8Path(values["backend_folder"])),
                     BackendFolder(Utf8Path(values["expired_folder"])),
                     BackendFolder(Utf8Path(values["other_ca_folder"])),
                     BackendFolder(Utf8Path(values["wrong_host_folder"])),
                     Utf8Path(values["certs_folder"]),
                     Utf8Path(values["ca_file"]),
                     values["user"],
                     values["password"],
                     std::atoi(values["proxy_port"].c_str()),
                     std::atoi(values["auth_proxy_port"].c_str()),
                     values["auth_proxy_user"],
                     values["auth_proxy_password"]};
}

}  // namespace testing_support
