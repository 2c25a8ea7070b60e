#include "legacy/DynamicObjects.h"

cDynamicObjectList* pDynamicObjectList = nullptr;

cDynamicObject* cDynamicObjectList::Add(unsigned serial) {
    std::unique_ptr<cDynamicObject>& object = objects[serial];
    if (!object) {
        object = std::make_unique<cDynamicObject>();
        object->serial = serial;
    }
    return object.get();
}

cDynamicObject* cDynamicObjectList::Get(unsigned serial) const {
    auto it = objects.find(serial);
    return it == objects.end() ? nullptr : it->second.get();
}

void cDynamicObjectList::Delete(unsigned serial) {
    objects.erase(serial);
}

void cDynamicObjectList::Clear() {
    objects.clear();
}
