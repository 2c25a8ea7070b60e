#pragma once

#include <SDL.h>

// Places the configured block range on the drawing surface, measures it and draws it.
// (Placeholder until the world renderer lands: draws nothing, measures an empty area.)
class Renderer {
public:
    Renderer() = default;
    virtual ~Renderer() = default;
    virtual bool Init() { return true; }
    virtual bool DeInit() { return true; }
    virtual bool RenderScene() { return true; }

    void RecalcHeight();
    void Rebuild(int dx, int dy) {
        (void)dx;
        (void)dy;
    }
};
