// One libFuzzer target per build of this file: CRUMBEL_FUZZ_TARGET names the function (FuzzTargets.h).
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CRUMBEL_FUZZ_TARGET(data, size);
    return 0;
}
