# Build settings that stay out of the code: the product key and the update
# checker's addresses and public key.
set(NIMBREL_PRODUCT_KEY "Nimbrel" CACHE STRING "Product key: update list entry and preset files")
set(NIMBREL_UPDATE_URL "https://downloads.tollmere.com/updates/manifest.json" CACHE STRING "Address of the signed update list")
set(NIMBREL_MANUAL_URL "https://tollmere.com/nimbrel/manual" CACHE STRING "Address of the product manual")
set(NIMBREL_PRODUCT_PAGE_URL "https://tollmere.com/nimbrel" CACHE STRING "Address of the product page")
set(NIMBREL_WEBSITE_URL "https://tollmere.com" CACHE STRING "Address of the maker's home page")

# The maker's Ed25519 public key for the update lists, 64 hexadecimal digits.
# Its private half stays with the maker and is never part of the build.
set(NIMBREL_UPDATE_PUBLIC_KEY "af9aa0e394850e4e424fb97d5ded7bbc798d637bd2b7877ca38bf3677e9fd3c5"
    CACHE STRING "Ed25519 public key (hex) that verifies the signed update list")

# A key that is not a point on the curve would refuse every update list: stop
# the build here instead of shipping a checker that can never succeed.
function(nimbrel_check_update_key key)
    string(LENGTH "${key}" key_length)
    if(NOT key_length EQUAL 64 OR NOT key MATCHES "^[0-9a-fA-F]+$")
        message(FATAL_ERROR "NIMBREL_UPDATE_PUBLIC_KEY must be 64 hexadecimal digits, got '${key}'")
    endif()
    if(DEFINED NIMBREL_UPDATE_PUBLIC_KEY_CHECKED AND NIMBREL_UPDATE_PUBLIC_KEY_CHECKED STREQUAL key)
        return()
    endif()

    set(source "${CMAKE_BINARY_DIR}/CMakeFiles/nimbrel_update_key_check.c")
    file(WRITE "${source}" [=[
#include <sodium.h>
#include <stdio.h>
#include <string.h>

int main (int argc, char** argv)
{
    unsigned char key[32];
    size_t length = 0;

    if (argc != 2 || sodium_init() < 0)
        return 2;

    if (sodium_hex2bin (key, sizeof key, argv[1], strlen (argv[1]), NULL, &length, NULL) != 0 || length != sizeof key)
        return 3;

    if (! crypto_core_ed25519_is_valid_point (key))
    {
        printf ("not a valid Ed25519 point\n");
        return 1;
    }

    return 0;
}
]=])

    try_run(run_result compile_result
        "${CMAKE_BINARY_DIR}/CMakeFiles/nimbrel_update_key_check"
        "${source}"
        CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${SODIUM_INCLUDE_DIRS}"
        LINK_LIBRARIES ${SODIUM_LINK_LIBRARIES}
        COMPILE_OUTPUT_VARIABLE compile_output
        RUN_OUTPUT_VARIABLE run_output
        ARGS "${key}")

    if(NOT compile_result)
        message(FATAL_ERROR "Could not build the update key check against libsodium:\n${compile_output}")
    endif()
    if(NOT run_result EQUAL 0)
        message(FATAL_ERROR "NIMBREL_UPDATE_PUBLIC_KEY is not a valid Ed25519 public key (${run_output})")
    endif()
    set(NIMBREL_UPDATE_PUBLIC_KEY_CHECKED "${key}" CACHE INTERNAL "Update key that passed the point check")
endfunction()

nimbrel_check_update_key("${NIMBREL_UPDATE_PUBLIC_KEY}")
