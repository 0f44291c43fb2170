/*
 * Maps a root key name to its handle value with a linear scan of a five-entry table that ignores
 * ASCII letter case.
 */
#include "quarantine/store/registry_root.h"

#include "platform/text.h"
#include "quarantine/store/quar_item.h"

namespace quarantine {

bool RootKeyFromName(std::string_view name, std::uint32_t* rootKey) {
  struct Root {
    std::string_view name;
    std::uint32_t key;
  };
  static constexpr Root kRoots[] = {
      {"HKLM", kHkeyLocalMachine}, {"HKCU", kHkeyCurrentUser},   {"HKCR", kHkeyClassesRoot},
      {"HKU", kHkeyUsers},         {"HKCC", kHkeyCurrentConfig},
  };
  for (const Root& root : kRoots) {
    if (platform::EqualsIgnoringAsciiCase(name, root.name)) {
      // A null `rootKey` still lets a caller test whether a name is known.
      if (rootKey != nullptr) *rootKey = root.key;
      return true;
    }
  }
  return false;
}

}  // namespace quarantine
