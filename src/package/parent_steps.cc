/*
 * Removes trailing "\.." or "/.." steps from a folder path by dropping one named component per
 * step. It works on string views and returns the input unchanged whenever a step cannot be
 * resolved from the text alone.
 */
#include "package/parent_steps.h"

namespace package {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool EndsInParentStep(std::string_view text) {
  return text.size() >= 3 && text.substr(text.size() - 2) == ".." &&
         IsSeparator(text[text.size() - 3]);
}

}  // namespace

std::string ResolveTrailingParentSteps(std::string_view folder) {
  std::string_view text = folder;
  int steps = 0;
  // First the trailing steps are counted and cut off: "C:\a\b\..\.." gives two steps and the text
  // "C:\a\b".
  for (; EndsInParentStep(text); ++steps) text.remove_suffix(3);
  for (; steps > 0; --steps) {
    const std::size_t separator = text.find_last_of("\\/");
    const std::string_view name =
        separator == std::string_view::npos ? text : text.substr(separator + 1);
    // A component that is empty, ".", "..", or ends with ":" (a drive) cannot be dropped
    // textually, so the folder is returned as given.
    if (name.empty() || name == "." || name == ".." || name.back() == ':') {
      return std::string(folder);
    }
    if (separator == std::string_view::npos) {
      // A bare name with a single step left resolves to the working folder, so "a\.." gives ".".
      if (steps > 1) return std::string(folder);  // above the working folder
      return ".";
    }
    const std::string_view parent = text.substr(0, separator);
    // A root ("/") or a drive ("C:") keeps its separator, and no name is left to drop.
    if (parent.empty() || parent.back() == ':') {
      if (steps > 1) return std::string(folder);
      // The separator is kept, so "/a/.." gives "/" and "C:\a\.." gives "C:\".
      return std::string(text.substr(0, separator + 1));
    }
    text = parent;
  }
  return std::string(text);
}

}  // namespace package
