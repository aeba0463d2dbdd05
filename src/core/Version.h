#pragma once
// The program's own version: shown after a "V" and stored as this text.
namespace ostrel {
inline constexpr const char* kProgramVersion = "1.83";
inline constexpr float kProgramVersionNumber = 1.83f;
} // namespace ostrel
