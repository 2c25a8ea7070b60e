#pragma once

// Base of objects held and destroyed through a base pointer (textures among them).
class BufferEntry {
public:
    virtual ~BufferEntry() = default;
};
