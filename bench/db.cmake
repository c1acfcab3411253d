# Client lookup through the optional-parameter text against an indexed lookup, and first rows
# against the full fetch, on SQLite and (when ZUL_FB_DATABASE is set) Firebird.
if(TARGET zulschema)
  zul_add_bench(db_lookup SOURCES ${CMAKE_CURRENT_LIST_DIR}/db_lookup.cpp LIBS zuldomain zulschema zulplatform Qt6::Sql)
endif()
