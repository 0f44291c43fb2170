// Compound files through libgsf. Share-exclusive opening is an exclusive
// non-blocking flock on the file, held while the storage is open.
#include <fcntl.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "platform/case_fold.h"
#include "platform/compound_file.h"
#include "platform/posix/errno_to_win32.h"
#include "platform/posix/native_path.h"
#include "platform/posix/open_descriptor.h"
#include "platform/text.h"

namespace platform {

namespace {

constexpr Win32Error kErrorWriteFault = 29;

using posix::ErrnoContext;
using posix::NativePath;
using posix::Win32ErrorFromErrno;

void InitialiseGsf() {
  static std::once_flag once;
  std::call_once(once, [] {
    // libgsf reports damaged files through GLib's log (under several domains,
    // some without one) as well as through its results. The results are what
    // we act on, and the program writes nothing to the console: every GLib
    // message is dropped, whether logged the classic or the structured way.
    // (A fatal error still ends the process after its handler, as GLib wants.)
    g_log_set_default_handler([](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    g_log_set_writer_func(
        [](GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; },
        nullptr, nullptr);
    g_set_print_handler([](const gchar*) {});
    g_set_printerr_handler([](const gchar*) {});
    gsf_init();
  });
}

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// Structured storage compares element names without regard to case (same
// length, same characters once case is folded); libgsf compares them exactly.
bool SameElementName(const char* stored, const std::string& asked) {
  if (stored == nullptr) return false;
  const std::u16string a = Utf8ToUtf16(stored);
  const std::u16string b = Utf8ToUtf16(asked);
  return a.size() == b.size() && LowerCaseUtf16(a) == LowerCaseUtf16(b);
}

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileClose>;

class GsfStream final : public CompoundStream {
 public:
  explicit GsfStream(GObjectPtr<GsfInput> input) : input_(std::move(input)) {}

  Win32Error Size(std::uint64_t& size) override {
    const gsf_off_t length = gsf_input_size(input_.get());
    if (length < 0) return kErrorFileCorrupt;
    size = static_cast<std::uint64_t>(length);
    return kErrorSuccess;
  }

  Win32Error Read(void* buffer, std::uint32_t size, std::uint32_t& done) override {
    done = 0;
    const gsf_off_t remaining = gsf_input_remaining(input_.get());
    const std::uint32_t count =
        static_cast<std::uint32_t>(std::min<gsf_off_t>(std::max<gsf_off_t>(remaining, 0), size));
    if (count == 0) return kErrorSuccess;
    // A damaged block chain makes the read fail rather than return short.
    if (gsf_input_read(input_.get(), count, static_cast<guint8*>(buffer)) == nullptr) {
      return kErrorFileCorrupt;
    }
    done = count;
    return kErrorSuccess;
  }

 private:
  GObjectPtr<GsfInput> input_;
};

class GsfCompoundFile final : public CompoundFile {
 public:
  // Members go in reverse: the storage, then its input, then the locked file.
  GsfCompoundFile(FilePtr file, GObjectPtr<GsfInput> input, GObjectPtr<GsfInfile> storage)
      : file_(std::move(file)), input_(std::move(input)), storage_(std::move(storage)) {}

  Win32Error OpenStream(const std::string& name, std::unique_ptr<CompoundStream>& stream) override {
    GObjectPtr<GsfInput> child(gsf_infile_child_by_name(storage_.get(), name.c_str()));
    if (!child) {
      const int count = gsf_infile_num_children(storage_.get());
      for (int i = 0; i < count && !child; ++i) {
        if (SameElementName(gsf_infile_name_by_index(storage_.get(), i), name)) {
          child.reset(gsf_infile_child_by_index(storage_.get(), i));
        }
      }
    }
    if (!child) return kErrorFileNotFound;
    // A storage below the root is not a stream.
    if (GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0) {
      return kErrorFileNotFound;
    }
    stream = std::make_unique<GsfStream>(std::move(child));
    return kErrorSuccess;
  }

  Win32Error StreamNames(std::vector<std::string>& names) override {
    names.clear();
    const int count = gsf_infile_num_children(storage_.get());
    for (int i = 0; i < count; ++i) {
      GObjectPtr<GsfInput> child(gsf_infile_child_by_index(storage_.get(), i));
      if (!child) return kErrorFileCorrupt;
      if (GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0) {
        continue;
      }
      const char* name = gsf_infile_name_by_index(storage_.get(), i);
      names.emplace_back(name == nullptr ? "" : name);
    }
    return kErrorSuccess;
  }

 private:
  FilePtr file_;
  GObjectPtr<GsfInput> input_;
  GObjectPtr<GsfInfile> storage_;
};

}  // namespace

Win32Error OpenCompoundFile(const std::string& path, std::unique_ptr<CompoundFile>& file) {
  InitialiseGsf();
  std::string native;
  if (const Win32Error error = NativePath(path, native); error != kErrorSuccess) return error;

  int descriptor = -1;
  if (const Win32Error error =
          posix::OpenDescriptor(native, O_RDONLY | O_CLOEXEC | O_NOFOLLOW, ErrnoContext::kFile,
                                posix::FolderOpening::kRefused, descriptor)) {
    return error;
  }
  FilePtr stdioFile(::fdopen(descriptor, "rb"));
  if (!stdioFile) {
    const int error = errno;
    ::close(descriptor);
    return Win32ErrorFromErrno(error, ErrnoContext::kFile);
  }
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    return Win32ErrorFromErrno(errno, ErrnoContext::kLock);
  }

  // libgsf reads through the FILE; it stays ours to close (after the storage).
  GError* rawError = nullptr;
  GObjectPtr<GsfInput> input(gsf_input_stdio_new_FILE(native.c_str(), stdioFile.get(), TRUE));
  if (!input) return kErrorNotEnoughMemory;
  GObjectPtr<GsfInfile> storage(gsf_infile_msole_new(input.get(), &rawError));
  GErrorPtr error(rawError);
  if (!storage) return kErrorFileCorrupt;
  file =
      std::make_unique<GsfCompoundFile>(std::move(stdioFile), std::move(input), std::move(storage));
  return kErrorSuccess;
}

Win32Error WriteCompoundFile(const std::string& path,
                             const std::vector<CompoundStreamData>& streams) {
  InitialiseGsf();
  std::string native;
  if (const Win32Error error = NativePath(path, native); error != kErrorSuccess) return error;

  GError* rawError = nullptr;
  GObjectPtr<GsfOutput> output(gsf_output_stdio_new(native.c_str(), &rawError));
  GErrorPtr error(rawError);
  // libgsf's own error codes say little; the file could not be created.
  if (!output) return kErrorAccessDenied;
  GObjectPtr<GsfOutfile> storage(gsf_outfile_msole_new(output.get()));
  if (!storage) return kErrorNotEnoughMemory;

  bool written = true;
  for (const CompoundStreamData& stream : streams) {
    GObjectPtr<GsfOutput> child(gsf_outfile_new_child(storage.get(), stream.name.c_str(), FALSE));
    if (!child) {
      written = false;
      break;
    }
    const auto* bytes = reinterpret_cast<const guint8*>(stream.bytes.data());
    if (!stream.bytes.empty() && !gsf_output_write(child.get(), stream.bytes.size(), bytes)) {
      written = false;
    }
    if (!gsf_output_close(child.get())) written = false;
    if (!written) break;
  }
  if (!gsf_output_close(GSF_OUTPUT(storage.get()))) written = false;
  // Closing the storage normally closes the file under it too.
  if (!gsf_output_is_closed(output.get()) && !gsf_output_close(output.get())) written = false;
  if (!written) {
    ::unlink(native.c_str());
    return kErrorWriteFault;
  }
  return kErrorSuccess;
}

}  // namespace platform
