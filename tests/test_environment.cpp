// Linked into every test program: points the tests at the build they belong to
// (the sorvel binary, the plug-ins, the shared fixtures) unless the caller has
// already set these variables.
#include <cstdlib>

namespace {

struct TestEnvironment {
  TestEnvironment() {
    setenv("SORVEL_FIXTURES_DIR", SORVEL_TEST_FIXTURES_DIR, 0);
    setenv("SORVEL_BINARY", SORVEL_TEST_BINARY, 0);
    setenv("SORVEL_BUILD_DIR", SORVEL_TEST_BUILD_DIR, 0);
    setenv("SORVEL_PLUGIN_BUILD_DIR", SORVEL_TEST_PLUGIN_BUILD_DIR, 0);
  }
};

const TestEnvironment environment;

}  // namespace
