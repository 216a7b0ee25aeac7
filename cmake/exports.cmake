# The Windows module definition file of the filter DLL, made from the one
# list of exported names (include/vcfilter_exports.h).
#
# Every entry point uses the C calling convention, so the names are exported
# undecorated, exactly as listed; the names of the empty routine are all
# bound to NoOpRoutine, which is not exported under its own name.
function(vcf_write_module_definition list_file def_file)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(STRINGS ${list_file} lines REGEX "^VW_(ENTRY|EXPORT|EMPTY)\\(")
  set(text "; Made by the build from include/vcfilter_exports.h; do not edit.\n")
  string(APPEND text "LIBRARY vcfilter.dll\nEXPORTS\n")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^VW_([A-Z]+)\\(([A-Za-z0-9_]+)" _ "${line}")
    if(CMAKE_MATCH_1 STREQUAL "EMPTY")
      string(APPEND text "    ${CMAKE_MATCH_2} = NoOpRoutine\n")
    else()
      string(APPEND text "    ${CMAKE_MATCH_2}\n")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT ${def_file} CONTENT "${text}" @ONLY)
endfunction()
