// What the upload workflow says about reaching the sample endpoint: a proxy server and port from
// the command line, or a proxy auto-config script, or neither.
#pragma once

#include <string>

namespace upload {

struct ConnectionSettings {
  std::string proxyServer;  // proxy host name or address; empty when none
  std::string proxyPort;    // the port as text, used verbatim (may be empty)
  std::string proxyUser;    // proxy credentials; no option sets them
  std::string proxyPassword;
  std::string configScript;  // URL of a proxy auto-config script; empty when none
  bool useProxy = false;     // a proxy server or a script was given: HEAD pre-flight first
};

}  // namespace upload
