# The editor's message-thread CPU with audio running, with and without a host
# automating "output". Opens a window: run it under xvfb-run.
nmbl_add_benchmark(nmbl_editor_refresh_bench ${CMAKE_CURRENT_LIST_DIR}/EditorRefreshBench.cpp
    LIBS nmbl_editor nmbl_processor ${CMAKE_DL_LIBS})

# Loading and saving the window size with a settings file full of other keys.
nmbl_add_benchmark(nmbl_window_size_bench ${CMAKE_CURRENT_LIST_DIR}/WindowSizeBench.cpp LIBS nmbl_editor)
