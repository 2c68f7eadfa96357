#include "tools/gallery/Gallery.h"

#include <iostream>

// Writes the gallery into the folder given as the argument ("gallery" by default).
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;

    const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "gallery");

    if (!dir.createDirectory())
    {
        std::cerr << "gallery: cannot create " << dir.getFullPathName() << "\n";
        return 1;
    }

    auto written = writeCorvelGallery (dir);
    written.addArray (writeKitGallery (dir));

    std::cout << "gallery: " << written.size() << " pictures in " << dir.getFullPathName() << "\n";
    return written.isEmpty() ? 1 : 0;
}
