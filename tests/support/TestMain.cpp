#include "tests/support/IgnoreXErrors.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE's message manager, fonts and timers need the GUI initialiser even in
// tests that never open a window.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juceInit;
    nmbl::test::ignoreXErrors();
    return RUN_ALL_TESTS();
}
