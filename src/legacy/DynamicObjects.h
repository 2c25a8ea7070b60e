#pragma once

#include <cstdint>

#include "base/SerialRegistry.h"

// One dynamic item of the world, known by its serial.
class cDynamicObject {
public:
    uint32_t serial = 0;
};

// The dynamic items of the world by serial.
class cDynamicObjectList : public SerialRegistry<cDynamicObject> {};

extern cDynamicObjectList* pDynamicObjectList;
