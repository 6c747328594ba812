/*
 * Locates and reads test data files in binary mode, so their octets arrive unchanged, and reads
 * one setting from the environment.
 */
#include "data_files.h"

#include <cstdio>
#include <cstdlib>

namespace fixture {

std::string dataPath(const std::string& relative) {
    return std::string(CERTPICK_SOURCE_DIR) + "/tests/data/" + relative;
}

std::string readFileText(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

std::string expectedNarrowCodeSet() {
    const char* expected = std::getenv("CERTPICK_EXPECT_CODESET");
    // getenv gives null for an unset variable, from which a std::string must not be built.
    return expected ? expected : "";
}

}  // namespace fixture
