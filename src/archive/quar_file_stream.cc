/*
 * Adapts an owned platform::StreamFile to the archive IStream interface: each call converts its
 * arguments to the platform layer's form, forwards them to the file and maps a non-zero Win32
 * error to an HRESULT. Create opens a file at a path, and Wrap takes ownership of one already
 * open; both null the out-pointer first, so a failure never leaves a stale value. CopyTo, Commit,
 * Revert, LockRegion, UnlockRegion and Clone log at level 2 and return kENotImpl.
 */
#include "archive/quar_file_stream.h"

#include <limits>
#include <new>

#include "base/log.h"
#include "base/long_path_form.h"

namespace archive {

using archive::HResult;

namespace {

constexpr int kLogLevel = 2;

// A failed call's Win32 error as an HRESULT (the platform layer reports a failure only with a
// non-zero error, so it never reads as success).
HResult FailureResult(platform::Win32Error error) { return archive::HResultFromWin32(error); }

}  // namespace

HResult QuarFileStream::Create(const std::string& path, archive::IStream** stream) {
  if (stream == nullptr) return archive::kEPointer;
  *stream = nullptr;
  auto file = std::make_unique<platform::StreamFile>();
  // A non-zero error from Open ends creation, and the unique_ptr then closes and frees the file.
  if (platform::Win32Error error =
          file->Open(base::LongPathForm(path, base::kCreateDirectoryLimit))) {
    return FailureResult(error);
  }
  return Wrap(std::move(file), path, stream);
}

HResult QuarFileStream::Wrap(std::unique_ptr<platform::StreamFile> file, const std::string& path,
                             archive::IStream** stream) {
  if (stream == nullptr) return archive::kEPointer;
  *stream = nullptr;
  // The file moves into the new object, which owns it from here on.
  auto* object = new (std::nothrow) QuarFileStream(std::move(file), path);
  if (object == nullptr) return archive::kEOutOfMemory;  // the file is closed on the way out
  *stream = object;
  return archive::kSOk;
}

HResult QuarFileStream::QueryInterface(const archive::Guid& iid, void** object) {
  return archive::QueryStreamInterface(this, iid, object);
}

HResult QuarFileStream::Read(void* buffer, std::uint32_t count, std::uint32_t* read) {
  std::uint32_t done = 0;
  if (buffer == nullptr && count != 0) return archive::kEPointer;
  // The count the platform read leaves in done is passed back even when the read fails.
  const platform::Win32Error error = file_->Read(buffer, count, done);
  if (read != nullptr) *read = done;
  return error ? FailureResult(error) : archive::kSOk;
}

HResult QuarFileStream::Write(const void* data, std::uint32_t count, std::uint32_t* written) {
  std::uint32_t done = 0;
  if (data == nullptr && count != 0) return archive::kEPointer;
  const platform::Win32Error error = file_->Write(data, count, done);
  if (written != nullptr) *written = done;
  return error ? FailureResult(error) : archive::kSOk;
}

HResult QuarFileStream::Seek(std::int64_t move, std::uint32_t origin, std::uint64_t* newPosition) {
  platform::SeekOrigin from;
  switch (origin) {
    case archive::kStreamSeekSet:
      from = platform::SeekOrigin::kBegin;
      break;
    case archive::kStreamSeekCur:
      from = platform::SeekOrigin::kCurrent;
      break;
    case archive::kStreamSeekEnd:
      from = platform::SeekOrigin::kEnd;
      break;
    default:
      // An unknown origin is refused before the file is touched.
      return archive::kStgEInvalidFunction;
  }
  std::int64_t position = 0;
  if (platform::Win32Error error = file_->Seek(move, from, position)) {
    return FailureResult(error);
  }
  if (newPosition != nullptr) *newPosition = static_cast<std::uint64_t>(position);
  return archive::kSOk;
}

HResult QuarFileStream::SetSize(std::uint64_t newSize) {
  // Sizes above the int64 maximum cannot be passed to the signed seek, so they fail with an
  // invalid-parameter HRESULT.
  if (newSize > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return archive::HResultFromWin32(platform::kErrorInvalidParameter);
  }
  std::int64_t position = 0;
  // The size is set by seeking to newSize and ending the file there, so the file position stays at
  // newSize and a following Read or Write starts from it.
  if (platform::Win32Error error =
          file_->Seek(static_cast<std::int64_t>(newSize), platform::SeekOrigin::kBegin, position)) {
    return FailureResult(error);
  }
  if (platform::Win32Error error = file_->SetEndOfFile()) return FailureResult(error);
  return archive::kSOk;
}

HResult QuarFileStream::CopyTo(archive::IStream* /*destination*/, std::uint64_t /*count*/,
                               std::uint64_t* /*read*/, std::uint64_t* /*written*/) {
  base::LogMessage(kLogLevel, base::kLogQuarantine,
                   "Quarantine Library called ISTream::CopyTo. This should be impmented.");
  return archive::kENotImpl;
}

HResult QuarFileStream::Commit(std::uint32_t /*flags*/) {
  base::LogMessage(kLogLevel, base::kLogQuarantine,
                   "Quarantine Library called ISTream::Commit. This should be impmented.");
  return archive::kENotImpl;
}

HResult QuarFileStream::Revert() {
  base::LogMessage(kLogLevel, base::kLogQuarantine,
                   "Quarantine Library called ISTream::Revert. This should be impmented.");
  return archive::kENotImpl;
}

HResult QuarFileStream::LockRegion(std::uint64_t /*offset*/, std::uint64_t /*count*/,
                                   std::uint32_t /*type*/) {
  base::LogMessage(kLogLevel, base::kLogQuarantine,
                   "Quarantine Library called ISTream::LockRegion. This should be impmented.");
  return archive::kENotImpl;
}

HResult QuarFileStream::UnlockRegion(std::uint64_t /*offset*/, std::uint64_t /*count*/,
                                     std::uint32_t /*type*/) {
  base::LogMessage(kLogLevel, base::kLogQuarantine,
                   "Quarantine Library called ISTream::UnlockRegion. This should be impmented.");
  return archive::kENotImpl;
}

HResult QuarFileStream::Stat(archive::StreamStat* stat, std::uint32_t flag) {
  if (stat == nullptr) return archive::kEPointer;
  std::int64_t size = 0;
  // Fields are filled one by one without clearing the rest, so fields not set here keep whatever
  // the caller's StreamStat held. A failing size or times query returns after some fields may
  // already be written.
  if (platform::Win32Error error = file_->Size(size)) return FailureResult(error);
  stat->size = static_cast<std::uint64_t>(size);
  // kStatFlagNoName clears the name; any other flag copies the path the stream was made with.
  if (flag == archive::kStatFlagNoName) {
    stat->name.reset();
  } else {
    stat->name = path_;
  }
  platform::FileTimes times;
  if (platform::Win32Error error = file_->GetTimes(times)) return FailureResult(error);
  stat->ctime = times.creation;
  stat->atime = times.lastAccess;
  stat->mtime = times.lastWrite;
  return archive::kSOk;
}

HResult QuarFileStream::Clone(archive::IStream** /*clone*/) {
  base::LogMessage(kLogLevel, base::kLogQuarantine,
                   "Quarantine Library called ISTream::Clone. This should be impmented.");
  return archive::kENotImpl;
}

}  // namespace archive
