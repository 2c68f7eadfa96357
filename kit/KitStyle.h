#pragma once

namespace corvelkit
{
/** The visual finish of keys, selectors and knobs. Any value outside 0 … 5
    draws like smoke. */
enum class Finish : int
{
    graphite = 0,
    flat = 1,
    smoke = 2,
    glass = 3,
    pearl = 4,
    glassPearl = 5
};

/** The finish a painter draws: unknown values fall back to smoke. */
inline Finish drawnFinish (Finish finish) noexcept
{
    const auto value = static_cast<int> (finish);
    return value >= 0 && value <= 5 ? finish : Finish::smoke;
}

/** What a control shows of the user's interaction with it. */
struct State
{
    bool over = false; // mouse over or dragging
    bool down = false; // button pressed
    bool disabled = false;
    bool focus = false; // keyboard focus without the mouse over it
    bool armed = false; // armed for MIDI learn

    bool operator== (const State&) const = default;
};
} // namespace corvelkit
