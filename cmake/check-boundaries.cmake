# The one-way arrows between Korvat's modules, checked on every build:
#   - nothing in platform/ includes a window unit (app/, data/, excise/, declarations/);
#   - no window unit includes libpq, in whatever form (libpq-fe.h, postgresql/libpq-fe.h, libpq/...).
# The include paths already refuse the plain forms; this catches the rest.
# Run as: cmake -DKORVAT_SOURCE_DIR=<checkout> -P check-boundaries.cmake
set(_failures "")
file(GLOB_RECURSE _platform RELATIVE ${KORVAT_SOURCE_DIR} ${KORVAT_SOURCE_DIR}/platform/*.cpp ${KORVAT_SOURCE_DIR}/platform/*.h)
foreach(_file ${_platform})
  file(STRINGS ${KORVAT_SOURCE_DIR}/${_file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](\\.\\./)*(app|data|excise|declarations)/")
  foreach(_line ${_lines})
    list(APPEND _failures "${_file}: a platform file includes a window unit: ${_line}")
  endforeach()
endforeach()
foreach(_folder app data excise declarations)
  file(GLOB_RECURSE _units RELATIVE ${KORVAT_SOURCE_DIR} ${KORVAT_SOURCE_DIR}/${_folder}/*.cpp ${KORVAT_SOURCE_DIR}/${_folder}/*.h)
  foreach(_file ${_units})
    file(STRINGS ${KORVAT_SOURCE_DIR}/${_file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*(libpq|libpq-fe\\.h|libpq-int|pg_config)")
    foreach(_line ${_lines})
      list(APPEND _failures "${_file}: a window unit includes libpq, which only platform/pg may see: ${_line}")
    endforeach()
  endforeach()
endforeach()
if(_failures)
  list(JOIN _failures "\n  " _text)
  message(FATAL_ERROR "Module boundaries broken:\n  ${_text}")
endif()
