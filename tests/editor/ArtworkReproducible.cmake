# Runs the artwork generator into a fresh folder and compares every file it
# writes with the committed one.
file(REMOVE_RECURSE "${OUTPUT_DIR}")
file(MAKE_DIRECTORY "${OUTPUT_DIR}")

execute_process(COMMAND "${GENERATOR}" "${SOURCE_DIR}" "${OUTPUT_DIR}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the generator failed: ${result}")
endif()

file(GLOB_RECURSE generated RELATIVE "${OUTPUT_DIR}" "${OUTPUT_DIR}/*")
list(LENGTH generated count)
if(NOT count EQUAL 32)
    message(FATAL_ERROR "expected 32 generated files, got ${count}: ${generated}")
endif()

foreach(name IN LISTS generated)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUTPUT_DIR}/${name}" "${SOURCE_DIR}/${name}"
                    RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
        message(SEND_ERROR "${name} differs from the committed file")
    endif()
endforeach()
