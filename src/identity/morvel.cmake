# SHA-1 and AES for the legacy preference format.
find_package(OpenSSL REQUIRED)
target_link_libraries(morvel PRIVATE OpenSSL::Crypto)
