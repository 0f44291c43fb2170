// Where a restored file lands: under its bare name in the destination folder, never anywhere else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "quarantine/backup/sql_value.h"

namespace quarantine {

// The text after the last "\" or "/" of a file's original path; empty when it has neither.
std::string_view BareFileName(std::string_view originalPath);

// Whether `name` can be created as one file in the destination folder on either target: not
// empty, ".", or "..", no character that Windows forbids in file names (< > : " / \ | ? * and the
// control characters), not dots and blanks ending in a blank (Windows makes that the folder or
// its parent), and not a name that Windows takes for a device (CON, PRN, AUX, NUL, CONIN$,
// CONOUT$, COM1-9, LPT1-9 and the superscript ports, also with an extension). A name with ":" would
// otherwise write an alternate data stream, a separator would climb out of the folder, and a device
// name would write to the device. Nor a name longer than this host's file systems take.
bool IsRestorableFileName(std::string_view name);

// The attributes to give a restored file, from the index's FileAttribute: an integer other than
// 0xFFFFFFFF (invalid attributes) and 128 (normal) is applied as it is, those two apply nothing,
// and a value that is not an integer (NULL) applies 0.
struct AttributeRule {
  bool applies = false;
  std::uint32_t value = 0;
};
AttributeRule AttributeRuleOf(const SqlValue& fileAttribute);

}  // namespace quarantine
