// A registry made of a table, with the query rules of RegQueryValueExW: a value too large for the
// buffer gives ERROR_MORE_DATA with its type and needed size. Key and value names match without
// regard to ASCII case, as in the registry. It counts the keys open, so tests see every one closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "platform/text.h"

namespace testing_support {

// `text` as UTF-16LE bytes, with a terminating zero character when `terminated`.
inline std::vector<std::uint8_t> RegistryStringBytes(std::u16string_view text,
                                                     bool terminated = true) {
  std::vector<std::uint8_t> bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xff));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  if (terminated) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

class FakeRegistry final : public platform::Registry {
 public:
  struct Value {
    std::string key;
    std::string name;
    platform::RegistryValueType type;
    std::vector<std::uint8_t> data;
  };

  // Makes the key exist (without values).
  void AddKey(std::string key) { keys_.push_back(std::move(key)); }
  // Makes the key exist and sets its value `name`.
  void SetValue(std::string key, std::string name, platform::RegistryValueType type,
                std::vector<std::uint8_t> data) {
    AddKey(key);
    values_.push_back({std::move(key), std::move(name), type, std::move(data)});
  }
  // Every open, or every query, fails with `error` (0: they follow the table).
  void FailOpens(platform::Win32Error error) { openError_ = error; }
  void FailQueries(platform::Win32Error error) { queryError_ = error; }

  // Keys opened and not closed yet.
  int openKeys() const { return openKeys_; }
  // The sub-key named by the last open, and the value named by the last query.
  const std::string& lastOpened() const { return lastOpened_; }
  const std::string& lastQueried() const { return lastQueried_; }

  platform::Win32Error OpenLocalMachineKey(std::string_view subKey,
                                           std::unique_ptr<platform::RegistryKey>& key) override {
    key.reset();
    lastOpened_ = std::string(subKey);
    if (openError_ != platform::kErrorSuccess) return openError_;
    for (const std::string& known : keys_) {
      if (platform::EqualsIgnoringAsciiCase(known, subKey)) {
        key = std::make_unique<Key>(*this, known);
        return platform::kErrorSuccess;
      }
    }
    return platform::kErrorFileNotFound;
  }

 private:
  class Key final : public platform::RegistryKey {
   public:
    Key(const FakeRegistry& registry, std::string name)
        : registry_(registry), name_(std::move(name)) {
      ++registry_.openKeys_;
    }
    ~Key() override { --registry_.openKeys_; }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    platform::Win32Error QueryValue(std::string_view name, platform::RegistryValueType& type,
                                    std::span<std::uint8_t> data, std::size_t& size) override {
      registry_.lastQueried_ = std::string(name);
      if (registry_.queryError_ != platform::kErrorSuccess) return registry_.queryError_;
      for (const Value& value : registry_.values_) {
        if (!platform::EqualsIgnoringAsciiCase(value.key, name_) ||
            !platform::EqualsIgnoringAsciiCase(value.name, name)) {
          continue;
        }
        type = value.type;
        size = value.data.size();
        if (value.data.size() > data.size()) return platform::kErrorMoreData;
        if (!value.data.empty()) std::memcpy(data.data(), value.data.data(), value.data.size());
        return platform::kErrorSuccess;
      }
      return platform::kErrorFileNotFound;
    }

   private:
    const FakeRegistry& registry_;
    std::string name_;
  };

  std::vector<std::string> keys_;
  std::vector<Value> values_;
  platform::Win32Error openError_ = platform::kErrorSuccess;
  platform::Win32Error queryError_ = platform::kErrorSuccess;
  std::string lastOpened_;
  mutable std::string lastQueried_;
  mutable int openKeys_ = 0;
};

}  // namespace testing_support
