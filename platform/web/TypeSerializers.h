// Serializers of value types, registered with the engine for a content type and charset ("application/json",
// "UTF-8"): a controller writes and reads a value of such a type (a list of strings) through the serializer
// registered for it instead of a mapping of its own.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <typeindex>

#include <nlohmann/json.hpp>

namespace platform::web {

// Writes values of T as JSON and reads them back.
template <class T>
class TypeSerializer {
 public:
  virtual ~TypeSerializer() = default;
  virtual nlohmann::ordered_json Serialize(const T& value) const = 0;
  // Reads `json` into `value`, which the caller made; whether it is cleared first is the serializer's rule.
  virtual void Deserialize(const nlohmann::ordered_json& json, T& value) const = 0;
};

// The registered serializers; content type and charset are compared without regard to case. Filled while the
// engine is built, then only read (by many requests at once).
class TypeSerializers {
 public:
  template <class T>
  void Register(const std::string& contentType, const std::string& charset,
                std::shared_ptr<const TypeSerializer<T>> serializer) {
    entries_[KeyOf<T>(contentType, charset)] = std::move(serializer);
  }
  // The serializer of T for the content type and charset; nullptr when none is registered.
  template <class T>
  const TypeSerializer<T>* Find(const std::string& contentType, const std::string& charset) const {
    const auto found = entries_.find(KeyOf<T>(contentType, charset));
    return found == entries_.end() ? nullptr : static_cast<const TypeSerializer<T>*>(found->second.get());
  }

 private:
  using Key = std::tuple<std::string, std::string, std::type_index>;
  template <class T>
  static Key KeyOf(const std::string& contentType, const std::string& charset) {
    return {Lower(contentType), Lower(charset), std::type_index(typeid(T))};
  }
  static std::string Lower(std::string text) {
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
  }
  std::map<Key, std::shared_ptr<const void>> entries_;
};

}  // namespace platform::web
