# CA certificates built into the program: a connection whose server must prove who it is trusts
# exactly these.
#
# korvat_root_certificates(VAR) reads the PEM file that the variable VAR names and sets VAR_LITERAL
# in the caller's scope to a C++ string literal of its certificates, "" when VAR is empty (led by a
# blank or a line end, to follow an "="). Only the CERTIFICATE blocks are taken, each as its lines
# with LF line ends, in the file's order: the text around them (openssl's dumps, comments) stays
# out, and so would a private key given by mistake.
# A file that is missing, holds no certificate or a broken one stops the configuration. The file
# becomes a dependency of the configuration, so a changed file is read again at the next build.
function(korvat_root_certificates var)
  set(_file "${${var}}")
  if(_file STREQUAL "")
    set(${var}_LITERAL " \"\"" PARENT_SCOPE)
    return()
  endif()
  if(NOT EXISTS "${_file}" OR IS_DIRECTORY "${_file}")
    message(FATAL_ERROR "${var}: the CA certificate file \"${_file}\" does not exist")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_file}")
  file(READ "${_file}" _text)
  # Windows line ends and trailing blanks are not part of a certificate.
  string(REGEX REPLACE "[ \t\r]+\n" "\n" _text "${_text}")
  string(REGEX MATCHALL "-----BEGIN CERTIFICATE-----" _begins "${_text}")
  list(LENGTH _begins _count)
  if(_count EQUAL 0)
    message(FATAL_ERROR "${var}: \"${_file}\" holds no certificate "
                        "(no line -----BEGIN CERTIFICATE-----); it must be a PEM file of CA certificates")
  endif()
  string(REGEX MATCHALL "-----BEGIN CERTIFICATE-----\n[A-Za-z0-9+/=\n]+\n-----END CERTIFICATE-----"
         _blocks "${_text}")
  list(LENGTH _blocks _whole)
  if(NOT _whole EQUAL _count)
    message(FATAL_ERROR "${var}: \"${_file}\" holds ${_count} certificate(s), of which ${_whole} "
                        "are whole PEM blocks: a certificate is cut short or has characters base64 does not have")
  endif()
  # Base64 and the two marker lines need no escaping in a literal: one quoted piece a line.
  set(_literal "")
  foreach(_block IN LISTS _blocks)
    string(REPLACE "\n" "\\n\"\n    \"" _block "${_block}")
    string(APPEND _literal "\n    \"${_block}\\n\"")
  endforeach()
  set(${var}_LITERAL "${_literal}" PARENT_SCOPE)
  message(STATUS "${var}: ${_count} CA certificate(s) from ${_file}")
endfunction()
