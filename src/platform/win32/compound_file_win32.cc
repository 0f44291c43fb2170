// Compound files through structured storage (StgOpenStorage, StgCreateDocfile).
#include <windows.h>
// After windows.h.
#include <objbase.h>

#include <mutex>
#include <utility>

#include "platform/compound_file.h"
#include "platform/win32/wide.h"

namespace platform {

namespace {

// Every entry point calls this before any storage call; the once_flag makes CoInitializeEx run at
// most once per process, and its result is ignored.
void InitialiseCom() {
  static std::once_flag once;
  // The program runs on one thread; S_FALSE (already initialised) is fine too.
  std::call_once(once, [] { (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); });
}

// Holds one COM interface and releases it.
template <typename T>
class ComPtr {
 public:
  // Starts empty; Out() lets a COM call fill it, and the destructor releases whatever that call
  // left there.
  ComPtr() = default;
  // Copying is deleted, so two wrappers never release the same interface.
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() {
    if (object_ != nullptr) object_->Release();
  }
  T** Out() { return &object_; }
  T* Get() const { return object_; }
  T* operator->() const { return object_; }

 private:
  T* object_ = nullptr;
};

// Storage results carry the Win32 code in their low word; other failures are
// damage or memory.
Win32Error ErrorFromResult(HRESULT result) {
  // Maps a storage HRESULT to a Win32 code. Example: STG_E_FILENOTFOUND is 0x80030002, facility
  // storage and code 2, so 2 comes back; STG_E_INVALIDHEADER has code 0xFB, which is 0xF0 or
  // above, so it becomes kErrorFileCorrupt.
  if (result == E_OUTOFMEMORY) return 14;  // ERROR_OUTOFMEMORY
  const int facility = HRESULT_FACILITY(result);
  if (facility == FACILITY_STORAGE || facility == FACILITY_WIN32) {
    const Win32Error code = HRESULT_CODE(result);
    // Storage codes from 0xF0 up (STG_E_INVALIDHEADER...) are its own, not Win32 codes.
    if (facility == FACILITY_STORAGE && code >= 0xF0) return kErrorFileCorrupt;
    // A code of 0, or 0x100 and up, gives no usable Win32 code and falls through to
    // kErrorFileCorrupt.
    if (code != 0 && code < 0x100) return code;
  }
  return kErrorFileCorrupt;
}

// Owns the IStream handed to it, which OpenStream has already opened, and releases it on
// destruction.
class StorageStream final : public CompoundStream {
 public:
  explicit StorageStream(IStream* stream) : stream_(stream) {}
  ~StorageStream() override { stream_->Release(); }

  Win32Error Size(std::uint64_t& size) override {
    STATSTG status{};
    // STATFLAG_NONAME skips the name, so there is no pwcsName to free here.
    const HRESULT result = stream_->Stat(&status, STATFLAG_NONAME);
    if (FAILED(result)) return ErrorFromResult(result);
    size = status.cbSize.QuadPart;
    return kErrorSuccess;
  }

  Win32Error Read(void* buffer, std::uint32_t size, std::uint32_t& done) override {
    ULONG got = 0;
    const HRESULT result = stream_->Read(buffer, size, &got);
    // The count is passed on even when the read fails, so a caller sees any bytes that did arrive.
    done = got;
    return FAILED(result) ? ErrorFromResult(result) : kErrorSuccess;
  }

 private:
  IStream* stream_;
};

// Owns the IStorage from OpenCompoundFile; each stream is opened read-only and exclusive, so the
// same stream cannot be opened twice at once.
class StorageFile final : public CompoundFile {
 public:
  explicit StorageFile(IStorage* storage) : storage_(storage) {}
  ~StorageFile() override { storage_->Release(); }

  Win32Error OpenStream(const std::string& name, std::unique_ptr<CompoundStream>& stream) override {
    IStream* opened = nullptr;
    const std::wstring wide = win32::Wide(name);
    const HRESULT result =
        storage_->OpenStream(wide.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &opened);
    if (FAILED(result)) return ErrorFromResult(result);
    stream = std::make_unique<StorageStream>(opened);
    return kErrorSuccess;
  }

  Win32Error StreamNames(std::vector<std::string>& names) override {
    names.clear();
    ComPtr<IEnumSTATSTG> elements;
    // The enumerator comes back in a ComPtr, so every return below releases it.
    HRESULT result = storage_->EnumElements(0, nullptr, 0, elements.Out());
    if (FAILED(result)) return ErrorFromResult(result);
    STATSTG status{};
    // Next returns S_FALSE once the elements run out; that is not FAILED, so a finished walk
    // reports success.
    while ((result = elements->Next(1, &status, nullptr)) == S_OK) {
      if (status.type == STGTY_STREAM && status.pwcsName != nullptr) {
        names.push_back(win32::Narrow(status.pwcsName));
      }
      // The name is freed for every element, streams or not, because Next allocates it each time.
      CoTaskMemFree(status.pwcsName);
    }
    return FAILED(result) ? ErrorFromResult(result) : kErrorSuccess;
  }

 private:
  IStorage* storage_;
};

}  // namespace

// The file opens read-only and share-exclusive; on success the StorageFile owns the storage, and
// on failure `file` is left untouched.
Win32Error OpenCompoundFile(const std::string& path, std::unique_ptr<CompoundFile>& file) {
  InitialiseCom();
  const std::wstring wide = win32::Wide(path);
  IStorage* storage = nullptr;
  const HRESULT result =
      StgOpenStorage(wide.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage);
  // For an existing file this means it is not a compound file at all.
  if (result == STG_E_FILEALREADYEXISTS) return kErrorFileCorrupt;
  if (FAILED(result)) return ErrorFromResult(result);
  file = std::make_unique<StorageFile>(storage);
  return kErrorSuccess;
}

Win32Error WriteCompoundFile(const std::string& path,
                             const std::vector<CompoundStreamData>& streams) {
  InitialiseCom();
  const std::wstring wide = win32::Wide(path);
  Win32Error error = kErrorSuccess;
  {
    ComPtr<IStorage> storage;
    HRESULT result = StgCreateDocfile(
        wide.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, storage.Out());
    if (FAILED(result)) return ErrorFromResult(result);
    for (const CompoundStreamData& data : streams) {
      ComPtr<IStream> stream;
      const std::wstring name = win32::Wide(data.name);
      result = storage->CreateStream(name.c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE,
                                     0, 0, stream.Out());
      if (SUCCEEDED(result) && !data.bytes.empty()) {
        ULONG written = 0;
        result = stream->Write(data.bytes.data(), static_cast<ULONG>(data.bytes.size()), &written);
        // A short write becomes STG_E_WRITEFAULT (0x8003001D), which ErrorFromResult turns into
        // the Win32 code 0x1D.
        if (SUCCEEDED(result) && written != data.bytes.size()) result = STG_E_WRITEFAULT;
      }
      // The first failing stream stops the loop, and the error check below skips Commit.
      if (FAILED(result)) break;
    }
    // Nothing is kept unless Commit runs; with an empty list the committed file holds no streams.
    if (SUCCEEDED(result)) result = storage->Commit(STGC_DEFAULT);
    if (FAILED(result)) error = ErrorFromResult(result);
  }
  // On any failure after creation the partial file is deleted, so no half-written compound file is
  // left under `path`.
  if (error != kErrorSuccess) DeleteFileW(wide.c_str());
  return error;
}

}  // namespace platform
