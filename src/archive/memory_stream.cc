/*
 * Implements an in-memory IStream over a byte vector and a 64-bit position that may lie past the
 * end. Read stops at the end, Write grows the vector and zero-fills any gap, Seek only moves the
 * position, and SetSize resizes without moving it. GetMemoryStreamBytes exposes the vector as a
 * span after checking the stream's dynamic type.
 */
#include "archive/memory_stream.h"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "archive/ref_counted.h"

namespace archive {

using archive::HResult;

namespace {

constexpr std::uint32_t kStreamTypeStream = 2;  // STGTY_STREAM

class MemoryStream final : public archive::RefCounted<archive::IStream> {
 public:
  HResult QueryInterface(const archive::Guid& iid, void** object) override {
    return archive::QueryStreamInterface(this, iid, object);
  }

  HResult Read(void* buffer, std::uint32_t count, std::uint32_t* read) override {
    if (buffer == nullptr && count != 0) return archive::kEPointer;
    // A position past the end, after Seek or SetSize, leaves nothing to read, so the call succeeds
    // with zero bytes.
    std::uint64_t available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    const auto done = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, available));
    if (done != 0) std::copy_n(bytes_.data() + position_, done, static_cast<std::uint8_t*>(buffer));
    position_ += done;
    if (read != nullptr) *read = done;
    return archive::kSOk;
  }

  HResult Write(const void* data, std::uint32_t count, std::uint32_t* written) override {
    // *written is zeroed first so that every failure reports no bytes written.
    if (written != nullptr) *written = 0;
    if (data == nullptr && count != 0) return archive::kEPointer;
    if (count == 0) return archive::kSOk;
    // position_ is at most the int64 maximum and count is under 2^32, so this sum cannot wrap. For
    // example, writing 2 bytes at position 10 of a 4-byte stream gives end 12; the resize zeros
    // bytes 4 to 9 and the copy fills 10 and 11.
    const std::uint64_t end = position_ + count;
    if (end > kMaxSize) return archive::kEOutOfMemory;
    try {
      if (end > bytes_.size()) bytes_.resize(static_cast<std::size_t>(end));  // zero-filled gap
    } catch (const std::bad_alloc&) {
      return archive::kEOutOfMemory;
    }
    const auto* source = static_cast<const std::uint8_t*>(data);
    std::copy_n(source, count, bytes_.data() + position_);
    position_ = end;
    if (written != nullptr) *written = count;
    return archive::kSOk;
  }

  HResult Seek(std::int64_t move, std::uint32_t origin, std::uint64_t* newPosition) override {
    std::int64_t base;
    switch (origin) {
      case archive::kStreamSeekSet:
        base = 0;
        break;
      case archive::kStreamSeekCur:
        base = static_cast<std::int64_t>(position_);
        break;
      case archive::kStreamSeekEnd:
        base = static_cast<std::int64_t>(bytes_.size());
        break;
      default:
        return archive::kStgEInvalidFunction;
    }
    // Rejects a target below zero or above the int64 maximum and leaves position_ unchanged; for
    // example, kStreamSeekCur with -5 at position 3 fails.
    if ((move < 0 && base + move < 0) ||
        (move > 0 && move > std::numeric_limits<std::int64_t>::max() - base)) {
      return archive::kStgEInvalidFunction;
    }
    position_ = static_cast<std::uint64_t>(base + move);
    if (newPosition != nullptr) *newPosition = position_;
    return archive::kSOk;
  }

  HResult SetSize(std::uint64_t newSize) override {
    if (newSize > kMaxSize) return archive::kEOutOfMemory;
    try {
      // The position is left alone, so shrinking below it makes later reads return nothing, and a
      // later write zero-fills back up to it.
      bytes_.resize(static_cast<std::size_t>(newSize));
    } catch (const std::bad_alloc&) {
      return archive::kEOutOfMemory;
    }
    return archive::kSOk;
  }

  HResult CopyTo(archive::IStream* destination, std::uint64_t count, std::uint64_t* read,
                 std::uint64_t* written) override {
    if (destination == nullptr) return archive::kEPointer;
    if (destination == this) return archive::kEInvalidArg;  // would read what it is writing
    const std::uint64_t available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    std::uint64_t left = std::min(count, available);
    std::uint64_t moved = 0;
    std::uint64_t taken = 0;
    HResult result = archive::kSOk;
    while (left != 0) {
      // Each Write call gets at most 1 MiB, so every piece fits the 32-bit count.
      const auto piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, 1u << 20));
      std::uint32_t put = 0;
      result = destination->Write(bytes_.data() + position_, piece, &put);
      // The position advances by the whole piece even when the destination took fewer bytes, so
      // *read counts bytes offered and *written counts bytes accepted.
      moved += piece;
      taken += put;
      position_ += piece;
      left -= piece;
      // A failure or a short write ends the copy; the last Write's result is returned, so a short
      // write with a success code still returns success.
      if (archive::Failed(result) || put != piece) break;
    }
    if (read != nullptr) *read = moved;
    if (written != nullptr) *written = taken;
    return result;
  }

  HResult Commit(std::uint32_t /*flags*/) override { return archive::kSOk; }  // nothing buffered
  HResult Revert() override { return archive::kSOk; }
  HResult LockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override {
    return archive::kStgEInvalidFunction;
  }
  HResult UnlockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override {
    return archive::kStgEInvalidFunction;
  }

  HResult Stat(archive::StreamStat* stat, std::uint32_t /*flag*/) override {
    if (stat == nullptr) return archive::kEPointer;
    *stat = {};
    stat->type = kStreamTypeStream;
    stat->size = bytes_.size();
    return archive::kSOk;
  }

  HResult Clone(archive::IStream** clone) override {
    if (clone != nullptr) *clone = nullptr;
    return archive::kENotImpl;
  }

  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  // The destructor is private, so outside code can neither delete the object nor place one on the
  // stack.
  ~MemoryStream() = default;

  // A memory stream's size is bounded by what a 32-bit count could ever describe many times over;
  // this keeps position arithmetic from wrapping.
  static constexpr std::uint64_t kMaxSize = std::uint64_t{1} << 40;

  std::vector<std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
};

}  // namespace

HResult CreateMemoryStream(archive::IStream** stream) {
  if (stream == nullptr) return archive::kEPointer;
  *stream = new (std::nothrow) MemoryStream;
  return *stream == nullptr ? archive::kEOutOfMemory : archive::kSOk;
}

HResult GetMemoryStreamBytes(archive::IStream* stream, std::span<const std::uint8_t>* bytes) {
  // dynamic_cast yields null for any other IStream type, which is how such streams are refused.
  auto* memory = dynamic_cast<MemoryStream*>(stream);
  if (memory == nullptr || bytes == nullptr) return archive::kEInvalidArg;
  *bytes = memory->bytes();
  return archive::kSOk;
}

}  // namespace archive
