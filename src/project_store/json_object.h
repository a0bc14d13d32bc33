#pragma once

#include <QByteArray>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>

// Project data in linear time. nlohmann's ordered_json keeps an object's members in a list
// and looks every inserted key up in it, so an object of n members costs n² to build: a
// project with 300,000 photo folders took over a minute to open. Everything that builds
// project objects of unbounded size goes through these instead.
namespace project_store {

// Builds one object member by member; a repeated key keeps its first place and takes the
// last value, as ordered_json's operator[] does.
class ObjectBuilder {
  public:
    void set(std::string key, nlohmann::ordered_json value);
    // The object; the builder is empty afterwards.
    nlohmann::ordered_json take();

  private:
    nlohmann::ordered_json object_ = nlohmann::ordered_json::object();
    std::unordered_map<std::string, std::size_t> index_;
};

// The JSON value of text, or nothing when it is no valid JSON. Repeated keys as above.
std::optional<nlohmann::ordered_json> parse_json(const QByteArray& text);

}  // namespace project_store
