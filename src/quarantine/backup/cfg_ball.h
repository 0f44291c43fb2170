// A sectioned settings text ("[Section]" headers and "key=value" lines), held
// as UTF-16 and loaded from UTF-8. The legacy backup keeps its item description
// in this form. CfgBall is reference counted: it starts at 1 and destroys
// itself when Release brings the count to 0.
#pragma once

#include <cstdint>
#include <utility>

namespace quarantine {

// Walks a list of names (sections or keys).
class CfgBallIterator {
 public:
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;
  // Back to the first name.
  virtual void Reset() = 0;
  // False at the end. Otherwise copies the next name (at most size-1
  // characters and a zero) when a buffer and a size are given, and moves past
  // it.
  virtual bool Next(char16_t* buffer, std::uint32_t size) = 0;

 protected:
  virtual ~CfgBallIterator() = default;
};

// Section and key arguments may be null, which counts as the empty name
// (except for GetValueLength, where it gives 0).
class CfgBall {
 public:
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;
  virtual void Clear() = 0;
  // Copies up to `size` characters of the text (no terminator) and returns the
  // number copied; with no buffer or size 0 returns the whole length.
  virtual std::uint32_t GetText(char16_t* buffer, std::uint32_t size) = 0;
  // Writes the text as UTF-8 (whole characters only) into at most `size` bytes
  // and returns the number of bytes the whole text needs.
  virtual std::uint32_t SaveUtf8(char* buffer, std::uint32_t size) = 0;
  virtual bool SetText(const char16_t* text, std::uint32_t length) = 0;
  // Replaces the text with the UTF-16 form of UTF-8 bytes; a length of
  // kUpToZero reads up to the first zero byte. No bytes: false.
  virtual bool LoadUtf8(const char* bytes, std::uint32_t length) = 0;
  virtual bool DeleteSection(const char16_t* section) = 0;
  virtual bool DeleteKey(const char16_t* section, const char16_t* key) = 0;
  // New iterators (count 1) or null when memory runs out.
  virtual CfgBallIterator* EnumSections() = 0;
  virtual CfgBallIterator* EnumKeys(const char16_t* section) = 0;
  // Value length plus 1 when the entry exists, else 0.
  virtual std::uint32_t GetValueLength(const char16_t* section, const char16_t* key) = 0;
  virtual bool GetString(const char16_t* section, const char16_t* key, char16_t* buffer,
                         std::uint32_t size) = 0;
  // False when memory runs out, or when the section, key or value cannot be
  // written as one line that reads back the same (see cfg_ball.cc).
  virtual bool SetString(const char16_t* section, const char16_t* key, const char16_t* value) = 0;
  // `out` points to an integer of the width's size (std::int64_t for 64,
  // std::int32_t for 32, ...; a one-byte boolean for 1). Any other width
  // returns false; a missing entry leaves `out` untouched.
  virtual bool GetInteger(const char16_t* section, const char16_t* key, int width, void* out) = 0;
  virtual bool SetInteger(const char16_t* section, const char16_t* key, int width,
                          std::int64_t value) = 0;

  static constexpr std::uint32_t kUpToZero = 0xFFFFFFFFu;

 protected:
  virtual ~CfgBall() = default;
};

// The settings text's only implementation, empty, with room for `capacity`
// characters. Null when memory runs out.
CfgBall* CreateCfgBallImp(std::uint32_t capacity = 1000);

// Holds one reference to a CfgBall or a CfgBallIterator and gives it up when it
// goes away.
template <typename T>
class CfgRef {
 public:
  CfgRef() = default;
  explicit CfgRef(T* adopted) : object_(adopted) {}
  CfgRef(CfgRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  CfgRef& operator=(CfgRef&& other) noexcept {
    if (this != &other) reset(std::exchange(other.object_, nullptr));
    return *this;
  }
  CfgRef(const CfgRef&) = delete;
  CfgRef& operator=(const CfgRef&) = delete;
  ~CfgRef() { reset(); }

  void reset(T* adopted = nullptr) {
    if (object_ != nullptr) object_->Release();
    object_ = adopted;
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

using CfgBallRef = CfgRef<CfgBall>;
using CfgBallIteratorRef = CfgRef<CfgBallIterator>;

}  // namespace quarantine
