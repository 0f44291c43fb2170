// The options of one run, filled from the command line.
#pragma once

#include <string>

namespace driver {

struct RunOptions {
  bool noUpload = false;         // "--No-Upload": extract and pack only
  bool ignoreSentCache = false;  // no option sets it
  bool segregate = false;        // "--Segregate": one archive per item
  std::string quarantineFolder;  // "--Quarantine-Folder"
  std::string email;             // "--Email"
  std::string comment = "Vaultlift submission";
  std::string dataFolder;
  std::string proxyServer;   // "--Proxy-server"
  std::string proxyPort;     // "--Proxy-port", held as text
  std::string configScript;  // "--Config-script"
};

// The defaults: the host's quarantine and data folders, everything else as declared above.
RunOptions DefaultRunOptions();

}  // namespace driver
