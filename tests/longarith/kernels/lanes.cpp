// The lane operations of each kernel variant the build compiled (see lanes.h);
// CMake defines DRMPI_KERNELS_AVX512 and DRMPI_KERNELS_AVX2 when it has.
#include "longarith/kernels/lanes.h"

#include <cstring>

#include "longarith/kernels.h"

#ifdef DRMPI_KERNELS_AVX512
namespace avx512 {
extern const TargetLanes kTargetLanes;
}
#endif
#ifdef DRMPI_KERNELS_AVX2
namespace avx2 {
extern const TargetLanes kTargetLanes;
}
#endif
namespace baseline {
extern const TargetLanes kTargetLanes;
}

const TargetLanes* target_lanes(const char* variant)
{
    const TargetLanes* const all[] = {
#ifdef DRMPI_KERNELS_AVX512
        &avx512::kTargetLanes,
#endif
#ifdef DRMPI_KERNELS_AVX2
        &avx2::kTargetLanes,
#endif
        &baseline::kTargetLanes,
    };
    for (const TargetLanes* lanes : all) {
        if (std::strcmp(lanes->name, variant) == 0) return lanes;
    }
    return nullptr;
}

std::vector<const TargetLanes*> runnable_target_lanes()
{
    std::vector<const TargetLanes*> all;
    for (int i = 0; i < kernels_count(); ++i) all.push_back(target_lanes(kernels_variant(i)->name));
    return all;
}
