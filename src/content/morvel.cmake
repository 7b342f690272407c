# Content and storage: the two SQLite databases go through SQLite's C API.
find_package(SQLite3 REQUIRED)
get_target_property(_morvel_type morvel TYPE)
if(_morvel_type STREQUAL "INTERFACE_LIBRARY")
  target_link_libraries(morvel INTERFACE SQLite::SQLite3)
else()
  target_link_libraries(morvel PUBLIC SQLite::SQLite3)
endif()
