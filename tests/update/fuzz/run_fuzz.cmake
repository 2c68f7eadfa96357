# Runs the update list fuzzer for a bounded time on a fresh copy of the seeds,
# so that the source tree never collects generated inputs.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/artifacts")
file(GLOB seeds "${SEEDS}/*")
file(COPY ${seeds} DESTINATION "${WORK}/corpus")

execute_process(
    COMMAND "${FUZZER}" "${WORK}/corpus"
            -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048 -max_len=65536
            -dict=${DICT} -artifact_prefix=${WORK}/artifacts/ -print_final_stats=1
    RESULT_VARIABLE result)

if(NOT result EQUAL 0)
    message(FATAL_ERROR "the update list fuzzer found a failure (see ${WORK}/artifacts)")
endif()
