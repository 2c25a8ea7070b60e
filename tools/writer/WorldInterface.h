#pragma once

#include <cstdint>
#include <string>

#include "writer/UopWriter.h"

// The interface files of the sample world: fonts, gumps, animations and skills.
// They are small but complete enough for every reader to load.
namespace writer::world {

void WriteFontFile(const std::string& dir, uint32_t seed);
// gumpart.mul and gumpidx.mul, or with `containers` gumpartLegacyMUL.uop.
void WriteGumpFiles(const std::string& dir, const UopLayout* containers = nullptr);
void WriteAnimFiles(const std::string& dir);
void WriteSkillFiles(const std::string& dir);

// Number of fonts, gumps and skills written, and the animation ids (two bodies of five
// animations each: body 0 at 0..4, body 1 at 110..114).
constexpr int kFontCount = 3;
constexpr int kGumpCount = 3;
constexpr int kSkillCount = 12;
constexpr int kAnimsPerBody = 5;

}  // namespace writer::world
