#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvel
{
/** How a bindable control takes a click with Ctrl held. */
enum class CtrlClick
{
    opensMenu,   // everywhere, as the right button does
    platformRule // only where the platform makes it a popup-menu click (macOS)
};

/** Whether a press asks for the control's popup menu (its MIDI-learn menu)
    instead of acting on the control: the right button, or Ctrl held as the
    control takes it. JUCE's isPopupMenu counts Ctrl only on macOS. */
inline bool asksForMenu (const juce::ModifierKeys& mods, CtrlClick ctrl = CtrlClick::opensMenu) noexcept
{
    return mods.isPopupMenu() || (ctrl == CtrlClick::opensMenu && mods.isCtrlDown());
}
} // namespace corvel
