# What both Windows programs, tarvex-player.exe and tarvex-cli.exe, show
# Explorer alike: the program's icon and a version resource. Included by the
# top CMakeLists.txt in a Windows build, before the programs' folders.
#   TARVEX_PROGRAM_ICON:   the icon, made from the one drawing the Linux menu
#                          entry uses; a target that compiles a resource
#                          script naming it depends on tarvex_program_icon.
#   TARVEX_RESOURCE_DIR:   holds the icon and version-info.rc, for a
#                          resource script's include path.
#   TARVEX_VERSION_QUAD:   the project's version as the four numbers that
#                          Windows' version resources want (0.1 is 0.1.0.0).
set(TARVEX_RESOURCE_DIR ${CMAKE_BINARY_DIR}/windows-resources)

set(TARVEX_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
foreach(part PATCH TWEAK)
  if(PROJECT_VERSION_${part} STREQUAL "")
    string(APPEND TARVEX_VERSION_QUAD .0)
  else()
    string(APPEND TARVEX_VERSION_QUAD .${PROJECT_VERSION_${part}})
  endif()
endforeach()
string(REPLACE "." "," TARVEX_VERSION_COMMAS ${TARVEX_VERSION_QUAD})
configure_file(${CMAKE_CURRENT_LIST_DIR}/version-info.rc.in ${TARVEX_RESOURCE_DIR}/version-info.rc @ONLY)

# The icon, in the sizes Windows asks for at 100 to 200 %.
find_program(TARVEX_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(TARVEX_IMAGEMAGICK_CONVERT convert REQUIRED)
set(icon_svg ${PROJECT_SOURCE_DIR}/packaging/tarvex-player.svg)
set(TARVEX_PROGRAM_ICON ${TARVEX_RESOURCE_DIR}/tarvex-player.ico)
set(icon_pngs)
set(icon_commands)
foreach(size 16 20 24 32 40 48 64 256)
  set(png ${TARVEX_RESOURCE_DIR}/icon-${size}.png)
  list(APPEND icon_pngs ${png})
  list(APPEND icon_commands COMMAND ${TARVEX_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon_svg})
endforeach()
add_custom_command(OUTPUT ${TARVEX_PROGRAM_ICON}
  ${icon_commands}
  COMMAND ${TARVEX_IMAGEMAGICK_CONVERT} ${icon_pngs} ${TARVEX_PROGRAM_ICON}
  DEPENDS ${icon_svg}
  COMMENT "Making the program's icon from its drawing" VERBATIM)
add_custom_target(tarvex_program_icon DEPENDS ${TARVEX_PROGRAM_ICON})
