/*
 * Paints a component offscreen at a given scale and saves it as a PNG, adding a suffix such as
 * "@2x" for scales other than 1. Also returns the resource folder named by the NMBL_RESOURCES_DIR
 * macro.
 */
#include "tools/gallery/Gallery.h"

namespace gallery
{
juce::File writeSnapshot (juce::Component& component, const juce::File& dir, const juce::String& name, float scale)
{
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, scale);
    const auto file = dir.getChildFile (name + (scale == 1.0f ? "" : "@" + juce::String (scale, 0) + "x") + ".png");

    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;

    // An empty File tells callers that the picture was not written.
    if (!out.openedOk() || !png.writeImageToStream (image, out))
        return {};

    return file;
}

juce::File resourcesDir()
{
    return juce::File (NMBL_RESOURCES_DIR);
}
} // namespace gallery
