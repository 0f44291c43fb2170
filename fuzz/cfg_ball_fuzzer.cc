// Feeds arbitrary bytes to the settings text's loader and parser, then walks
// and edits the result, checking that what is listed can be read and that an
// edit reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "quarantine/backup/cfg_ball.h"

namespace {

using quarantine::CfgBall;
using quarantine::CfgBallIteratorRef;
using quarantine::CfgBallRef;

void Check(bool condition) {
  if (!condition) std::abort();
}

// `longest`: no name is longer than this.
std::vector<std::u16string> Names(quarantine::CfgBallIterator* iterator, std::size_t longest) {
  CfgBallIteratorRef held(iterator);
  Check(static_cast<bool>(held));
  std::vector<std::u16string> names;
  std::vector<char16_t> buffer(longest + 1);
  while (held->Next(buffer.data(), static_cast<std::uint32_t>(buffer.size()))) {
    names.emplace_back(buffer.data());
  }
  return names;
}

std::u16string Text(CfgBall& ball) {
  std::u16string text(ball.GetText(nullptr, 0), u'\0');
  Check(ball.GetText(text.data(), static_cast<std::uint32_t>(text.size())) == text.size());
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20) return 0;
  CfgBallRef ball(quarantine::CreateCfgBallImp());
  Check(static_cast<bool>(ball));
  Check(ball->LoadUtf8(reinterpret_cast<const char*>(data), static_cast<std::uint32_t>(size)));
  const std::u16string text = Text(*ball);
  // Zero characters are looked for in the decoded text: besides a zero byte, the
  // loader decodes forms such as the overlong C0 80 to U+0000.
  const bool hasZero = text.find(u'\0') != std::u16string::npos;

  // The saved form has the size it announces, and loads back to the same text
  // when the text holds no unpaired surrogate (those are saved as U+FFFD).
  std::string saved(ball->SaveUtf8(nullptr, 0), '\0');
  Check(ball->SaveUtf8(saved.data(), static_cast<std::uint32_t>(saved.size())) == saved.size());
  bool surrogates = false;
  for (char16_t unit : text) surrogates = surrogates || (unit >= 0xD800 && unit <= 0xDFFF);
  if (!surrogates) {
    CfgBallRef again(quarantine::CreateCfgBallImp());
    Check(again->LoadUtf8(saved.data(), static_cast<std::uint32_t>(saved.size())));
    Check(Text(*again) == text);
  }

  // Every listed key of every listed section can be read at every width.
  std::vector<std::u16string> sections = Names(ball->EnumSections(), text.size());
  sections.emplace_back();  // the lines before the first header
  for (const std::u16string& section : sections) {
    for (const std::u16string& key : Names(ball->EnumKeys(section.c_str()), text.size())) {
      const std::uint32_t length = ball->GetValueLength(section.c_str(), key.c_str());
      // A name with a zero character inside is listed cut short at it.
      if (!hasZero) Check(length > 0);
      if (length == 0) continue;
      std::u16string value(length, u'\0');
      Check(ball->GetString(section.c_str(), key.c_str(), value.data(), length));
      for (int width : {64, -64, 32, -32, 16, -16, 8, -8, 1}) {
        std::int64_t out = 0;
        Check(ball->GetInteger(section.c_str(), key.c_str(), width, &out));
      }
    }
  }

  // An edit reads back, a deleted key is gone, a deleted section has no keys.
  // Only the first of several matching entries is edited or deleted, so the key
  // is gone afterwards only when it was absent before.
  const std::u16string& section = sections.front();
  const char16_t* key = u"FuzzKey";
  const char16_t* value = u" edited value ";
  const bool keyWasAbsent = ball->GetValueLength(section.c_str(), key) == 0;
  if (ball->SetString(section.c_str(), key, value)) {
    std::u16string read(64, u'\0');
    Check(ball->GetString(section.c_str(), key, read.data(), 64));
    Check(std::u16string(read.c_str()) == value);
    std::int64_t number = 0;
    Check(ball->SetInteger(section.c_str(), key, 64, -1234567));
    Check(ball->GetInteger(section.c_str(), key, 64, &number) && number == -1234567);
    Check(ball->DeleteKey(section.c_str(), key));
    if (keyWasAbsent) Check(ball->GetValueLength(section.c_str(), key) == 0);
  }
  if (!hasZero && ball->DeleteSection(section.c_str())) {
    Check(Names(ball->EnumKeys(section.c_str()), text.size()).empty());
  }
  return 0;
}
