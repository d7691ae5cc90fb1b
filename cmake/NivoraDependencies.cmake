# Every third-party package comes from Debian (see scripts/setup.sh).

find_package(nlohmann_json 3.10 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
# Whole-buffer gzip decoding; zlib stays for streams and as the fallback.
pkg_check_modules(DEFLATE REQUIRED IMPORTED_TARGET libdeflate)

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Concurrent Test)
find_package(QCoro6 REQUIRED COMPONENTS Core Network)
qcoro_enable_coroutines()

if(NIVORA_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(NIVORA_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
