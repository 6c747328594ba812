// The files the tests keep under tests/data, read whole.
#ifndef CERTPICK_TESTS_DATA_FILES_H
#define CERTPICK_TESTS_DATA_FILES_H

#include <string>

namespace fixture {

// The path of `relative` under the source tree's tests/data folder.
std::string dataPath(const std::string& relative);

// The whole content of the file at `path`; empty when it does not open.
std::string readFileText(const std::string& path);

// The narrow code set this run of a native suite must see as the ANSI page
// ("ASCII" or "UTF-8"), as CTest sets it in CERTPICK_EXPECT_CODESET beside
// the locale variables; empty when the suite runs without it.
std::string expectedNarrowCodeSet();

}  // namespace fixture

#endif
