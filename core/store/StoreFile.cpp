#include "core/store/StoreFile.h"

#include "platform/AtomicFile.h"
#include "platform/DebugLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <pugixml.hpp>
#include <unordered_map>

namespace store {

namespace {

// Whitespace-only text is kept where it is an element's only content, so that a string value
// of spaces or newlines reads back as written; indentation between elements is still dropped.
constexpr unsigned kParseOptions = pugi::parse_escapes | pugi::parse_ws_pcdata_single;
// The object id's XML attribute; a name no entity attribute can have ("id" is one: FileInfo's).
constexpr const char* kObjectIDAttribute = "object-id";
constexpr int kMaxValueDepth = 64;

constexpr unsigned kSaveFormat = pugi::format_indent;

struct StringWriter final : pugi::xml_writer {
    std::string out;
    void write(const void* data, std::size_t size) override {
        out.append(static_cast<const char*>(data), size);
    }
};

// Hands pugixml's output on in pieces of about a mebibyte (pugixml writes a few kilobytes at a
// time), so that a large store is written in few system calls.
class SinkWriter final : public pugi::xml_writer {
public:
    explicit SinkWriter(const platform::ContentSink& sink) : sink_(sink) {
        pending_.reserve(kPiece);
    }
    void write(const void* data, std::size_t size) override {
        pending_.append(static_cast<const char*>(data), size);
        if (pending_.size() >= kPiece) {
            flush();
        }
    }
    void flush() {
        if (!pending_.empty()) {
            sink_(pending_);
            pending_.clear();
        }
    }

private:
    static constexpr std::size_t kPiece = 1 << 20;
    const platform::ContentSink& sink_;
    std::string pending_;
};

void appendReal(std::string& out, double d) {
    char buf[64];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, d);
    std::string_view text(buf, ec == std::errc() ? static_cast<std::size_t>(ptr - buf) : 0);
    out.append(text);
    // Keep reals distinguishable from integers on the way back.
    if (text.find_first_of(".eEni") == std::string_view::npos) {
        out.append(".0");
    }
}

std::string scalarText(const platform::Value& value) {
    using T = platform::Value::Type;
    std::string out;
    switch (value.type()) {
    case T::Boolean:
        out = *value.asBoolean() ? "1" : "0";
        break;
    case T::Integer:
        out = std::to_string(*value.asInteger());
        break;
    case T::Real:
        appendReal(out, *value.asReal());
        break;
    case T::Date:
        appendReal(out, value.asDate()->secondsSince1970);
        break;
    case T::String:
        out = *value.asString();
        break;
    default:
        break;
    }
    return out;
}

// Element names of typed values: the value type's name, with dictionaries as "dict".
std::string valueElementName(const platform::Value& value) {
    return value.isDictionary() ? std::string("dict") : std::string(value.typeName());
}

void writeValue(pugi::xml_node parent, const platform::Value& value, const char* key) {
    pugi::xml_node node = parent.append_child(valueElementName(value).c_str());
    if (key != nullptr) {
        node.append_attribute("key").set_value(key);
    }
    using T = platform::Value::Type;
    switch (value.type()) {
    case T::Null:
        break;
    case T::Data: {
        static const char* hex = "0123456789abcdef";
        std::string text;
        for (const auto byte : *value.asData()) {
            text += hex[byte >> 4];
            text += hex[byte & 0xF];
        }
        node.text().set(text.c_str());
        break;
    }
    case T::Array:
        for (const auto& item : *value.asArray()) {
            writeValue(node, item, nullptr);
        }
        break;
    case T::Dictionary:
        for (const auto& [itemKey, item] : *value.asDictionary()) {
            writeValue(node, item, itemKey.c_str());
        }
        break;
    default:
        node.text().set(scalarText(value).c_str());
        break;
    }
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    // Ids and counts: up to 18 plain digits cannot overflow.
    if (!text.empty() && text.size() <= 18) {
        std::int64_t digits = 0;
        bool plain = true;
        for (const char c : text) {
            plain = plain && c >= '0' && c <= '9';
            digits = digits * 10 + (c - '0');
        }
        if (plain) {
            return digits;
        }
    }
    std::int64_t v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return v;
}

std::optional<double> parseReal(std::string_view text) {
    double v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return v;
}

std::optional<platform::Value> readNumber(std::string_view text) {
    if (text.find_first_of(".eEni") == std::string_view::npos) {
        if (auto i = parseInteger(text)) {
            return platform::Value(static_cast<long long>(*i));
        }
        return std::nullopt;
    }
    if (auto d = parseReal(text)) {
        return platform::Value(*d);
    }
    return std::nullopt;
}

std::optional<platform::Value> readScalar(std::string_view text, AttributeType type) {
    switch (type) {
    case AttributeType::String:
        return platform::Value(text);
    case AttributeType::Date:
        if (auto d = parseReal(text)) {
            return platform::Value(platform::Date{*d});
        }
        return std::nullopt;
    case AttributeType::Boolean:
        if (text == "1" || text == "0") {
            return platform::Value(text == "1");
        }
        return std::nullopt;
    case AttributeType::Number:
        return readNumber(text);
    case AttributeType::Any:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<platform::Value> readValue(const pugi::xml_node& node, int depth) {
    if (depth > kMaxValueDepth) {
        return std::nullopt;
    }
    const std::string_view name = node.name();
    const std::string_view text = node.child_value();
    if (name == "null") {
        return platform::Value();
    }
    if (name == "string") {
        return platform::Value(text);
    }
    if (name == "boolean") {
        return readScalar(text, AttributeType::Boolean);
    }
    if (name == "integer" || name == "real") {
        return readNumber(text);
    }
    if (name == "date") {
        return readScalar(text, AttributeType::Date);
    }
    if (name == "data") {
        if (text.size() % 2 != 0) {
            return std::nullopt;
        }
        platform::Data data;
        data.reserve(text.size() / 2);
        for (std::size_t i = 0; i < text.size(); i += 2) {
            unsigned byte = 0;
            const auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + i + 2, byte, 16);
            if (ec != std::errc() || ptr != text.data() + i + 2) {
                return std::nullopt;
            }
            data.push_back(static_cast<std::uint8_t>(byte));
        }
        return platform::Value(std::move(data));
    }
    if (name == "array") {
        platform::Array array;
        for (const auto& child : node.children()) {
            if (child.type() != pugi::node_element) {
                continue;
            }
            auto item = readValue(child, depth + 1);
            if (!item) {
                return std::nullopt;
            }
            array.push_back(std::move(*item));
        }
        return platform::Value(std::move(array));
    }
    if (name == "dict") {
        platform::Dictionary dict;
        for (const auto& child : node.children()) {
            if (child.type() != pugi::node_element) {
                continue;
            }
            const pugi::xml_attribute key = child.attribute("key");
            auto item = readValue(child, depth + 1);
            if (!key || !item) {
                return std::nullopt;
            }
            dict.insert_or_assign(key.value(), std::move(*item));
        }
        return platform::Value(std::move(dict));
    }
    return std::nullopt;
}

// The whole file in one read, into a buffer of its size that is not cleared first (one byte
// more, for the parser's terminator).
struct FileBytes {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
};

// Only a regular file is read: the file is opened without blocking, so a FIFO or a device in
// the store's place cannot stall the caller. The error's code is the errno value where there
// is one.
platform::Result<FileBytes> readFileBytes(const std::filesystem::path& path) {
    const auto failure = [&path](int code, const std::string& why) {
        return platform::Error{"StoreFile", code, "cannot read " + path.string() + ": " + why};
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int code = errno;
        return failure(code, std::strerror(code));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return failure(EINVAL, "not a regular file");
    }
    bool ok = info.st_size >= 0;
    const std::size_t capacity = ok ? static_cast<std::size_t>(info.st_size) : 0;
    FileBytes file;
    file.bytes.reset(new char[capacity + 1]);
    while (ok && file.size < capacity) {
        const ssize_t n = ::read(fd, file.bytes.get() + file.size, capacity - file.size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0; // a file cut short while reading ends where it ends
            break;
        }
        file.size += static_cast<std::size_t>(n);
    }
    const int code = ok ? 0 : errno;
    ::close(fd);
    if (!ok) {
        return platform::Error{"StoreFile", code, "cannot read " + path.string()};
    }
    return file;
}

// Saves cut short leave their temporary files beside the store; those nobody has touched for
// this long are removed when the store is opened or saved.
constexpr std::chrono::seconds kStaleTemporaryAge{60};

void removeStaleTemporaryFiles(const std::filesystem::path& path) {
    for (const auto& removed : platform::removeStaleTemporaryFiles(path, kStaleTemporaryAge)) {
        DebugLog("Removed %@, left by a save that did not finish", removed.string());
    }
}

// Objects by id: a plain table for the dense ids the store writes, a map for any others. The
// table grows with the objects, up to a few times their number.
class ObjectTable {
public:
    bool insert(std::uint64_t id, ManagedObject* object) {
        if (find(id) != nullptr) {
            return false;
        }
        if (id >= dense_.size() && id <= 2 * count_ + kSlack) {
            dense_.resize(
                std::max<std::size_t>(static_cast<std::size_t>(id) + 1, 2 * dense_.size()),
                nullptr);
        }
        if (id < dense_.size()) {
            dense_[id] = object;
        } else {
            sparse_.emplace(id, object);
        }
        ++count_;
        return true;
    }
    ManagedObject* find(std::uint64_t id) const {
        if (id < dense_.size() && dense_[id] != nullptr) {
            return dense_[id];
        }
        if (sparse_.empty()) {
            return nullptr;
        }
        const auto it = sparse_.find(id);
        return it == sparse_.end() ? nullptr : it->second;
    }

private:
    static constexpr std::uint64_t kSlack = 1024;
    std::vector<ManagedObject*> dense_;
    std::unordered_map<std::uint64_t, ManagedObject*> sparse_;
    std::uint64_t count_ = 0;
};

// The XML attribute names an object element of one entity can carry: the object id, then the
// entity's attributes and relationships in schema order, the order the store writes them, so
// the key after the last one found is tried first.
class ElementKeys {
public:
    enum class Kind : std::uint8_t { ObjectID, Attribute, Relationship };
    struct Key {
        const char* name;
        Kind kind;
        AttributeType type; // of an attribute
        std::size_t index;
    };

    explicit ElementKeys(const EntityDescription& entity) {
        keys_.push_back({kObjectIDAttribute, Kind::ObjectID, AttributeType::Any, 0});
        const auto& attributes = entity.attributes();
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            add({attributes[i].name.c_str(), Kind::Attribute, attributes[i].type, i});
        }
        const auto& relationships = entity.relationships();
        for (std::size_t i = 0; i < relationships.size(); ++i) {
            add({relationships[i].name.c_str(), Kind::Relationship, AttributeType::Any, i});
        }
    }

    // The key of that name, searched from `cursor` on and then from the start (the cursor is
    // left after the key found): keys of null values are left out, so a search goes on past
    // them.
    const Key* find(const char* name, std::size_t& cursor) const {
        const std::size_t count = keys_.size();
        const Key* keys = keys_.data();
        std::size_t i = cursor < count ? cursor : 0;
        for (std::size_t tried = 0; tried < count; ++tried) {
            if (std::strcmp(keys[i].name, name) == 0) {
                cursor = i + 1;
                return &keys[i];
            }
            if (++i == count) {
                i = 0;
            }
        }
        return nullptr;
    }

private:
    // A name already taken keeps its first meaning: the id, then an attribute.
    void add(const Key& key) {
        for (const Key& taken : keys_) {
            if (std::strcmp(taken.name, key.name) == 0) {
                return;
            }
        }
        keys_.push_back(key);
    }

    std::vector<Key> keys_;
};

// Members of a to-many read from a file come one at a time: lists start at room for a few.
void appendMember(std::vector<ManagedObject*>& members, ManagedObject* member) {
    if (members.size() == members.capacity()) {
        members.reserve(std::max<std::size_t>(8, 2 * members.capacity()));
    }
    members.push_back(member);
}

// Reads a scalar attribute's text into its slot; false when the text does not fit the type.
bool readScalarInto(AttributeSlot& slot, std::string_view text, AttributeType type) {
    switch (type) {
    case AttributeType::Date:
        if (const auto d = parseReal(text)) {
            slot.setDate(platform::Date{*d});
            return true;
        }
        return false;
    case AttributeType::Boolean:
        if (text == "1" || text == "0") {
            slot.setBoolean(text == "1");
            return true;
        }
        return false;
    case AttributeType::Number:
        if (text.find_first_of(".eEni") == std::string_view::npos) {
            if (const auto i = parseInteger(text)) {
                slot.setInteger(*i);
                return true;
            }
        } else if (const auto d = parseReal(text)) {
            slot.setReal(*d);
            return true;
        }
        return false;
    case AttributeType::String:
    case AttributeType::Any:
        break;
    }
    return false;
}

StoreError formatError(std::string reason) {
    return StoreError{"StoreFormatError", std::move(reason)};
}

} // namespace

