#include "platform/win32/proxy_discovery_win32.h"

#include <process.h>

#include <atomic>
#include <memory>
#include <new>

#include "platform/win32/wide.h"

namespace platform::win32 {
namespace {

std::atomic<long long> testTimeoutMs{0};

struct KernelHandleCloser {
  void operator()(HANDLE handle) const {
    if (handle != nullptr) ::CloseHandle(handle);
  }
};
using KernelHandle = std::unique_ptr<void, KernelHandleCloser>;

// The strings WinHttpGetProxyForUrl allocates for its caller.
struct ProxyInfo {
  WINHTTP_PROXY_INFO info{};
  ~ProxyInfo() {
    if (info.lpszProxy != nullptr) ::GlobalFree(info.lpszProxy);
    if (info.lpszProxyBypass != nullptr) ::GlobalFree(info.lpszProxyBypass);
  }
};

// Everything the worker touches. The caller and the worker each hold it; whoever lets go last
// frees it (and closes the session), so a caller that stopped waiting leaves nothing behind
// that the worker still needs.
struct DiscoveryJob {
  SharedWinHttpHandle session;
  std::wstring url;
  std::wstring configUrl;
  bool autoDetect = false;
  KernelHandle done;  // set by the worker once the results below are written
  bool succeeded = false;
  bool hasProxy = false;
  std::wstring proxy;
  DWORD error = 0;
};

// A build without detection (tests, demo) never asks DHCP or DNS for a WPAD host.
constexpr bool kAutoDetectionBuilt = VAULTLIFT_PROXY_AUTODETECT != 0;

void Discover(DiscoveryJob& job) {
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (job.autoDetect && !kAutoDetectionBuilt) {
    job.error = ERROR_WINHTTP_AUTODETECTION_FAILED;
    return;
  }
  if (job.autoDetect) {
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  } else {
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = job.configUrl.c_str();
  }
  options.fAutoLogonIfChallenged = FALSE;
  ProxyInfo result;
  if (!::WinHttpGetProxyForUrl(job.session.get(), job.url.c_str(), &options, &result.info)) {
    job.error = ::GetLastError();
    return;
  }
  try {
    if (result.info.lpszProxy != nullptr) {
      job.proxy = result.info.lpszProxy;
      job.hasProxy = true;
    }
    job.succeeded = true;
  } catch (const std::bad_alloc&) {
    job.error = ERROR_NOT_ENOUGH_MEMORY;
  }
}

unsigned __stdcall DiscoveryThread(void* argument) {
  // The worker's own share of the job, handed over by the caller.
  const std::unique_ptr<std::shared_ptr<DiscoveryJob>> share(
      static_cast<std::shared_ptr<DiscoveryJob>*>(argument));
  DiscoveryJob& job = **share;
  Discover(job);
  ::SetEvent(job.done.get());
  return 0;
}

DWORD TimeoutMs() {
  const long long test = testTimeoutMs.load();
  if (test > 0) return static_cast<DWORD>(test);
  return static_cast<DWORD>(kProxyDiscoveryTimeout.count());
}

}  // namespace

void SetProxyDiscoveryTimeoutForTesting(std::chrono::milliseconds timeout) {
  testTimeoutMs.store(timeout.count());
}

bool FindProxyForUrl(const SharedWinHttpHandle& session, const std::string& url,
                     const HttpAutoProxyOptions& options, std::string& proxy, bool& hasProxy,
                     Win32Error& error) {
  proxy.clear();
  hasProxy = false;
  auto job = std::make_shared<DiscoveryJob>();
  job->session = session;
  job->url = Wide(url);
  job->configUrl = Wide(options.configUrl);
  job->autoDetect = options.autoDetect;
  job->done.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!job->done) {
    error = ::GetLastError();
    return false;
  }
  auto workerShare = std::make_unique<std::shared_ptr<DiscoveryJob>>(job);
  const uintptr_t started =
      ::_beginthreadex(nullptr, 0, DiscoveryThread, workerShare.get(), 0, nullptr);
  if (started == 0) {
    error = ERROR_NOT_ENOUGH_MEMORY;  // _beginthreadex reports through errno: no thread resources
    return false;
  }
  workerShare.release();  // the worker owns its share now
  const KernelHandle thread(reinterpret_cast<HANDLE>(started));
  if (::WaitForSingleObject(job->done.get(), TimeoutMs()) != WAIT_OBJECT_0) {
    // The worker cannot be stopped safely (it may hold locks inside WinHTTP or the heap); it is
    // left to finish or to end with the process, on idle time only, holding only its own share.
    ::SetThreadPriority(thread.get(), THREAD_PRIORITY_IDLE);
    error = ERROR_WINHTTP_TIMEOUT;
    return false;
  }
  if (!job->succeeded) {
    error = job->error;
    return false;
  }
  hasProxy = job->hasProxy;
  proxy = Narrow(job->proxy);
  return true;
}

}  // namespace platform::win32
