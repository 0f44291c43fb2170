// The stream interface that the zip code reads from and extracts into: an IStream of our own, with
// the slots of COM's IUnknown, ISequentialStream and IStream in their order. Objects count their
// references and destroy themselves on the last Release.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "archive/hresult.h"

namespace archive {

struct Guid {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::array<std::uint8_t, 8> data4;
  friend bool operator==(const Guid&, const Guid&) = default;
};

// 00000000-0000-0000-C000-000000000046
inline constexpr Guid kIidIUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// 0000000C-0000-0000-C000-000000000046
inline constexpr Guid kIidIStream = {
    0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// 0C733A30-2A1C-11CE-ADE5-00AA0044773D
inline constexpr Guid kIidISequentialStream = {
    0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};

// Seek origins (STREAM_SEEK_SET, _CUR, _END).
inline constexpr std::uint32_t kStreamSeekSet = 0;
inline constexpr std::uint32_t kStreamSeekCur = 1;
inline constexpr std::uint32_t kStreamSeekEnd = 2;

// Stat flags.
inline constexpr std::uint32_t kStatFlagDefault = 0;
inline constexpr std::uint32_t kStatFlagNoName = 1;

// STATSTG. Times are FILETIME values (100 ns since 1601-01-01 UTC). `name` is empty (no value)
// when the caller asked for no name.
struct StreamStat {
  std::optional<std::string> name;
  std::uint32_t type = 0;
  std::uint64_t size = 0;
  std::uint64_t mtime = 0;
  std::uint64_t ctime = 0;
  std::uint64_t atime = 0;
  std::uint32_t grfMode = 0;
  std::uint32_t grfLocksSupported = 0;
  Guid clsid = {};
  std::uint32_t grfStateBits = 0;
};

class IUnknown {
 public:
  virtual HResult QueryInterface(const Guid& iid, void** object) = 0;
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;  // objects go away through Release only
};

class ISequentialStream : public IUnknown {
 public:
  virtual HResult Read(void* buffer, std::uint32_t count, std::uint32_t* read) = 0;
  virtual HResult Write(const void* data, std::uint32_t count, std::uint32_t* written) = 0;

 protected:
  ~ISequentialStream() = default;
};

class IStream : public ISequentialStream {
 public:
  virtual HResult Seek(std::int64_t move, std::uint32_t origin, std::uint64_t* newPosition) = 0;
  virtual HResult SetSize(std::uint64_t newSize) = 0;
  virtual HResult CopyTo(IStream* destination, std::uint64_t count, std::uint64_t* read,
                         std::uint64_t* written) = 0;
  virtual HResult Commit(std::uint32_t flags) = 0;
  virtual HResult Revert() = 0;
  virtual HResult LockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t type) = 0;
  virtual HResult UnlockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t type) = 0;
  virtual HResult Stat(StreamStat* stat, std::uint32_t flag) = 0;
  virtual HResult Clone(IStream** clone) = 0;

 protected:
  ~IStream() = default;
};

// QueryInterface for an object whose only interfaces are IStream and its bases.
inline HResult QueryStreamInterface(IStream* self, const Guid& iid, void** object) {
  if (object == nullptr) return kEPointer;
  if (iid == kIidIUnknown || iid == kIidIStream || iid == kIidISequentialStream) {
    *object = self;
    self->AddRef();
    return kSOk;
  }
  *object = nullptr;
  return kENoInterface;
}

// Holds one reference and releases it when it goes away.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(T* object) : object_(object) {}  // takes over a reference
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() { Reset(); }
  void Reset() {
    if (object_ != nullptr) object_->Release();
    object_ = nullptr;
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T** out() {
    Reset();
    return &object_;
  }

 private:
  T* object_ = nullptr;
};

}  // namespace archive
