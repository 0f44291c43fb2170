// Sending the packed archive to the sample endpoint with the run's proxy choice.
#pragma once

#include <string>

#include "driver/run_options.h"
#include "upload/connection_settings.h"

namespace driver {

// The connection the options ask for: the proxy server and port when a server is given (no
// proxy credentials), else the proxy script when one is given, else a direct connection.
upload::ConnectionSettings ConnectionSettingsFor(const RunOptions& options);

// Uploads the archive at `zipPath` over ConnectionSettingsFor(options); true when the endpoint
// accepted it.
bool UploadArchive(const RunOptions& options, const std::string& zipPath);

}  // namespace driver
