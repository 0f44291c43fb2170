/*
 * Runs a proxy auto-config script's FindProxyForURL inside the sandbox with the system PAC
 * environment and kPacHeapLimit, and reduces the sandbox's outcome to success or a bad-script
 * error.
 */
#include "platform/posix/pac_sandboxed_evaluation.h"

#include "platform/http.h"
#include "platform/posix/pac_evaluator.h"
#include "platform/posix/pac_helpers.h"

namespace platform::posix {

bool EvaluatePacScriptSandboxed(const std::string& script, const std::string& url,
                                const std::string& host, const SandboxLimits& limits,
                                std::string& answer, Win32Error& error) {
  const SandboxWork work = [&](std::string& output) {
    std::string failure;
    return EvaluatePacScript(script, url, host, SystemPacEnvironment(), kPacHeapLimit, output,
                             failure);
  };
  // Only kAnswered counts as success; the answer is whatever RunSandboxed wrote into `answer`.
  if (RunSandboxed(work, limits, answer) != SandboxOutcome::kAnswered) {
    error = kErrorWinHttpBadAutoProxyScript;
    return false;
  }
  error = kErrorSuccess;
  return true;
}

}  // namespace platform::posix
