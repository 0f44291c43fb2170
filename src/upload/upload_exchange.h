// The exchange of the upload request with the endpoint: the body is sent whole, a first 401 is
// answered with the server credentials for the scheme the server offers and the body sent again,
// and a request that WinHTTP asks to resend (12032) is sent once more.
#pragma once

#include <string>
#include <vector>

#include "platform/http.h"

namespace upload {

// True when the endpoint answered 200 or 201. Any other status is a failure.
bool RunUploadExchange(platform::Http& http, platform::HttpRequest& request,
                       const std::vector<unsigned char>& body, const std::string& userName,
                       const std::string& password);

}  // namespace upload
