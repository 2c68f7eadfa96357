# What outside input can cost on the message thread and the update worker: the
# largest host chunks and update lists an attacker can send, against the caps.
nmbl_add_benchmark(nmbl_parser_bench ${CMAKE_CURRENT_LIST_DIR}/ParserBench.cpp ${CMAKE_CURRENT_LIST_DIR}/JuceBenchmarkMain.cpp LIBS nmbl_processor nmbl_update)
