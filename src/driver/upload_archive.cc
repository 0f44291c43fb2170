/*
 * Turns the run's proxy options into connection settings and uploads an archive over them.
 */
#include "driver/upload_archive.h"

#include "upload/sample_upload.h"

namespace driver {

upload::ConnectionSettings ConnectionSettingsFor(const RunOptions& options) {
  upload::ConnectionSettings settings;
  // A proxy server takes precedence: when both a server and a script are given, the script is
  // ignored.
  if (!options.proxyServer.empty()) {
    settings.proxyServer = options.proxyServer;
    settings.proxyPort = options.proxyPort;
    settings.useProxy = true;
  } else if (!options.configScript.empty()) {
    settings.configScript = options.configScript;
    settings.useProxy = true;
  }
  return settings;
}

bool UploadArchive(const RunOptions& options, const std::string& zipPath) {
  return upload::UploadSample(ConnectionSettingsFor(options), zipPath);
}

}  // namespace driver
