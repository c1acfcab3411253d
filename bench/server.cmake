# The application server against the bare loopback round trip and the in-process query.
if(TARGET zul-appserver AND TARGET zulschema)
  zul_add_bench(bench_server SOURCES ${CMAKE_CURRENT_LIST_DIR}/server_bench.cpp
                ${CMAKE_SOURCE_DIR}/tests/server/ServerProcess.cpp
                LIBS zulschema zuldomain zulplatform Qt6::Network Qt6::Sql)
  target_include_directories(bench_server PRIVATE ${CMAKE_SOURCE_DIR}/tests/server)
  add_dependencies(bench_server zul-appserver)
endif()
