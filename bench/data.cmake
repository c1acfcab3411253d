zul_add_bench(bench_dataset SOURCES ${CMAKE_CURRENT_LIST_DIR}/data_dataset.cpp LIBS zulplatform Qt6::Gui)
