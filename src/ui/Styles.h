#pragma once
// The visual styles of the 风格 setting, applied to every window of the program at once:
// 0 the plain system look, 1 blue, 2 green, 3 silver.  Any other number is the plain look.
#include <QPalette>

namespace ostrel {

enum class VisualStyle { Plain = 0, Blue = 1, Green = 2, Silver = 3 };

// Applies a style application-wide (QApplication must exist); windows already open follow.
void applyStyle(int style);
// The style last applied (Plain before any).
VisualStyle currentStyle();
// The palette of a coloured style; for Plain, the system palette the program started with.
QPalette stylePalette(VisualStyle style);

} // namespace ostrel
