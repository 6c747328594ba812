// The stage rule of the result codes: a stage that fails because a stage it
// called failed returns the callee's code plus its own fixed offset
// (CERTPICK_STAGE_... in certpick.h), so the code tells where decoding
// stopped. Every offset the library applies goes through inStage.
#ifndef CERTPICK_SUPPORT_STAGE_H
#define CERTPICK_SUPPORT_STAGE_H

#include <cstdint>

#include "certpick.h"

namespace certpick {

// The callee's result as the calling stage reports it: 0 stays 0, any other
// code gets the stage's offset.
constexpr int32_t inStage(int32_t stageOffset, int32_t result) {
    return result == CERTPICK_OK ? CERTPICK_OK : result + stageOffset;
}

}  // namespace certpick

#endif
