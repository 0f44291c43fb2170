// Compiled by the build's tests with each LOG_FORMAT_CASE: case 0 must compile, every other case
// holds a format that does not match its arguments and must be refused by the compiler.
#include <cstdint>
#include <string>

#include "base/log.h"

#ifndef LOG_FORMAT_CASE
#define LOG_FORMAT_CASE 0
#endif

std::string Check() {
#if LOG_FORMAT_CASE == 0
  return base::FormatLog("%s %d %u %x %%", std::string("a"), 1, 2u, std::uint32_t{3});
#elif LOG_FORMAT_CASE == 1
  return base::FormatLog("%s %s", std::string("too few"));
#elif LOG_FORMAT_CASE == 2
  return base::FormatLog("%d", 1, 2);  // too many
#elif LOG_FORMAT_CASE == 3
  return base::FormatLog("%d", "text for a number");
#elif LOG_FORMAT_CASE == 4
  return base::FormatLog("%s", 42);  // a number for text
#elif LOG_FORMAT_CASE == 5
  return base::FormatLog("%d", std::int64_t{1});  // wider than 32 bits
#elif LOG_FORMAT_CASE == 6
  return base::FormatLog("%q", 1);  // unknown conversion
#elif LOG_FORMAT_CASE == 7
  return base::FormatLog("%x", 1.5);  // floating point
#endif
}
