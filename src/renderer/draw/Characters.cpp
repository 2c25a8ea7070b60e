#include "renderer/draw/Characters.h"

#include <cmath>

#include "loaders/AnimLoader.h"
#include "renderer/screen/SDLScreen.h"
#include "renderer/world/AnimBuffer.h"
#include "renderer/world/MapBlock.h"

cCharacterList* pCharacterList = nullptr;

namespace {

const float TURN_RATE = 500.0f;      // degrees per unit of speed
const float MOVE_RATE = 5.0f;        // cells per unit of speed
const float ALTITUDE_WEIGHT = 0.1f;  // altitude counts one tenth in the distance
const float ALTITUDE_RATE = 50.0f;   // the altitude moves by its true difference
const float MIN_SPEED = 0.01f;

// The animation of a body or item, or null without animation buffer.
cAnimation* AnimationOf(unsigned animid) {
    return pAnimBuffer ? pAnimBuffer->GetAnimation(static_cast<int>(getAnimationBase(animid)))
                       : nullptr;
}

// Blits frame `index` of the animation with its centre at the anchor (x, y), when the
// frame and its image exist.
void DrawFrame(cAnimation* animation, unsigned index, int x, int y, SDL_Surface* target) {
    sAnimationFrame* frame = animation ? animation->GetFrame(index) : nullptr;
    if (!frame || !frame->image) {
        return;
    }
    BlitWhole(frame->image, target, x - frame->centerx, y - frame->image->h - frame->centery);
}

}  // namespace

void cCharacter::MoveTo(float toX, float toY, float toZ) {
    destx = toX;
    desty = toY;
    destz = toZ;
    moving = true;
}

void cCharacter::Turn(float speed) {
    float target = static_cast<float>(direction) * 45.0f;
    if (facing == target) {
        return;
    }
    float d = facing - target;
    if (d >= 180.0f) {
        d -= 360.0f;
    }
    if (d < -180.0f) {
        d += 360.0f;
    }
    float step = TURN_RATE * speed;
    if (step > std::fabs(d)) {
        facing = target;
        return;
    }
    facing = d > 0.0f ? facing - step : facing + step;
    if (facing >= 360.0f) {
        facing -= 360.0f;
    }
    if (facing < 0.0f) {
        facing += 360.0f;
    }
}

void cCharacter::Handle(float t) {
    float speed = 1.5f * t;
    Turn(speed);
    if (speed == 0.0f) {
        speed = MIN_SPEED;
    }
    if (!moving) {
        return;
    }
    float dx = destx - x;
    float dy = desty - y;
    float dz = (destz - z) * ALTITUDE_WEIGHT;
    float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (MOVE_RATE * speed > length) {
        x = destx;
        y = desty;
        z = destz;
        moving = false;
        return;
    }
    x += dx / length * speed * MOVE_RATE;
    y += dy / length * speed * MOVE_RATE;
    z += dz / length * speed * ALTITUDE_RATE;
}

cCharacterEquip* cCharacter::AddEquip(unsigned layer) {
    std::unique_ptr<cCharacterEquip>& item = equipment[layer];
    if (!item) {
        item = std::make_unique<cCharacterEquip>();
        item->layer = static_cast<uint16_t>(layer);
    }
    return item.get();
}

cCharacterEquip* cCharacter::GetEquip(unsigned layer) const {
    auto it = equipment.find(layer);
    return it == equipment.end() ? nullptr : it->second.get();
}

void cCharacter::ClearEquip() {
    equipment.clear();
}

sSkillEntry* cCharacter::skill(unsigned short id) {
    std::unique_ptr<sSkillEntry>& entry = skills[id];
    if (!entry) {
        entry = std::make_unique<sSkillEntry>();
    }
    return entry.get();
}

void cCharacter::ClearSkills() {
    skills.clear();
}

void DrawCharacter(cCharacter* c, int x, int y, SDL_Surface* target) {
    if (!c || !target) {
        return;
    }
    // A body without animation counts as one without frames: its items show frame 0.
    cAnimation* body = AnimationOf(c->bodyid);
    unsigned frameCount = body ? body->GetFrameCount() : 0;
    unsigned f = c->animframe < frameCount ? c->animframe : 0;
    DrawFrame(body, f, x, y, target);
    // Each lookup below may evict the body's animation from the cache; it is not used again.
    for (unsigned layer = 0; layer < EQUIP_LAYERS; ++layer) {
        if (cCharacterEquip* item = c->GetEquip(layer)) {
            DrawFrame(AnimationOf(item->animid), f, x, y, target);
        }
    }
    c->animframe = static_cast<uint16_t>(f + 1);
}

void cCharacterList::Handle(float t) {
    for (auto& entry : objects) {
        entry.second->Handle(t);
    }
}
