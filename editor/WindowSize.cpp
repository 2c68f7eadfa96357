#include "editor/WindowSize.h"

#include <cmath>
#include <limits>

namespace windowsize
{
namespace
{
constexpr auto kScaleKey = "windowScale";
}

juce::PropertiesFile::Options options (const juce::String& applicationName)
{
    juce::PropertiesFile::Options o;
    o.applicationName = applicationName;
    o.filenameSuffix = ".settings";
#if JUCE_MAC || JUCE_WINDOWS
    o.folderName = "Tollmere";
#else
    // A plain folder name would land as a visible folder in HOME.
    o.folderName = ".config/Tollmere";
#endif
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 0;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    return o;
}

float load (const juce::String& applicationName)
{
    if (!remembering())
        return 1.0f;

    const juce::PropertiesFile file (options (applicationName));
    const auto stored = file.getDoubleValue (kScaleKey, 1.0);

    // Converting a double beyond the float range is undefined, so it counts as not finite.
    if (!std::isfinite (stored) || std::abs (stored) > (double) std::numeric_limits<float>::max())
        return 1.0f;

    return juce::jlimit (kMinScale, kMaxScale, (float) stored);
}

void save (const juce::String& applicationName, float scale)
{
    if (!remembering())
        return;

    juce::PropertiesFile file (options (applicationName));
    file.setValue (kScaleKey, juce::String (juce::jlimit (kMinScale, kMaxScale, scale), 4));
    file.saveIfNeeded();
}

bool& remembering()
{
    static bool on = true;
    return on;
}
} // namespace windowsize
