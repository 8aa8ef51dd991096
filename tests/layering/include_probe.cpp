// Compiled only by the layering tests (tests/CMakeLists.txt): a source of the
// layer whose library the probe links, including DRMPI_PROBE_HEADER. It
// compiles where that layer may use the header and fails where it may not.
#include DRMPI_PROBE_HEADER
