#pragma once

#include <cstdint>
#include <map>
#include <memory>

// One dynamic item of the world, known by its serial.
class cDynamicObject {
public:
    uint32_t serial = 0;
};

// The dynamic items of the world by serial.
class cDynamicObjectList {
public:
    cDynamicObjectList() = default;
    cDynamicObjectList(const cDynamicObjectList&) = delete;
    cDynamicObjectList& operator=(const cDynamicObjectList&) = delete;

    // The item with that serial, made when there is none.
    cDynamicObject* Add(unsigned serial);
    cDynamicObject* Get(unsigned serial) const;
    void Delete(unsigned serial);
    void Clear();

    size_t Count() const { return objects.size(); }

private:
    std::map<uint32_t, std::unique_ptr<cDynamicObject>> objects;
};

extern cDynamicObjectList* pDynamicObjectList;