void StoreFile::buildDocument(const ManagedObjectContext& context, pugi::xml_document& document) {
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    pugi::xml_node root = document.append_child(kRootElement);
    root.append_attribute("version").set_value(kFormatVersion);

    pugi::xml_node schema = root.append_child("schema");
    for (const auto& entity : context.model().entities()) {
        pugi::xml_node e = schema.append_child("entity");
        e.append_attribute("name").set_value(entity.name().c_str());
        for (const auto& attribute : entity.attributes()) {
            pugi::xml_node a = e.append_child("attribute");
            a.append_attribute("name").set_value(attribute.name.c_str());
            a.append_attribute("type").set_value(
                std::string(attributeTypeName(attribute.type)).c_str());
        }
        for (const auto& relationship : entity.relationships()) {
            pugi::xml_node r = e.append_child("relationship");
            r.append_attribute("name").set_value(relationship.name.c_str());
            r.append_attribute("destination").set_value(relationship.destination.c_str());
            r.append_attribute("to-many").set_value(relationship.toMany ? "yes" : "no");
            r.append_attribute("inverse").set_value(relationship.inverse.c_str());
        }
    }

    pugi::xml_node objects = root.append_child("objects");
    std::string text;
    for (const ManagedObject* object : context.objects_) {
        const EntityDescription& entity = object->entity();
        pugi::xml_node node = objects.append_child(entity.name().c_str());
        node.append_attribute(kObjectIDAttribute)
            .set_value(static_cast<unsigned long long>(object->objectID()));
        const auto& attributes = entity.attributes();
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            const AttributeSlot& slot = object->attributes_[i];
            if (slot.isNull()) {
                continue;
            }
            if (attributes[i].type == AttributeType::Any) {
                pugi::xml_node holder = node.append_child("value");
                holder.append_attribute("key").set_value(attributes[i].name.c_str());
                writeValue(holder, slot.boxed(), nullptr);
                continue;
            }
            pugi::xml_attribute attribute = node.append_attribute(attributes[i].name.c_str());
            if (const auto chars = slot.text()) {
                // Text in a slot is followed by a NUL; it is written up to the first NUL.
                attribute.set_value(chars->data());
            } else {
                text = scalarText(slot.value());
                attribute.set_value(text.c_str());
            }
        }
        const auto& relationships = entity.relationships();
        for (std::size_t r = 0; r < relationships.size(); ++r) {
            const auto& inverse = entity.destinations[r]->relationships()[entity.inverseIndices[r]];
            if (!relationships[r].toMany) {
                if (const ManagedObject* target = object->one(r)) {
                    node.append_attribute(relationships[r].name.c_str())
                        .set_value(static_cast<unsigned long long>(target->objectID()));
                }
            } else if (const auto& members = object->many(r); inverse.toMany && !members.empty()) {
                // Many-to-many: one side lists the ids; the other is rebuilt from it.
                if (relationships[r].name < inverse.name) {
                    std::string ids;
                    for (const ManagedObject* member : members) {
                        ids += (ids.empty() ? "" : " ") + std::to_string(member->objectID());
                    }
                    node.append_attribute(relationships[r].name.c_str()).set_value(ids.c_str());
                }
            }
        }
    }
}

