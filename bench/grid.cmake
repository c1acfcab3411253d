# Data-aware grid: painting one page and jumping to the last row over 10,000 and 1,000,000 rows.
zul_add_bench(bench_grid SOURCES ${CMAKE_CURRENT_LIST_DIR}/grid_paint.cpp LIBS zulplatform Qt6::Widgets)
