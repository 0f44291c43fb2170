// Arbitrary texts through the submission report's writer (e-mail address, comment, run time,
// system name, computer name, execution folder, restored file count): the file is parsed back
// with expat, and every attribute value must come back as it went in (texts that XML cannot
// hold only as well-formed text without such characters); every line must end with CR LF.
#include <expat.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "package/submission_report.h"

namespace {

// The elements with their "value" attribute, in document order.
struct Parsed {
  // Element name and "value" attribute pairs; depth tracks open elements, and rootElements counts
  // elements opened at depth 0.
  std::vector<std::pair<std::string, std::string>> values;
  int depth = 0;
  int rootElements = 0;
};

void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* parsed = static_cast<Parsed*>(data);
  // Post-increment: the element counts as a root only when nothing was open before it.
  if (parsed->depth++ == 0) ++parsed->rootElements;
  // Expat gives the attributes as a null-terminated array of name, value, name, value.
  for (int n = 0; attributes[n] != nullptr; n += 2) {
    fuzz::Check(std::string(attributes[n]) == "value", "only value attributes");
    parsed->values.emplace_back(name, attributes[n + 1]);
  }
}

void XMLCALL EndElement(void* data, const XML_Char*) { --static_cast<Parsed*>(data)->depth; }

// Whether XML 1.0 can hold every character of `text` (taken as well-formed UTF-8).
bool XmlCanHold(const std::string& text) {
  for (std::size_t n = 0; n < text.size(); ++n) {
    const auto byte = static_cast<unsigned char>(text[n]);
    // C0 controls other than tab, LF and CR cannot appear in XML 1.0.
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') return false;
    // U+FFFE and U+FFFF: EF BF BE, EF BF BF.
    if (byte == 0xEF && n + 2 < text.size() && static_cast<unsigned char>(text[n + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[n + 2]) & 0xFE) == 0xBE) {
      // Masking the third byte with 0xFE accepts both 0xBE and 0xBF.
      return false;
    }
  }
  return true;
}

void CheckValue(const std::string& written, const std::string& given, const char* what) {
  // Exact round trip only for text XML can hold; otherwise the written value must merely be
  // well-formed and holdable.
  if (fuzz::IsWellFormedUtf8(given) && XmlCanHold(given)) {
    fuzz::Check(written == given, what);
  } else {
    fuzz::Check(fuzz::IsWellFormedUtf8(written) && XmlCanHold(written), what);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Inputs over 64 KiB are skipped.
  if (size > 1 << 16) return 0;
  fuzz::InputPieces input(data, size);
  // Numbers above 2147483647 give a negative count, which must still come back as the same decimal
  // text.
  const int count = static_cast<int>(input.Number());
  // A byte, so the cut length runs from 0 to 255 units.
  const std::size_t cutUnits = input.Byte();
  const std::string email = input.Piece();
  const std::string comment = input.Piece();
  const std::string runTime = input.Piece();
  const std::string osName = input.Piece();
  const std::string computerName = input.Piece();
  const std::string folder = input.Rest();
  // The sources capture the locals by reference; they stay valid for the report call below.
  const package::SubmissionReportSources sources{[&] { return runTime; }, [&] { return osName; },
                                                 [&] { return computerName; },
                                                 [&] { return folder; }};

  const std::string staging = fuzz::ScratchFolder();
  // The report is written into the scratch folder.
  fuzz::Check(package::WriteSubmissionReport(staging, count, email, comment, sources),
              "report written");
  std::string text;
  fuzz::Check(
      fuzz::ReadWholeFile(staging + "/" + std::string(package::kSubmissionReportFileName), text),
      "report read back");
  std::size_t lines = 0;
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    fuzz::Check(at > 0 && text[at - 1] == '\r', "every line ends with CR LF");
    ++lines;
  }
  // 36 lines when both the e-mail and the comment are given, one fewer for each empty one: both
  // empty gives 34.
  const std::size_t expectedLines = 36 - (email.empty() ? 1 : 0) - (comment.empty() ? 1 : 0);
  fuzz::Check(lines == expectedLines, "the report has its fixed lines");

  Parsed parsed;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &parsed);
  XML_SetElementHandler(parser, StartElement, EndElement);
  const bool wellFormed =
      XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  // The error text is copied before the parser is freed.
  const std::string error = wellFormed ? "" : XML_ErrorString(XML_GetErrorCode(parser));
  XML_ParserFree(parser);
  fuzz::Check(wellFormed, error.c_str());
  // Depth back at 0 means every element that opened was closed.
  fuzz::Check(parsed.rootElements == 1 && parsed.depth == 0, "one root element");

  std::map<std::string, std::vector<std::string>> values;
  // Values are grouped by element name so that repeats can be seen.
  for (const auto& [element, value] : parsed.values) values[element].push_back(value);
  // The element must appear exactly once; its name is the failure message.
  auto only = [&](const std::string& element) -> const std::string& {
    const auto found = values.find(element);
    fuzz::Check(found != values.end() && found->second.size() == 1, element.c_str());
    return found->second.front();
  };
  CheckValue(only("date_run"), runTime, "date_run comes back");
  CheckValue(only("scan-end-time"), runTime, "scan-end-time comes back");
  CheckValue(only("osversion"), osName, "osversion comes back");
  CheckValue(only("computername"), computerName, "computername comes back");
  CheckValue(only("Execution-Path"), folder, "Execution-Path comes back");
  if (email.empty()) {
    fuzz::Check(values.count("email-id") == 0, "no e-mail line without an address");
  } else {
    CheckValue(only("email-id"), email, "email-id comes back");
  }
  if (comment.empty()) {
    fuzz::Check(values.count("comment") == 0, "no comment line without a comment");
  } else {
    CheckValue(only("comment"), comment, "comment comes back");
  }
  // Both counts must be the decimal text of the same count.
  fuzz::Check(only("Identified-Files") == std::to_string(count), "the file count comes back");
  fuzz::Check(only("Suspicious-Files") == std::to_string(count), "the file count comes back");

  // The computer name is cut to whole characters.
  const std::string cut = package::CutToUtf16Units(computerName, cutUnits);
  // The prefix property is checked only for a well-formed name.
  fuzz::Check(!fuzz::IsWellFormedUtf8(computerName) || computerName.rfind(cut, 0) == 0,
              "a cut name is a prefix of the name");
  return 0;
}
