# What `cmake --install` puts where (GNUInstallDirs places under the install prefix):
#
#   lib/libtellanlib200.so.2.8.7 (+ .so.2, .so)    the control, with its SONAME
#   include/tellanlib200/...                        the control's header and the headers it pulls in
#   include/tellansim/far_end/far_end.h             the simulated world's far end
#   lib/cmake/TellanLib200/                         find_package(TellanLib200) -> TellanLib200::tellanlib200
#   lib/pkgconfig/tellanlib200.pc                   pkg-config --cflags --libs tellanlib200
#   bin/tellanctl, tellanconv, tellanreg            the tools (tellandemo too once it is built)
#   share/tellanlib200/firmware/*.hex               the virtual DSP's images (the library carries
#                                                   its own copy; these are for reading)
#   share/tellanlib200/phrases/                     the phrase stock (tools/tellanstock installs it)
#   lib/python3/dist-packages/tellanlib200.*.so     the Python module (bindings/python), as
#                                                   Debian's python3 finds modules
#   bin/tellanplayer, share/applications, share/mime/packages   the player (tellanplayer/)
#
# Included once from the top CMakeLists.txt after every folder, so the targets exist here; the
# folders that define a target keep only what is theirs alone (the phrase stock, the player).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The headers an application needs: the control's header and every project header it includes,
# transitively, found by reading their #include "..." lines. Computed at configure time (and again
# whenever one of them changes), so the installed set follows the code.
function(tellan_public_headers out)
  set(todo ${ARGN})
  set(seen)
  while(todo)
    list(POP_FRONT todo header)
    if(header IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${header})
    set(path ${PROJECT_SOURCE_DIR}/${header})
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    file(STRINGS ${path} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
      if(included MATCHES "^tellanlib200/")
        list(APPEND todo ${included})
      elseif(EXISTS ${PROJECT_SOURCE_DIR}/${included})
        # An installed header may not reach outside the library (tellansim/, firmware/, tools/):
        # an application would not find it.
        message(FATAL_ERROR "${header} includes ${included}, which is not installed")
      endif()
    endforeach()
  endwhile()
  list(SORT seen)
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

if(TARGET tellanlib200)
  set(TELLAN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TellanLib200)
  set(TELLAN_PHRASES_DIR ${CMAKE_INSTALL_DATADIR}/tellanlib200/phrases)
  # The Python module's folder (bindings/python sets it when the module is built).
  if(NOT TELLAN_PYTHON_DIR)
    set(TELLAN_PYTHON_DIR lib/python3/dist-packages)
  endif()
  if(TARGET tellanlib200_python)
    set(TELLAN_PYTHON_MODULE_BUILT TRUE)
  else()
    set(TELLAN_PYTHON_MODULE_BUILT FALSE)
  endif()

  # What the imported target carries to an application: the include folder (headers are
  # included by their path from the top: "tellanlib200/control/tellanlib200_ctrl.h") and threads.
  # libgsm, libsndfile and the others are the shared library's own needs (DT_NEEDED): an
  # application does not link them.
  target_include_directories(tellanlib200 INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(tellanlib200 INTERFACE Threads::Threads)
  target_compile_features(tellanlib200 INTERFACE cxx_std_20)

  install(TARGETS tellanlib200 EXPORT TellanLib200Targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(EXPORT TellanLib200Targets NAMESPACE TellanLib200:: DESTINATION ${TELLAN_CMAKE_DIR})

  # The control's header and the simulated world's far end (outside callers, phones, a line's
  # keys), each with what it includes.
  tellan_public_headers(_headers tellanlib200/control/tellanlib200_ctrl.h
                        tellansim/far_end/far_end.h)
  foreach(header IN LISTS _headers)
    get_filename_component(_dir ${header} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${_dir})
  endforeach()

  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TellanLib200Config.cmake.in
    ${PROJECT_BINARY_DIR}/TellanLib200Config.cmake
    INSTALL_DESTINATION ${TELLAN_CMAKE_DIR}
    PATH_VARS TELLAN_PHRASES_DIR TELLAN_PYTHON_DIR)
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/TellanLib200ConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/TellanLib200Config.cmake
                ${PROJECT_BINARY_DIR}/TellanLib200ConfigVersion.cmake
          DESTINATION ${TELLAN_CMAKE_DIR})

  # pkg-config: written when installing, with the prefix of that installation (the one
  # `cmake --install --prefix DIR` names, without any DESTDIR), so its paths are plain absolute
  # ones that pkg-config can recognise as the system's.
  set(_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  foreach(var LIBDIR INCLUDEDIR DATADIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${var}}")
      set(TELLAN_PC_${var} "${CMAKE_INSTALL_${var}}")
    else()
      set(TELLAN_PC_${var} "\${prefix}/${CMAKE_INSTALL_${var}}")
    endif()
  endforeach()
  set(TELLAN_PC_PREFIX "@TELLAN_PC_PREFIX@")  # filled in at install time
  configure_file(${PROJECT_SOURCE_DIR}/cmake/tellanlib200.pc.in
                 ${PROJECT_BINARY_DIR}/tellanlib200.pc.in @ONLY)
  install(CODE "
    set(TELLAN_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    configure_file(${PROJECT_BINARY_DIR}/tellanlib200.pc.in ${PROJECT_BINARY_DIR}/tellanlib200.pc
                   @ONLY)")
  install(FILES ${PROJECT_BINARY_DIR}/tellanlib200.pc DESTINATION ${_pc_dir})
endif()

# The tools a user runs; tellanstock only works at build time and stays behind.
foreach(tool tellanctl tellanconv tellanreg tellandemo)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

if(TARGET tellan_firmware)
  file(GLOB _images ${PROJECT_SOURCE_DIR}/firmware/*.hex)
  install(FILES ${_images} DESTINATION ${CMAKE_INSTALL_DATADIR}/tellanlib200/firmware)
endif()
