/*
 * Runs a PAC script in a fresh duktape heap for each call, with every allocation counted against
 * heapLimit by the Capped* functions. EvaluatePacScript first stores the PacEnvironment pointer in
 * the global stash and registers each binding as a global. It then runs RunScript under
 * duk_safe_call, which compiles and runs the script and calls FindProxyForURL(url, host). Each
 * binding reads its arguments as strings, fetches the environment from the stash, calls the
 * matching Pac* helper and pushes one result. The heap dies with its unique_ptr, so the answer and
 * the error text are copied out before returning.
 */
#include "platform/posix/pac_evaluator.h"

#include <duktape.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace platform::posix {

namespace {

// duktape unwinds script errors with longjmp, so the bindings below keep no C++ object alive
// across a duktape call that can throw: arguments are read first, the helper runs in its own
// scope, and the result is pushed after that scope ends.

// A heap whose allocations are counted against a limit (each block carries its size).
struct CappedHeap {
  std::size_t used = 0;
  std::size_t limit = 0;
};
// The header is alignof(max_align_t) bytes, so the pointer handed to duktape keeps malloc's
// alignment; with 16, a 100-byte request mallocs 116 bytes and returns block + 16.
constexpr std::size_t kBlockHeader = alignof(std::max_align_t);

void* CappedAlloc(void* udata, duk_size_t size) {
  auto* heap = static_cast<CappedHeap*>(udata);
  // A zero-size request returns null and counts nothing.
  if (size == 0) return nullptr;
  // Written as limit - used rather than used + size, so the sum cannot overflow; allocation and
  // reallocation both keep used at or below limit.
  if (size > heap->limit - heap->used) return nullptr;
  auto* block = static_cast<char*>(std::malloc(kBlockHeader + size));
  if (block == nullptr) return nullptr;
  // The size stored at the block's start is what CappedFree and CappedRealloc read back to uncount
  // it.
  std::memcpy(block, &size, sizeof(size));
  heap->used += size;
  return block + kBlockHeader;
}

void CappedFree(void* udata, void* pointer) {
  if (pointer == nullptr) return;
  auto* heap = static_cast<CappedHeap*>(udata);
  // Steps back over the header to reach the pointer malloc returned.
  char* block = static_cast<char*>(pointer) - kBlockHeader;
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof(size));
  heap->used -= size;
  std::free(block);
}

void* CappedRealloc(void* udata, void* pointer, duk_size_t size) {
  // A null pointer behaves as an allocation and size 0 as a free, so all three paths keep the
  // count right.
  if (pointer == nullptr) return CappedAlloc(udata, size);
  if (size == 0) {
    CappedFree(udata, pointer);
    return nullptr;
  }
  auto* heap = static_cast<CappedHeap*>(udata);
  char* block = static_cast<char*>(pointer) - kBlockHeader;
  std::size_t oldSize = 0;
  std::memcpy(&oldSize, block, sizeof(oldSize));
  // Only growth is checked against the limit and shrinking always passes. With limit 1000, used
  // 900 and a 100-byte block, growing it to 250 needs 150 more than 100 free, so null comes back
  // and the old block stays valid and counted.
  if (size > oldSize && size - oldSize > heap->limit - heap->used) return nullptr;
  auto* grown = static_cast<char*>(std::realloc(block, kBlockHeader + size));
  if (grown == nullptr) return nullptr;
  std::memcpy(grown, &size, sizeof(size));
  // The count moves by the difference between the new and old size.
  heap->used = heap->used - oldSize + size;
  return grown + kBlockHeader;
}

// Errors outside a protected call are engine faults; nothing sensible can continue.
void FatalHandler(void*, const char*) { std::abort(); }

struct HeapDeleter {
  void operator()(duk_context* context) const { duk_destroy_heap(context); }
};

// The key under which the environment pointer sits in the global stash.
constexpr const char* kEnvironmentKey = "vaultliftPacEnvironment";

// Reads the pointer that EvaluatePacScript stored, then pops the stash and the value so the stack
// is as the binding left it.
PacEnvironment& EnvironmentOf(duk_context* context) {
  duk_push_global_stash(context);
  duk_get_prop_string(context, -1, kEnvironmentKey);
  auto* environment = static_cast<PacEnvironment*>(duk_get_pointer(context, -1));
  duk_pop_2(context);
  return *environment;
}

// The string form of argument `index` (undefined when missing); may throw into the script.
const char* Argument(duk_context* context, duk_idx_t index) {
  return duk_to_string(context, index);
}

