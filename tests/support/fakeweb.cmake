# The fake web service of the tests: cpp-httplib (built with OpenSSL, zlib and brotli) on loopback.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(OpenSSL REQUIRED)
target_link_libraries(morvel_test_support PUBLIC PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto)

# The same fake service as a program serving a fixture folder, for journeys and for trying the
# player against it by hand (README "Trying the player against the fake service").
add_executable(morvel-fake-service "${CMAKE_CURRENT_LIST_DIR}/FakeServiceProgram.cc")
target_link_libraries(morvel-fake-service PRIVATE morvel_test_support)
morvel_warnings(morvel-fake-service)
