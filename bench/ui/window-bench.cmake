# The main window's benchmark: event-loop stalls while two large trees load and compare.
add_executable(duoscope_bench_window_load_stall window-load-stall.cpp)
target_link_libraries(duoscope_bench_window_load_stall PRIVATE duoscope_policy duoscope_ui)
