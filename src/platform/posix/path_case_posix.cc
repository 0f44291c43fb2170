/*
 * Paths match only when their bytes are identical, with no case folding.
 */
#include "platform/path_case.h"

namespace platform {

bool SamePathText(std::string_view a, std::string_view b) { return a == b; }

}  // namespace platform
