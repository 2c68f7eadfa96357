# The shimmer engine against its pitch voice: one second of stereo 48 kHz each;
# and the engine per host block, as a live host runs it.
nmbl_add_benchmark(nmbl_engine_bench
    ${CMAKE_CURRENT_LIST_DIR}/EngineBench.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HostBlockBench.cpp
    LIBS nmbl_processor)
