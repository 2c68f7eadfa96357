#include "tools/gallery/Gallery.h"

juce::Array<juce::File> writeCorvelGallery (juce::File)
{
    return {};
}
