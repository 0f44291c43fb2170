#include "platform/registry.h"

namespace platform {

namespace {

// There is no registry on a POSIX host: no key exists.
class NoRegistry final : public Registry {
 public:
  Win32Error OpenLocalMachineKey(std::string_view /*subKey*/,
                                 std::unique_ptr<RegistryKey>& key) override {
    key.reset();
    return kErrorFileNotFound;
  }
};

}  // namespace

Registry& HostRegistry() {
  static NoRegistry registry;
  return registry;
}

}  // namespace platform
