# HTTP on libcurl (OpenSSL flavour): TLS verification, proxies, MIME forms.
find_package(CURL REQUIRED)
target_link_libraries(engine PRIVATE CURL::libcurl)