std::string StoreFile::serialize(const ManagedObjectContext& context) {
    pugi::xml_document document;
    buildDocument(context, document);
    StringWriter writer;
    document.save(writer, " ", kSaveFormat, pugi::encoding_utf8);
    return std::move(writer.out);
}

std::optional<StoreError> StoreFile::save(const ManagedObjectContext& context,
                                          const std::filesystem::path& path) {
    removeStaleTemporaryFiles(path);
    // Written as it is serialised: a large store is not held as text in memory besides.
    pugi::xml_document document;
    buildDocument(context, document);
    const platform::Result<void> written =
        platform::writeFileAtomically(path, [&document](const platform::ContentSink& sink) {
            SinkWriter writer(sink);
            document.save(writer, " ", kSaveFormat, pugi::encoding_utf8);
            writer.flush();
        });
    if (!written) {
        return StoreError::fromError("StoreWriteError", written.error());
    }
    return std::nullopt;
}

std::optional<StoreError> StoreFile::load(const std::filesystem::path& path,
                                          ManagedObjectContext& context) {
    context.reset();
    removeStaleTemporaryFiles(path);
    platform::Result<FileBytes> file = readFileBytes(path);
    if (!file) {
        return StoreError::fromError("StoreReadError", file.error());
    }
    // The bytes are ours: parse them in place rather than have the parser copy them.
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer_inplace(
        file->bytes.get(), file->size, kParseOptions, pugi::encoding_utf8);
    return readDocument(document, parsed, context);
}

