# Libraries from Debian's packages (scripts/install-deps.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(GTest REQUIRED)

find_path(GSM_INCLUDE_DIR gsm.h PATH_SUFFIXES gsm)
find_library(GSM_LIBRARY gsm)
if(NOT GSM_INCLUDE_DIR OR NOT GSM_LIBRARY)
  message(FATAL_ERROR "libgsm not found: run scripts/install-deps.sh")
endif()
add_library(tellan_dep_gsm INTERFACE)
target_include_directories(tellan_dep_gsm INTERFACE ${GSM_INCLUDE_DIR})
# A program that links statically (its TELLAN_STATIC_LINK property set) takes the archive.
find_library(GSM_STATIC_LIBRARY libgsm.a)
if(GSM_STATIC_LIBRARY)
  target_link_libraries(tellan_dep_gsm INTERFACE
    $<IF:$<BOOL:$<TARGET_PROPERTY:TELLAN_STATIC_LINK>>,${GSM_STATIC_LIBRARY},${GSM_LIBRARY}>)
else()
  target_link_libraries(tellan_dep_gsm INTERFACE ${GSM_LIBRARY})
endif()
add_library(Tellan::gsm ALIAS tellan_dep_gsm)

pkg_check_modules(SPANDSP REQUIRED IMPORTED_TARGET spandsp)
add_library(Tellan::spandsp ALIAS PkgConfig::SPANDSP)

pkg_check_modules(SPEEXDSP REQUIRED IMPORTED_TARGET speexdsp)
add_library(Tellan::speexdsp ALIAS PkgConfig::SPEEXDSP)

# The re library (SIP, SDP, RTP) for the SIP trunk behind the virtual exchange.
pkg_check_modules(LIBRE REQUIRED IMPORTED_TARGET libre)
# Without HAVE_STDBOOL_H its headers define bool, true and false as macros (true as the int 1),
# which C++ code after them must not see.
target_compile_definitions(PkgConfig::LIBRE INTERFACE HAVE_STDBOOL_H)
add_library(Tellan::re ALIAS PkgConfig::LIBRE)

pkg_check_modules(SNDFILE IMPORTED_TARGET sndfile)
if(SNDFILE_FOUND)
  add_library(Tellan::sndfile ALIAS PkgConfig::SNDFILE)
endif()
