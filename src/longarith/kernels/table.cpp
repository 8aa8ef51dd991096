// The Kernels of one target (see kernels.h).
#include "longarith/kernels/entries.h"

#define DRMPI_STRING(x) #x
#define DRMPI_NAME(x) DRMPI_STRING(x)

namespace DRMPI_TARGET {

extern const Kernels kKernels = {
    DRMPI_NAME(DRMPI_TARGET),
    fft_forward_kernel,
    fft_inverse_kernel,
    fft_pointwise_kernel,
    fft_pointwise_add_kernel,
    normalize_kernel,
    residue_kernel,
    mulmod_kernel,
    schoolbook_add_kernel,
};

}  // namespace DRMPI_TARGET