std::optional<StoreError> StoreFile::parse(std::string_view bytes, ManagedObjectContext& context) {
    context.reset();
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(bytes.data(), bytes.size(), kParseOptions, pugi::encoding_utf8);
    return readDocument(document, parsed, context);
}

std::optional<StoreError> StoreFile::readDocument(const pugi::xml_document& document,
                                                  const pugi::xml_parse_result& parsed,
                                                  ManagedObjectContext& context) {
    if (!parsed) {
        return formatError(std::string("not well-formed XML: ") + parsed.description() +
                           " at offset " + std::to_string(parsed.offset));
    }
    const pugi::xml_node root = document.child(kRootElement);
    if (!root) {
        return formatError(std::string("no <") + kRootElement + "> element");
    }
    const int version = root.attribute("version").as_int(0);
    if (version != kFormatVersion) {
        return formatError("unsupported store version " +
                           std::string(root.attribute("version").value()));
    }

    // The file's schema must agree with ours on every attribute type it declares.
    const ManagedObjectModel& model = context.model();
    for (const auto& e : root.child("schema").children("entity")) {
        const EntityDescription* entity = model.entity(e.attribute("name").value());
        if (entity == nullptr) {
            return formatError(std::string("unknown entity ") + e.attribute("name").value());
        }
        for (const auto& a : e.children("attribute")) {
            const auto index = entity->attributeIndex(a.attribute("name").value());
            const auto type = attributeTypeFromName(a.attribute("type").value());
            if (!index || !type || entity->attributes()[*index].type != *type) {
                return formatError("attribute " + entity->name() + "." +
                                   a.attribute("name").value() + " does not match the schema");
            }
        }
    }

    // Links an object's relationship to a target and the inverse back to the object; nothing
    // is changed unless both sides fit.
    enum class LinkOutcome { Linked, Dangling, TargetTaken, OwnerTaken };
    auto link = [](ManagedObject* object, std::size_t relationship, ManagedObject* target) {
        const EntityDescription& owner = object->entity();
        if (target == nullptr || &target->entity() != owner.destinations[relationship]) {
            return LinkOutcome::Dangling;
        }
        const std::size_t inverse = owner.inverseIndices[relationship];
        const bool toMany = owner.relationships()[relationship].toMany;
        const bool inverseToMany = target->entity().relationships()[inverse].toMany;
        if (!toMany && object->one(relationship) != nullptr) {
            return LinkOutcome::TargetTaken;
        }
        // A to-one that is its own inverse on the object itself would be set twice.
        if (!inverseToMany &&
            (target->one(inverse) != nullptr || (target == object && inverse == relationship))) {
            return LinkOutcome::OwnerTaken;
        }
        if (toMany) {
            appendMember(object->many(relationship), target);
        } else {
            object->one(relationship) = target;
        }
        if (inverseToMany) {
            appendMember(target->many(inverse), object);
        } else {
            target->one(inverse) = object;
        }
        return LinkOutcome::Linked;
    };

    // References are linked as they are read while their targets are already there (the store
    // writes targets first), while the object is at hand. From the first one that cannot be,
    // all are kept for a pass after every object is read, so they are still linked in file
    // order and a broken one is reported after any fault of the objects themselves.
    struct PendingLink {
        ManagedObject* object;
        std::size_t relationship;
        std::uint64_t target;
    };
    std::vector<PendingLink> links;
    ObjectTable byID;
    const pugi::xml_node objects = root.child("objects");

    auto fail = [&context](std::string reason) {
        context.reset();
        return formatError(std::move(reason));
    };

    std::vector<std::optional<ElementKeys>> keysOf(model.entities().size());
    // Objects come in runs of one entity: the previous element's is tried first.
    const EntityDescription* entity = nullptr;
    const ElementKeys* keys = nullptr;
    for (const auto& node : objects.children()) {
        if (node.type() != pugi::node_element) {
            continue;
        }
        if (entity == nullptr || entity->name() != node.name()) {
            entity = model.entity(node.name());
            if (entity == nullptr) {
                return fail(std::string("object of unknown entity ") + node.name());
            }
            auto& entityKeys = keysOf[entity->index()];
            if (!entityKeys) {
                entityKeys.emplace(*entity);
            }
            keys = &*entityKeys;
        }
        // The id comes first as the store writes it.
        pugi::xml_attribute idAttribute = node.first_attribute();
        if (std::strcmp(idAttribute.name(), kObjectIDAttribute) != 0) {
            idAttribute = node.attribute(kObjectIDAttribute);
        }
        const auto id = parseInteger(idAttribute.value());
        if (!id || *id <= 0) {
            return fail(std::string("object without a valid id in ") + node.name());
        }
        ManagedObject* object = context.make(*entity, static_cast<std::uint64_t>(*id));
        if (!byID.insert(object->objectID(), object)) {
            return fail("duplicate object id " + std::to_string(*id));
        }
        std::size_t cursor = 0;
        for (pugi::xml_attribute attribute = node.first_attribute(); attribute;
             attribute = attribute.next_attribute()) {
            const ElementKeys::Key* key = keys->find(attribute.name(), cursor);
            if (key == nullptr) {
                return fail("unknown key " + entity->name() + "." + attribute.name());
            }
            if (key->kind == ElementKeys::Kind::ObjectID) {
                continue;
            }
            const std::string_view text = attribute.value();
            if (key->kind == ElementKeys::Kind::Attribute) {
                AttributeSlot& slot = object->attributes_[key->index];
                if (key->type == AttributeType::String) {
                    slot.setText(context.copyText(text), text.size());
                } else if (!readScalarInto(slot, text, key->type)) {
                    return fail("bad value for " + entity->name() + "." + attribute.name());
                }
                continue;
            }
            std::string_view ids = text;
            while (!ids.empty()) {
                const auto space = ids.find(' ');
                const auto target = parseInteger(ids.substr(0, space));
                if (!target) {
                    return fail("bad reference in " + entity->name() + "." + attribute.name());
                }
                const auto targetID = static_cast<std::uint64_t>(*target);
                if (!links.empty() ||
                    link(object, key->index, byID.find(targetID)) != LinkOutcome::Linked) {
                    links.push_back({object, key->index, targetID});
                }
                if (space == std::string_view::npos) {
                    break;
                }
                ids.remove_prefix(space + 1);
            }
        }
        if (!node.first_child()) {
            continue;
        }
        for (const auto& holder : node.children("value")) {
            const auto index = entity->attributeIndex(holder.attribute("key").value());
            const pugi::xml_node valueNode = holder.first_child();
            if (!index || entity->attributes()[*index].type != AttributeType::Any || !valueNode) {
                return fail("bad value element in " + entity->name());
            }
            auto value = readValue(valueNode, 0);
            if (!value) {
                return fail("bad value for " + entity->name() + "." +
                            entity->attributes()[*index].name);
            }
            object->attributes_[*index].assign(std::move(*value));
        }
    }

    for (const auto& pending : links) {
        switch (link(pending.object, pending.relationship, byID.find(pending.target))) {
        case LinkOutcome::Linked:
            break;
        case LinkOutcome::Dangling:
            return fail("dangling reference " + std::to_string(pending.target) + " in " +
                        pending.object->entity().relationships()[pending.relationship].name);
        case LinkOutcome::TargetTaken:
            return fail("two targets for a to-one relationship");
        case LinkOutcome::OwnerTaken:
            return fail("two owners for a to-one relationship");
        }
    }

    context.changeCount_ = 0;
    // By index: an object woken may insert others.
    const std::size_t loaded = context.objects_.size();
    for (std::size_t i = 0; i < loaded; ++i) {
        context.objects_[i]->awakeFromFetch();
    }
    context.changeCount_ = 0;
    return std::nullopt;
}

} // namespace store
