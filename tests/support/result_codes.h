// The composed result codes as a caller of the exports sees them, for the
// tests that see only the public header: a stage that fails because a stage
// it called failed returns the callee's code plus its own offset
// (CERTPICK_STAGE_... in certpick.h), and 0 stays 0. The pinned values
// below keep this statement of the rule honest.
#ifndef CERTPICK_TESTS_RESULT_CODES_H
#define CERTPICK_TESTS_RESULT_CODES_H

#include <cstdint>

#include "certpick.h"

namespace fixture {

// `code` as the stage with the offset `stage` passes it on.
constexpr int32_t codeInStage(int32_t stage, int32_t code) {
    return code == CERTPICK_OK ? CERTPICK_OK : code + stage;
}

static_assert(codeInStage(CERTPICK_STAGE_EXTENSIONS, CERTPICK_ERR_MALFORMED) == 27, "");
static_assert(codeInStage(CERTPICK_STAGE_NAME, CERTPICK_ERR_MALFORMED) == 43, "");
static_assert(codeInStage(CERTPICK_STAGE_ENVELOPE, CERTPICK_ERR_MALFORMED) == 75, "");
static_assert(codeInStage(CERTPICK_STAGE_REQUEST, CERTPICK_ERR_REQUEST_MALFORMED) == 126, "");
static_assert(codeInStage(CERTPICK_STAGE_UTF8_TO_ANSI, CERTPICK_ERR_BUFFER_TOO_SMALL) == 130, "");
static_assert(codeInStage(CERTPICK_STAGE_BMP_TO_UTF8, CERTPICK_ERR_BUFFER_TOO_SMALL) == 146, "");
static_assert(codeInStage(CERTPICK_STAGE_ENVELOPE, CERTPICK_OK) == CERTPICK_OK, "");

}  // namespace fixture

#endif
