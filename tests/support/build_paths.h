// Where the tests' own files, the source tree, the build and its programs
// and the sample kit lie.  The paths are set in a source file the build
// generates, not on the compiler's command line: so only that one object
// changes with the folder the tree is in, and the compiler cache reuses
// every other one from a clone elsewhere.
#pragma once

extern const char kBuildPathTestData[];    // tests/data
extern const char kBuildPathTestSource[];  // tests
extern const char kBuildPathBinary[];      // the build's top folder
extern const char kBuildPathBin[];         // the built programs
extern const char kBuildPathContent[];     // the generated sample kit
extern const char kBuildPathSetupTest[];   // tests/setup
extern const char kBuildPathSetupSource[]; // setup

#define DREKO_TEST_DATA_DIR kBuildPathTestData
#define DREKO_TEST_SOURCE_DIR kBuildPathTestSource
#define DREKO_BINARY_DIR kBuildPathBinary
#define DREKO_BIN_DIR kBuildPathBin
#define DREKO_CONTENT_DIR kBuildPathContent
#define SETUP_TEST_DIR kBuildPathSetupTest
#define SETUP_SOURCE_DIR kBuildPathSetupSource
