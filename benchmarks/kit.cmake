# What a kit knob repaint costs with its cached layers, against rebuilding them.
nmbl_add_benchmark(nmbl_kit_knob_bench ${CMAKE_CURRENT_LIST_DIR}/KitKnobBench.cpp ${CMAKE_CURRENT_LIST_DIR}/JuceBenchmarkMain.cpp LIBS nmbl_kit)
