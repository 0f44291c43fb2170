/*
 * Passes the process's arguments to one run and exits with its code.
 */
#include "driver/run_sequence.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  const auto arguments = platform::ProcessArguments(argc, argv);
  return driver::RunVaultlift(arguments);
}
