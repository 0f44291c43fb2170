// The upload's entry points over the system's HTTP client. Kept apart from the shared core so
// that programs which pass their own platform::Http do not link the system's client.
#include "platform/http.h"
#include "upload/sample_upload.h"
#include "upload/server_connection.h"

namespace upload {

std::unique_ptr<platform::HttpConnection> OpenServerConnection(
    const ConnectionSettings& settings, const std::string& host, std::uint16_t port,
    std::unique_ptr<platform::HttpSession>& session) {
  return OpenServerConnection(platform::SystemHttp(), settings, host, port, session);
}

bool GetProxyListFromScript(const std::string& scriptUrl, std::string& list) {
  return GetProxyListFromScript(platform::SystemHttp(), scriptUrl, list);
}

bool DetectProxyList(std::string& list) { return DetectProxyList(platform::SystemHttp(), list); }

bool UploadSample(const ConnectionSettings& settings, const std::string& archivePath) {
  return UploadSample(platform::SystemHttp(), settings, archivePath);
}

bool SendFileToEndpoint(const ConnectionSettings& settings, const std::string& url,
                        const std::string& filePath, const std::string& userName,
                        const std::string& password) {
  return SendFileToEndpoint(platform::SystemHttp(), settings, url, filePath, userName, password);
}

bool SplitEndpointUrl(const std::string& url, platform::HttpUrlParts& components) {
  return SplitEndpointUrl(platform::SystemHttp(), url, components);
}

}  // namespace upload
