#pragma once

#include <array>
#include <string_view>

namespace nmbl
{
/** Every element and attribute name below the root of a host state chunk: the
    program, the parameters, the MIDI mappings and the compare slots. A restore
    reads nothing else of a chunk. */
inline constexpr std::array<std::string_view, 15> kStateNames {
    "program", "PARAM", "id", "value", "MIDI_MAPPINGS", "MAP", "cc", "ch", "param",
    "COMPARE", "active", "OTHER", "preset", "P", "v",
};
} // namespace nmbl