// Each binding reads its arguments first, since duk_to_string may throw, then pushes one result
// and returns 1.
duk_ret_t IsPlainHostName(duk_context* context) {
  const char* host = Argument(context, 0);
  duk_push_boolean(context, PacIsPlainHostName(host));
  return 1;
}

duk_ret_t DnsDomainIs(duk_context* context) {
  const char* host = Argument(context, 0);
  const char* domain = Argument(context, 1);
  duk_push_boolean(context, PacDnsDomainIs(host, domain));
  return 1;
}

duk_ret_t LocalHostOrDomainIs(duk_context* context) {
  const char* host = Argument(context, 0);
  const char* hostdom = Argument(context, 1);
  duk_push_boolean(context, PacLocalHostOrDomainIs(host, hostdom));
  return 1;
}

duk_ret_t DnsDomainLevels(duk_context* context) {
  const char* host = Argument(context, 0);
  duk_push_int(context, PacDnsDomainLevels(host));
  return 1;
}

duk_ret_t ShExpMatch(duk_context* context) {
  const char* text = Argument(context, 0);
  const char* pattern = Argument(context, 1);
  duk_push_boolean(context, PacShExpMatch(text, pattern));
  return 1;
}

duk_ret_t IsResolvable(duk_context* context) {
  const char* host = Argument(context, 0);
  duk_push_boolean(context, PacIsResolvable(EnvironmentOf(context), host));
  return 1;
}

duk_ret_t IsInNet(duk_context* context) {
  const char* host = Argument(context, 0);
  const char* pattern = Argument(context, 1);
  const char* mask = Argument(context, 2);
  PacEnvironment& environment = EnvironmentOf(context);
  bool inNet = false;
  { inNet = PacIsInNet(environment, host, pattern, mask); }
  duk_push_boolean(context, inNet);
  return 1;
}

// Pushes a dotted address, or null when there is none.
void PushAddress(duk_context* context, const char* address) {
  // An empty buffer means no address, and the script sees null.
  if (address[0] == '\0') {
    duk_push_null(context);
  } else {
    duk_push_string(context, address);
  }
}

constexpr std::size_t kAddressBuffer = 64;

void CopyAddress(const std::optional<std::string>& address, char (&buffer)[kAddressBuffer]) {
  buffer[0] = '\0';
  if (address && address->size() < kAddressBuffer) {
    std::memcpy(buffer, address->c_str(), address->size() + 1);
  }
}

duk_ret_t DnsResolve(duk_context* context) {
  const char* host = Argument(context, 0);
  PacEnvironment& environment = EnvironmentOf(context);
  char address[kAddressBuffer];
  { CopyAddress(PacDnsResolve(environment, host), address); }
  PushAddress(context, address);
  return 1;
}

duk_ret_t MyIpAddress(duk_context* context) {
  PacEnvironment& environment = EnvironmentOf(context);
  char address[kAddressBuffer];
  { CopyAddress(environment.MyIpAddress(), address); }
  PushAddress(context, address);
  return 1;
}

// The date and time ranges take up to seven arguments (six values and "GMT").
constexpr duk_idx_t kMaxRangeArguments = 7;
using RangeHelper = bool (*)(PacEnvironment&, const std::vector<std::string>&);

// More than seven arguments gives false without reading any. Otherwise each is read into a plain
// pointer array, and the vector of strings is built and used only inside the inner scope.
duk_ret_t CallRange(duk_context* context, RangeHelper helper) {
  const duk_idx_t count = duk_get_top(context);
  if (count > kMaxRangeArguments) {
    duk_push_false(context);
    return 1;
  }
  const char* texts[kMaxRangeArguments] = {};
  for (duk_idx_t i = 0; i < count; ++i) texts[i] = Argument(context, i);
  PacEnvironment& environment = EnvironmentOf(context);
  bool inRange = false;
  {
    const std::vector<std::string> arguments(texts, texts + count);
    inRange = helper(environment, arguments);
  }
  duk_push_boolean(context, inRange);
  return 1;
}

duk_ret_t WeekdayRange(duk_context* context) { return CallRange(context, PacWeekdayRange); }
duk_ret_t DateRange(duk_context* context) { return CallRange(context, PacDateRange); }
duk_ret_t TimeRange(duk_context* context) { return CallRange(context, PacTimeRange); }

