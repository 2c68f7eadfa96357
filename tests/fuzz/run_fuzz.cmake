# Runs one fuzzer for a bounded time on a fresh copy of its seeds, so that the
# source tree never collects generated inputs. A crash, a sanitizer report, a
# slow input or running out of memory fails the test.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/artifacts")
file(GLOB seeds "${SEEDS}/*")
file(COPY ${seeds} DESTINATION "${WORK}/corpus")

set(ENV{UBSAN_OPTIONS} "print_stacktrace=1:halt_on_error=1")

execute_process(
    COMMAND "${FUZZER}" "${WORK}/corpus"
            -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048 -max_len=65536
            -dict=${DICT} -artifact_prefix=${WORK}/artifacts/ -print_final_stats=1
    WORKING_DIRECTORY "${WORK}"
    RESULT_VARIABLE result)

if(NOT result EQUAL 0)
    get_filename_component(name "${FUZZER}" NAME)
    message(FATAL_ERROR "${name} found a failure (see ${WORK}/artifacts)")
endif()
