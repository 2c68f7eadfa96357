# nmbl_add_library (<name> [<sources>...])
#
# A static library of the plug-in's own code. It compiles with exactly the
# include paths and definitions of the plug-in's shared code (so JUCE's headers
# see the same configuration as JUCE's compiled modules) and links back to that
# shared code for JUCE's symbols. With no sources it globs the folder.
function(nmbl_add_library name)
    set(sources ${ARGN})
    if(NOT sources)
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS
            "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
            "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    endif()

    if(NOT sources)
        # A folder whose code has not been written yet still gives a library.
        set(placeholder "${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp")
        file(WRITE "${placeholder}" "// no sources yet\n")
        set(sources "${placeholder}")
    endif()

    add_library(${name} STATIC ${sources})
    target_include_directories(${name}
        PUBLIC "${PROJECT_SOURCE_DIR}"
        PRIVATE $<TARGET_PROPERTY:Nimbrel,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name}
        PRIVATE $<TARGET_PROPERTY:Nimbrel,COMPILE_DEFINITIONS>)
    target_compile_features(${name} PUBLIC cxx_std_20)
    set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        VISIBILITY_INLINES_HIDDEN ON
        CXX_VISIBILITY_PRESET hidden)
    target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    # The shared code and our libraries depend on each other; CMake repeats
    # the cycle on the link line.
    target_link_libraries(${name} PUBLIC Nimbrel)
endfunction()

# Compile definitions and include paths of JUCE for consumers (tests,
# benchmarks) that include JUCE headers directly.
add_library(nmbl_juce_headers INTERFACE)
target_include_directories(nmbl_juce_headers INTERFACE
    $<TARGET_PROPERTY:Nimbrel,INCLUDE_DIRECTORIES>)
target_compile_definitions(nmbl_juce_headers INTERFACE
    $<TARGET_PROPERTY:Nimbrel,COMPILE_DEFINITIONS>)
