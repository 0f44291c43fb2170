// Options for the backend's listening sockets. cpp-httplib's default sets SO_REUSEPORT on Linux,
// which lets a second server bind the same port and take a share of its connections; a test
// would then talk to whichever backend the kernel picks. Ours keep a port to one listener.
#pragma once

namespace backend {

// SO_REUSEADDR only: a port just freed can be bound again, a port in use cannot.
void ExclusiveListenOptions(int socket);

}  // namespace backend
