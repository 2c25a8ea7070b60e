/*
 * Defines the global list pointer, null until Game::Init creates the list.
 */
#include "legacy/DynamicObjects.h"

cDynamicObjectList* pDynamicObjectList = nullptr;