// Messages of the script go nowhere: it is not trusted to write into the log.
duk_ret_t Alert(duk_context*) { return 0; }

// `arguments` is the count duktape gives the function; DUK_VARARGS hands over all of them.
struct Binding {
  const char* name;
  duk_c_function function;
  duk_idx_t arguments;
};
constexpr Binding kBindings[] = {
    {"isPlainHostName", IsPlainHostName, 1},
    {"dnsDomainIs", DnsDomainIs, 2},
    {"localHostOrDomainIs", LocalHostOrDomainIs, 2},
    {"isResolvable", IsResolvable, 1},
    {"isInNet", IsInNet, 3},
    {"dnsResolve", DnsResolve, 1},
    {"myIpAddress", MyIpAddress, 0},
    {"dnsDomainLevels", DnsDomainLevels, 1},
    {"shExpMatch", ShExpMatch, 2},
    {"weekdayRange", WeekdayRange, DUK_VARARGS},
    {"dateRange", DateRange, DUK_VARARGS},
    {"timeRange", TimeRange, DUK_VARARGS},
    {"alert", Alert, 1},
};

// Runs inside duk_safe_call: everything that can throw happens here. Stack in: nothing.
// Stack out: the answer.
struct CallInput {
  const std::string* script;
  const std::string* url;
  const std::string* host;
};

// The script is compiled under the name "proxy.pac" and run once to define its functions, then its
// own result is popped.
duk_ret_t RunScript(duk_context* context, void* udata) {
  const auto* input = static_cast<const CallInput*>(udata);
  duk_push_lstring(context, input->script->data(), input->script->size());
  duk_push_string(context, "proxy.pac");
  duk_compile(context, 0);
  duk_call(context, 0);
  duk_pop(context);
  duk_get_global_string(context, "FindProxyForURL");
  // duk_type_error throws out of the safe call, so a non-callable value never reaches duk_call.
  if (!duk_is_callable(context, -1)) {
    (void)duk_type_error(context, "FindProxyForURL is not a function");
  }
  duk_push_lstring(context, input->url->data(), input->url->size());
  duk_push_lstring(context, input->host->data(), input->host->size());
  duk_call(context, 2);
  if (!duk_is_string(context, -1)) {
    (void)duk_type_error(context, "FindProxyForURL did not return a string");
  }
  // The one value returned matches the nrets of 1 that EvaluatePacScript asks duk_safe_call for.
  return 1;
}

}  // namespace

bool EvaluatePacScript(const std::string& script, const std::string& url, const std::string& host,
                       PacEnvironment& environment, std::size_t heapLimit, std::string& answer,
                       std::string& failure) {
  // Both outputs are cleared first, so a failure never leaves an answer behind.
  answer.clear();
  failure.clear();
  // heap is declared before the context, so it is destroyed after duk_destroy_heap has freed its
  // blocks through it.
  CappedHeap heap;
  heap.limit = heapLimit;
  std::unique_ptr<duk_context, HeapDeleter> context(
      duk_create_heap(CappedAlloc, CappedRealloc, CappedFree, &heap, FatalHandler));
  if (!context) {
    failure = "the script engine could not start";
    return false;
  }
  duk_context* ctx = context.get();
  // The environment pointer is stored only for this call's heap and is read by EnvironmentOf
  // inside the bindings.
  duk_push_global_stash(ctx);
  duk_push_pointer(ctx, &environment);
  duk_put_prop_string(ctx, -2, kEnvironmentKey);
  duk_pop(ctx);
  for (const Binding& binding : kBindings) {
    duk_push_c_function(ctx, binding.function, binding.arguments);
    duk_put_global_string(ctx, binding.name);
  }

  CallInput input{&script, &url, &host};
  // With no arguments and one result, a failed call leaves its error value on top of the stack.
  if (duk_safe_call(ctx, RunScript, &input, 0, 1) != DUK_EXEC_SUCCESS) {
    // The error's text, itself read in a protected call.
    duk_size_t length = 0;
    const char* text = duk_safe_to_lstring(ctx, -1, &length);
    // The error text is kept to at most 200 bytes.
    failure = text != nullptr ? std::string(text, std::min<std::size_t>(length, 200))
                              : "the script failed";
    return false;
  }
  duk_size_t length = 0;
  // On success the top is the string RunScript checked, copied before the heap is destroyed.
  const char* text = duk_get_lstring(ctx, -1, &length);
  answer.assign(text, length);
  return true;
}

}  // namespace platform::posix
