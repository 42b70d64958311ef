# Unit tests of the support library. They link its code directly (strov_core), so they also reach the
# internal parsers; one test reads the built libstrov.so itself.
add_executable(strov_tests
  strov_zip_writer.cc
  strov_version_test.cc
  strov_manifest_parse_test.cc
  strov_zip_test.cc
  strov_jar_test.cc
  strov_corpus_test.cc
  strov_exports_test.cc)
target_link_libraries(strov_tests PRIVATE strov_core GTest::gtest_main)
target_compile_definitions(strov_tests PRIVATE
  STROV_LIBRARY_FILE="$<TARGET_FILE:strov>"
  STROV_TESTDATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/testdata/strov")
add_dependencies(strov_tests strov)
gtest_discover_tests(strov_tests DISCOVERY_TIMEOUT 60)
