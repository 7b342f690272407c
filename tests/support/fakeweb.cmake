# The fake web service of the tests: cpp-httplib (built with OpenSSL, zlib and brotli) on loopback.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(OpenSSL REQUIRED)
target_link_libraries(morvel_test_support PUBLIC PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto)
