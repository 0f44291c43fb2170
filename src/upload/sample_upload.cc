#include "upload/sample_upload.h"

#include <memory>
#include <vector>

#include "platform/text.h"
#include "upload/communication_log.h"
#include "upload/credential_scramble.h"
#include "upload/endpoint_configuration.h"
#include "upload/proxy_auth.h"
#include "upload/server_connection.h"
#include "upload/upload_archive.h"
#include "upload/upload_exchange.h"

namespace upload {

namespace {

// The handles of one upload. Members are destroyed in reverse order: the request, then the
// connection, then the session.
struct UploadHandles {
  std::unique_ptr<platform::HttpSession> session;
  std::unique_ptr<platform::HttpConnection> connection;
  std::unique_ptr<platform::HttpRequest> request;
};

// Connects, answers a proxy's challenge with a HEAD first when a proxy is configured, and runs
// the exchange of the PUT request.
bool SendArchive(platform::Http& http, const ConnectionSettings& settings,
                 const platform::HttpUrlParts& parts, const std::string& objectName,
                 const std::vector<unsigned char>& body, const std::string& userName,
                 const std::string& password, UploadHandles& handles) {
  handles.connection =
      OpenServerConnection(http, settings, parts.host, parts.port, handles.session);
  if (!handles.connection) return false;
  // Always TLS: the endpoint is https whatever its port.
  handles.request =
      handles.connection->OpenRequest(settings.useProxy ? "HEAD" : "PUT", objectName, true);
  if (!handles.request) {
    LogCommunication("Unable to open http request, 0x%x", http.LastError());
    return false;
  }
  bool ok = handles.request->SetCredentials(platform::kHttpAuthTargetServer,
                                            platform::kHttpAuthSchemeBasic, userName, password);
  if (settings.useProxy) {
    ok = NegotiateProxyAuth(settings, *handles.request);
    if (ok) {
      handles.request.reset();
      handles.request = handles.connection->OpenRequest("PUT", objectName, true);
      ok = handles.request &&
           handles.request->SetCredentials(platform::kHttpAuthTargetServer,
                                           platform::kHttpAuthSchemeBasic, userName, password);
    }
  }
  return ok && RunUploadExchange(http, *handles.request, body, userName, password);
}

}  // namespace

std::string UploadObjectName(std::string_view urlPath, std::string_view archivePath) {
  std::string name(urlPath.size() > 1 ? urlPath : std::string_view());
  // The archive's own name, behind a backslash on every target: the name the endpoint sees does
  // not depend on the host's path separator.
  const std::size_t cut = archivePath.find_last_of("\\/");
  if (cut == std::string_view::npos) {
    name += archivePath;
  } else {
    name += '\\';
    name += archivePath.substr(cut + 1);
  }
  return name;
}

bool SplitEndpointUrl(platform::Http& http, const std::string& url,
                      platform::HttpUrlParts& components) {
  return http.CrackUrl(url, components);
}

bool SendFileToEndpoint(platform::Http& http, const ConnectionSettings& settings,
                        const std::string& url, const std::string& filePath,
                        const std::string& userName, const std::string& password) {
  LogCommunication("Uploading file %s", filePath);
  platform::HttpUrlParts parts;
  std::vector<unsigned char> body;
  UploadHandles handles;
  platform::Win32Error ownError = 0;  // a refusal of our own, logged instead of the client's
  bool ok = SplitEndpointUrl(http, url, parts);
  if (ok && !platform::EqualsIgnoringAsciiCase(parts.scheme, "https")) {
    // The credentials and the sample never travel in clear.
    ownError = platform::kErrorWinHttpUnrecognizedScheme;
    ok = false;
  }
  if (ok) {
    switch (ReadUploadArchive(filePath, body)) {
      case ArchiveRead::kRead:
        break;
      case ArchiveRead::kUnreadable:
        LogCommunication("Failed to read file %s", filePath);
        return false;
      case ArchiveRead::kTooLarge:
        LogCommunication(
            "Zip file size is more than permissible upload limit, aborting file upload");
        return false;
    }
    ok = SendArchive(http, settings, parts, UploadObjectName(parts.path, filePath), body, userName,
                     password, handles);
  }
  if (ok) {
    LogCommunication("Successfully uploaded file %s", filePath);
  } else {
    LogCommunication("Failed to upload file %s, 0x%x", filePath,
                     ownError != 0 ? ownError : http.LastError());
  }
  handles.request.reset();
  handles.connection.reset();
  handles.session.reset();
  return ok;
}

bool UploadSample(platform::Http& http, const ConnectionSettings& settings,
                  const std::string& archivePath) {
  const RestoredCredential user(kScrambledServerUser);
  const RestoredCredential password(kScrambledServerPassword);
  const WipedString userText(user.Text());
  const WipedString passwordText(password.Text());
  return SendFileToEndpoint(http, settings, kEndpointUrl, archivePath, userText.Get(),
                            passwordText.Get());
}

}  // namespace upload
