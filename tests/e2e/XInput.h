#pragma once

#include <initializer_list>

// Real input through the X server (the XTest extension), as a user's mouse and
// keyboard make it, and where the server puts windows. Screen coordinates.
namespace nmbl::test::xinput
{
/** Whether there is a display with the XTest extension. */
bool available();

void moveTo (int x, int y);
void button (int number, bool down);

/** A key by its X name ("space", "q", "Escape", "Control_L"), held or let go. */
void key (const char* name, bool down);

/** Presses the modifiers, taps the key, lets the modifiers go. */
void tap (const char* name, std::initializer_list<const char*> modifiers = {});

/** The top-level window at a point. */
unsigned long topLevelAt (int x, int y);

/** Where a window's top-left corner is on the screen. */
void originOf (unsigned long window, int& x, int& y);

/** How many windows below the given one the deepest window at a point lies:
    0 for the window itself, -1 when the point is outside it. */
int depthBelow (unsigned long window, int x, int y);
} // namespace nmbl::test::xinput
