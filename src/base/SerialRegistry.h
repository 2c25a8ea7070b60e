#pragma once

#include <cstdint>
#include <map>
#include <memory>

// Objects of the world known by their serial (characters, dynamic items), owned here and
// kept in ascending serial order. T has a field `serial`, set when Add makes one.
template <class T>
class SerialRegistry {
public:
    SerialRegistry() = default;
    SerialRegistry(const SerialRegistry&) = delete;
    SerialRegistry& operator=(const SerialRegistry&) = delete;

    // The object with that serial, made when there is none.
    T* Add(unsigned serial) {
        std::unique_ptr<T>& object = objects[serial];
        if (!object) {
            object = std::make_unique<T>();
            object->serial = serial;
        }
        return object.get();
    }
    T* Get(unsigned serial) const {
        auto it = objects.find(serial);
        return it == objects.end() ? nullptr : it->second.get();
    }
    void Delete(unsigned serial) { objects.erase(serial); }
    void Clear() { objects.clear(); }

    size_t Count() const { return objects.size(); }

protected:
    std::map<uint32_t, std::unique_ptr<T>> objects;
};
