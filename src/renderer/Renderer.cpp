#include "renderer/Renderer.h"

void Renderer::RecalcHeight() {}
