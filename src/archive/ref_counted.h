// The reference counting of the COM-shaped objects: an object starts with one reference, held
// by whoever made it, and deletes itself when the last one is released.
#pragma once

#include <atomic>
#include <cstdint>

namespace archive {

template <typename Interface>
class RefCounted : public Interface {
 public:
  std::uint32_t AddRef() override { return ++references_; }
  std::uint32_t Release() override {
    const std::uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  RefCounted() = default;
  virtual ~RefCounted() = default;  // objects go away through Release only

 private:
  std::atomic<std::uint32_t> references_{1};
};

}  // namespace archive
