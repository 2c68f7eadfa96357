# The shimmer engine against its pitch voice: one second of stereo 48 kHz each.
nmbl_add_benchmark(nmbl_engine_bench ${CMAKE_CURRENT_LIST_DIR}/EngineBench.cpp LIBS nmbl_processor)
