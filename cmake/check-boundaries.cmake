# The one-way arrows between Korvat's modules, checked on every build:
#   - nothing in platform/ includes a window unit (app/, data/, excise/, declarations/);
#   - no window unit includes libpq, in whatever form (libpq-fe.h, postgresql/libpq-fe.h, libpq/...).
# The include paths already refuse the plain forms; this catches the rest.
# Run as: cmake -DKORVAT_SOURCE_DIR=<checkout> -P check-boundaries.cmake
set(_failures "")
# Every file under the folders whose #include lines match regex is reported with problem.
function(_forbid_includes folders regex problem)
  foreach(_folder ${folders})
    file(GLOB_RECURSE _files RELATIVE ${KORVAT_SOURCE_DIR} ${KORVAT_SOURCE_DIR}/${_folder}/*.cpp ${KORVAT_SOURCE_DIR}/${_folder}/*.h)
    foreach(_file ${_files})
      file(STRINGS ${KORVAT_SOURCE_DIR}/${_file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]${regex}")
      foreach(_line ${_lines})
        list(APPEND _failures "${_file}: ${problem}: ${_line}")
      endforeach()
    endforeach()
  endforeach()
  set(_failures "${_failures}" PARENT_SCOPE)
endfunction()
_forbid_includes("platform" "(\\.\\./)*(app|data|excise|declarations)/" "a platform file includes a window unit")
_forbid_includes("app;data;excise;declarations" "[^\">]*(libpq|libpq-fe\\.h|libpq-int|pg_config)"
                 "a window unit includes libpq, which only platform/pg may see")
if(_failures)
  list(JOIN _failures "\n  " _text)
  message(FATAL_ERROR "Module boundaries broken:\n  ${_text}")
endif()
