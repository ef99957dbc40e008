# CLI11 and nlohmann-json, which tarvex-cli uses, are header-only: a cross
# build takes them from this machine's Debian packages. Their own CMake
# files would put all of /usr/include before the cross compiler's headers,
# and with it this machine's C library, so each package is described here
# by its own folder of headers alone, found as the packages' files are.
set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${host_headers}/include)
foreach(entry "CLI11:CLI:/usr/share/cmake/CLI11" "nlohmann_json:nlohmann:/usr/share/cmake/nlohmann_json")
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 package)
  list(GET entry 1 folder)
  list(GET entry 2 config)
  if(NOT EXISTS /usr/include/${folder} OR NOT EXISTS ${config}/${package}ConfigVersion.cmake)
    message(FATAL_ERROR "${package} is missing: scripts/install-deps installs it")
  endif()
  file(CREATE_LINK /usr/include/${folder} ${host_headers}/include/${folder} SYMBOLIC)
  set(target ${package}::${package})
  file(WRITE ${host_headers}/${package}/${package}Config.cmake
    "if(NOT TARGET ${target})\n"
    "  add_library(${target} INTERFACE IMPORTED)\n"
    "  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${host_headers}/include)\n"
    "endif()\n")
  configure_file(${config}/${package}ConfigVersion.cmake ${host_headers}/${package}/${package}ConfigVersion.cmake
    COPYONLY)
  set(${package}_DIR ${host_headers}/${package} CACHE PATH "" FORCE)
endforeach()
