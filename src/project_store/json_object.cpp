/*
 * Builds ordered_json objects in linear time. ObjectBuilder keeps a hash from key to member
 * position beside the object, and append_member pushes straight onto the member vector. parse_json
 * drives nlohmann's SAX parser with Builder, which keeps a stack of open containers: each value
 * goes into the innermost one, and close pops a finished container and puts it into its parent
 * under the key saved when it opened.
 */
#include "project_store/json_object.h"

#include <utility>
#include <vector>

namespace project_store {

using Json = nlohmann::ordered_json;
using Members = Json::object_t::Container;

namespace {

// Appends without the search of ordered_map::emplace; the caller knows key is new.
void append_member(Json& object, std::string key, Json value) {
    // The cast reaches the vector that ordered_map derives from, so emplace_back skips
    // ordered_map's key search.
    static_cast<Members&>(object.get_ref<Json::object_t&>())
        .emplace_back(std::move(key), std::move(value));
}

// Builds the value as the parser reports it: one builder per open object, the open arrays
// filled in place. Never recursive, so the nesting depth costs no stack.
class Builder : public nlohmann::json_sax<Json> {
  public:
    bool null() override { return put(Json(nullptr)); }
    bool boolean(bool value) override { return put(Json(value)); }
    bool number_integer(number_integer_t value) override { return put(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return put(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return put(Json(value)); }
    bool string(string_t& value) override { return put(Json(std::move(value))); }
    bool binary(binary_t& value) override { return put(Json::binary(std::move(value))); }

    bool start_object(std::size_t) override {
        // The pending key is this object's own key in its parent; moving it aside frees
        // pending_key_ for the object's own members.
        open_.push_back(Open{ObjectBuilder(), Json(), std::move(pending_key_), true});
        return true;
    }
    bool key(string_t& value) override {
        pending_key_ = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override {
        open_.push_back(Open{ObjectBuilder(), Json::array(), std::move(pending_key_), false});
        return true;
    }
    bool end_array() override { return close(); }

    // Returning false stops sax_parse, which then returns false, so parse_json gives nullopt.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

    std::optional<Json> result() { return std::move(result_); }

  private:
    struct Open {
        ObjectBuilder object;
        Json array;
        std::string key;  // this container's key in its parent object
        bool is_object = false;
    };

    bool put(Json value) {
        if (open_.empty()) {
            result_ = std::move(value);
        } else if (open_.back().is_object) {
            // A value inside an object takes the key reported just before it.
            open_.back().object.set(std::move(pending_key_), std::move(value));
        } else {
            open_.back().array.push_back(std::move(value));
        }
        return true;
    }

    bool close() {
        Open done = std::move(open_.back());
        open_.pop_back();
        // Restoring the container's own key lets put file it under that key in the parent, or
        // store it as result_ when no container is left open.
        pending_key_ = std::move(done.key);
        return put(done.is_object ? done.object.take() : std::move(done.array));
    }

    std::vector<Open> open_;
    std::string pending_key_;
    std::optional<Json> result_;
};

}  // namespace

void ObjectBuilder::set(std::string key, Json value) {
    // index_ maps each key to its member position; for {"a":1,"a":2} the second set overwrites
    // member 0 instead of appending.
    const auto [it, added] = index_.try_emplace(key, object_.size());
    if (added) {
        append_member(object_, std::move(key), std::move(value));
    } else {
        static_cast<Members&>(object_.get_ref<Json::object_t&>())[it->second].second =
            std::move(value);
    }
}

Json ObjectBuilder::take() {
    index_.clear();
    return std::exchange(object_, Json::object());
}

std::optional<Json> parse_json(const QByteArray& text) {
    Builder builder;
    // The last argument makes parsing strict: text left after the value makes the parse fail.
    const bool ok = Json::sax_parse(text.begin(), text.end(), &builder,
                                    nlohmann::detail::input_format_t::json, true);
    if (!ok) {
        return std::nullopt;
    }
    return builder.result();
}

}  // namespace project_store
