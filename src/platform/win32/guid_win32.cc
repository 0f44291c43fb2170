/*
 * Fills a Guid with the bytes of a new GUID from CoCreateGuid, keeping GUID memory layout.
 */
#include <objbase.h>
#include <windows.h>

#include <cstring>

#include "platform/guid.h"

namespace platform {

Win32Error CreateGuid(Guid& guid) {
  GUID made{};
  const HRESULT result = ::CoCreateGuid(&made);
  if (FAILED(result)) {
    const Win32Error code = static_cast<Win32Error>(HRESULT_CODE(result));
    // A failure whose code part is 0 becomes kErrorNotSupported, so it never reads as success.
    return code != kErrorSuccess ? code : kErrorNotSupported;
  }
  static_assert(sizeof(made) == sizeof(guid.bytes));
  std::memcpy(guid.bytes.data(), &made, sizeof(made));
  return kErrorSuccess;
}

}  // namespace platform
