/*
 * Sets SO_REUSEADDR, and nothing else, on the given listening socket.
 */
#include "backend/listen_socket_options.h"

#include <sys/socket.h>

namespace backend {

void ExclusiveListenOptions(int socket) {
  int yes = 1;
  setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace backend
