#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <memory>

#include "base/SerialRegistry.h"

// One worn item. Its animation is drawn over the body with the body's frame index.
class cCharacterEquip {
public:
    uint16_t layer = 0;
    uint16_t animid = 10;
};

// One skill value of a character; the skill definitions come from the skill reader.
struct sSkillEntry {
    uint32_t value = 0;
    uint32_t base = 0;
};

// Equipment layers drawn over the body, in this order.
const unsigned EQUIP_LAYERS = 30;

// A mobile character: a position that moves smoothly toward its destination, a facing that
// turns toward its direction, a body, worn items by layer and skills.
class cCharacter {
public:
    cCharacter() = default;
    cCharacter(const cCharacter&) = delete;
    cCharacter& operator=(const cCharacter&) = delete;

    // Sets the destination and starts moving; the position stays where it is.
    void MoveTo(float toX, float toY, float toZ);
    // Advances facing and position by the elapsed time t; 750 degrees and 7.5 cells per
    // unit of t.
    void Handle(float t);

    // The item at `layer`, made (animation 10) when there is none.
    cCharacterEquip* AddEquip(unsigned layer);
    cCharacterEquip* GetEquip(unsigned layer) const;
    void ClearEquip();
    // The skill entry with that id, made zeroed when there is none.
    sSkillEntry* skill(unsigned short id);
    void ClearSkills();

    size_t EquipCount() const { return equipment.size(); }
    size_t SkillCount() const { return skills.size(); }

    uint32_t serial = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float destx = 0.0f;
    float desty = 0.0f;
    float destz = 0.0f;
    float facing = 0.0f;  // degrees, 0 <= facing < 360
    uint16_t bodyid = 0;
    uint8_t direction = 0;  // wanted facing in steps of 45 degrees, 0..7
    bool moving = false;
    uint16_t animframe = 0;  // the frame drawn next

private:
    void Turn(float speed);

    std::map<uint32_t, std::unique_ptr<cCharacterEquip>> equipment;
    std::map<uint16_t, std::unique_ptr<sSkillEntry>> skills;
};

// Draws a character with its anchor at (x, y) of target: the body's current frame, then the
// items of layers 0..29 in that frame, and advances the frame counter by one. A body without
// an animation draws nothing itself and shows its items in frame 0.
void DrawCharacter(cCharacter* character, int x, int y, SDL_Surface* target);

// The characters of the world by serial.
class cCharacterList : public SerialRegistry<cCharacter> {
public:
    // Handle(t) of every character, in ascending serial order.
    void Handle(float t);
};

extern cCharacterList* pCharacterList;
