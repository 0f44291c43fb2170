// The registry root key names of the index and the Windows handle values they
// stand for.
#pragma once

#include <cstdint>
#include <string_view>

namespace quarantine {

// "HKLM", "HKCU", "HKCR", "HKU" and "HKCC", in any letter case, give their
// predefined root key; any other text gives false and leaves `rootKey` alone.
bool RootKeyFromName(std::string_view name, std::uint32_t* rootKey);

}  // namespace quarantine
