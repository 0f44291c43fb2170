// The system's HTTP client, with two changes a test needs so that only 127.0.0.1 is reached:
// the build's endpoint URL is split as the local backend's URL (so UploadSample, with its own
// restored credentials, talks to the backend), and auto-detection answers "nothing found"
// without asking the network (WPAD would ask the machine's DNS). Proxy scripts, sessions,
// connections and requests are the real client's.
#pragma once

#include <memory>
#include <string>

#include "platform/http.h"

namespace upload_test {

class RedirectingHttp : public platform::Http {
 public:
  explicit RedirectingHttp(std::string backendUrl);

  std::unique_ptr<platform::HttpSession> OpenSession(const std::string& userAgent,
                                                     platform::HttpAccess access,
                                                     const std::string& proxy,
                                                     bool forProxyDiscovery) override;
  bool CrackUrl(const std::string& url, platform::HttpUrlParts& parts) override;
  platform::Win32Error LastError() const override;

  // How many auto-detections were answered.
  int detections() const { return detections_; }

 private:
  friend class DetectionFreeSession;
  platform::Http& system_;
  std::string backendUrl_;
  platform::Win32Error ownError_ = 0;  // set when this object answered a call itself
  bool ownErrorIsLast_ = false;
  int detections_ = 0;
};

}  // namespace upload_test
