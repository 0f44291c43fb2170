// The upload's log messages: level 123, category "Communication".
#pragma once

#include <type_traits>

#include "base/log.h"

namespace upload {

template <typename... Args>
void LogCommunication(base::LogFormat<std::type_identity_t<const Args&>...> format,
                      const Args&... args) {
  base::LogMessage<Args...>(base::kLogLevelMain, base::kLogCommunication, format, args...);
}

}  // namespace upload
