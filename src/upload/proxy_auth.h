// Authentication challenges: the proxy's, answered by a HEAD pre-flight before the upload, and
// the choice of scheme shared with the server's challenge.
#pragma once

#include <cstdint>

#include "platform/http.h"
#include "upload/connection_settings.h"

namespace upload {

// The strongest scheme of `supported`, in the order Negotiate, NTLM, Passport, Digest, Basic;
// 0 when none of them is offered.
std::uint32_t ChooseAuthScheme(std::uint32_t supported);

// Sends the pre-flight `request` (a HEAD) and answers a 407 with the proxy credentials once.
// True when the request went through without a proxy challenge left open: any status but 407.
bool NegotiateProxyAuth(const ConnectionSettings& settings, platform::HttpRequest& request);

}  // namespace upload
