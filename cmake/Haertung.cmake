# Hardened programs: Debian's build flags for every program built here (the module, ostra-com,
# the companion, the tests and the benchmarks alike, so that the benchmarks' references pay
# what the module pays), in every release build and so in the package.
#
#   -D_FORTIFY_SOURCE=2            checked forms of memcpy, read, snprintf ... where the size is
#                                  known (needs the optimiser: not in a Debug build)
#   -fstack-protector-strong       a canary in every function with a local array or address
#   -Wformat -Werror=format-security   no format string that is not a literal
#   -Wl,-z,relro -Wl,-z,now        relocations read-only after start, every symbol bound at once
#   -fstack-clash-protection, -fcf-protection
#                                  where the compiler has them (newer Debian releases add them to
#                                  hardening=+all; hardening-check asks for both)
#
# These are `DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags` of Debian 12, written out
# here so that a build without dpkg gets them too; PIE is the compiler's default on Debian and
# asked for explicitly below. The sanitizer build keeps everything but the fortified functions:
# AddressSanitizer checks those calls itself and _FORTIFY_SOURCE would hide them from it.
include(CheckCXXCompilerFlag)

add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
foreach(_flagge -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "OSTRA_HAT${_flagge}" _merker)
  check_cxx_compiler_flag(${_flagge} ${_merker})
  if(${_merker})
    add_compile_options(${_flagge})
  endif()
endforeach()
if(NOT OSTRA_SANITIZE)
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()

# No RUNPATH of our own: every library the programs need is the system's. Qt's project set-up
# asks for $ORIGIN:$ORIGIN/../lib at the install, and CMake reserves that room in the build
# tree's programs as a RUNPATH of empty entries, which the loader reads as the working
# directory: a library planted in the folder the module is started from would be loaded. (A Qt
# outside the system's paths still gets its folder in the build tree's RUNPATH.)
set(CMAKE_INSTALL_RPATH "")
