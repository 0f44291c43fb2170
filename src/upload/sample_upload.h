// The sample upload: the submission archive goes to the sample endpoint by one HTTPS PUT whose
// body is the whole archive, with Basic server credentials, after a HEAD pre-flight when a
// proxy is configured.
//
// Each function has an overload over a given platform::Http (tests pass a fake) and one over the
// system's client.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/http.h"
#include "upload/connection_settings.h"

namespace upload {

// The largest archive that is sent (an archive of exactly this size is).
inline constexpr std::int64_t kUploadSizeLimit = 52428800;
// The body is handed over in pieces of this size; the last one holds the rest.
inline constexpr std::size_t kUploadChunkSize = 262144;

// Uploads the archive to the build's endpoint with its server credentials, which are restored
// only for this call and wiped after it. True when the endpoint accepted the archive.
bool UploadSample(platform::Http& http, const ConnectionSettings& settings,
                  const std::string& archivePath);
bool UploadSample(const ConnectionSettings& settings, const std::string& archivePath);

// Uploads `filePath` to `url` (https only) with the given server credentials.
bool SendFileToEndpoint(platform::Http& http, const ConnectionSettings& settings,
                        const std::string& url, const std::string& filePath,
                        const std::string& userName, const std::string& password);
bool SendFileToEndpoint(const ConnectionSettings& settings, const std::string& url,
                        const std::string& filePath, const std::string& userName,
                        const std::string& password);

// Splits `url` into its parts.
bool SplitEndpointUrl(platform::Http& http, const std::string& url,
                      platform::HttpUrlParts& components);
bool SplitEndpointUrl(const std::string& url, platform::HttpUrlParts& components);

// The request's object name: the URL's path (when longer than "/") and the archive's file name
// behind a backslash, on every target ("/norvane_pickwell\vlift_....zip"). A path without a
// separator is appended whole.
std::string UploadObjectName(std::string_view urlPath, std::string_view archivePath);

}  // namespace upload
