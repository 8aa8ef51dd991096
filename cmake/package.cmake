# The Debian package: "cpack -G DEB" in a build folder (scripts/package.sh)
# writes drmpi_<version>_<arch>.deb with what "cmake --install" installs:
# drmpi and drmpi_verify (stripped), the man page, the license and the README.
set(CPACK_PACKAGE_NAME drmpi)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "the drmpi developers")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "computes the digits of Pi in any base from 3 to 62
 drmpi asks for a base, an alphabet, one of three Ramanujan-type series and a
 number of digits, and writes Pi to a text file: up to 1.3 million decimal
 digits, or the same in any base from 3 to 62. It multiplies with its own
 double-precision FFT and checks every product.")
# Debian's name for the architecture, from the target's (a cross build
# included), rather than the build machine's dpkg.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()
# The package depends on the shared libraries its programs link (the static
# drmpi none; drmpi_verify the C++ runtime, and MPFR and GMP where built with
# them), as dpkg-shlibdeps (dpkg-dev) finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
